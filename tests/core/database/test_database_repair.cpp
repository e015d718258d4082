// The consistency checks of the repair window over one database with every
// kind of fault, on each engine: the rows left, the log line for line, a
// stop in the middle of a step and a database error half-way.
#include "core/database/DatabaseRepair.h"
#include "platform/database/Query.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/QtPrinters.h"

#include <QStringList>

using namespace vm;

namespace {

// Turns UTF-8 literals into QStrings so the expected Chinese log lines compare equal to those
// RepairSteps writes.
QString S(const char* text) { return QString::fromUtf8(text); }

// Records what a window would show; stops at the stopAt-th question.
class RecordingObserver : public RepairObserver {
 public:
  void log(const QString& line) override { lines << line; }
  // A new gauge resets the position; progressed then checks that positions never go back and never
  // pass the maximum.
  void progressStarted(int maximum) override {
    gaugeMax = maximum;
    gaugePos = 0;
  }
  void progressed(int position) override {
    EXPECT_GE(position, gaugePos);
    EXPECT_LE(position, gaugeMax);
    gaugePos = position;
  }
  // Every call counts as one question and the stopAt-th answers true; the count starts at 1, so
  // the default -1 never stops a run.
  bool stopRequested() override { return ++questions == stopAt; }
  // Compaction errors are kept apart from the log lines.
  void compactionFailed(const QString& error) override { failures << error; }

  QStringList lines;
  QStringList failures;
  int gaugeMax = -1;
  int gaugePos = -1;
  int questions = 0;
  int stopAt = -1;
};

// The keys are upper case so that the lower-cased copy of kB below tests comparison without case;
// kGone is never inserted into CLIENTINFO.
const QString kA = QStringLiteral("AAAA-0001");
const QString kB = QStringLiteral("BBBB-0002");
const QString kC = QStringLiteral("CCCC-0003");
const QString kGone = QStringLiteral("DDDD-GONE");

// Adds the pinyin and display-default options to RepairOptions' defaults; fullLog expects every
// step to run with these options.
RepairOptions everyCheck() {
  RepairOptions o;
  o.pinyinInitials = true;
  o.displayDefaults = true;
  return o;
}

class DatabaseRepairTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // Without an installed database there is nothing to seed.
    if (HasFatalFailure() || IsSkipped()) return;
    addFaults();
  }

  void exec(const QString& sql, const QVariantList& params = {}) { db().execute(sql, params); }

  // Three customers and one that was deleted (kGone), two groups, and every
  // fault the checks look for. Rows are written in the order a visit meets
  // them.
  void addFaults() {
    // Removes the installed groups so CLASS holds only groups 1 and 2.
    exec(QStringLiteral("DELETE FROM CLASS"));
    // kA's empty and kC's null short names are the two the pinyin step fills (ZS, WW); kB's null
    // RangeEdit becomes 0 while kC keeps 3.
    exec(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, RangeEdit) VALUES(?, ?, '', 0)"),
         {kA, S("张三")});
    exec(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, RangeEdit) VALUES(?, ?, ?, NULL)"),
         {kB, S("李四"), QStringLiteral("LS")});
    exec(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, RangeEdit) VALUES(?, ?, NULL, 3)"),
         {kC, S("王五")});
    // Group 2's null RangeRefer becomes 0 and group 1 keeps 2.
    exec(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(1, 0, 'g1', 1, 2)"));
    exec(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(2, 0, 'g2', 2, NULL)"));

    const QVariant null;
    // The validity pass deletes links 2, 3, 8 and 9, leaving 5 for the duplicate pass, which
    // deletes 4 and 5; six go in total and links 1, 6 and 7 stay, as fullLog counts.
    const QList<QVariantList> links = {
        {1, kA},                                        // 1 stays
        {1, kGone},                                     // 2 customer missing
        {9, kA},                                        // 3 group missing
        {2, kB},                                        // 4 duplicate
        {2, kB.toLower()},                              // 5 duplicate (keys compare without case)
        {2, kB},                                        // 6 the last of the three: stays
        {1, kB},                                        // 7 stays
        {QVariant(QMetaType::fromType<int>()), kA},     // 8 no group
        {1, QVariant(QMetaType::fromType<QString>())},  // 9 no customer
    };
    for (const QVariantList& l : links) exec(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, ?)"), l);

    // Contacts k2 and k3 and the 'gone' attachment point at the missing customer, giving the two
    // and one deletions in the log.
    exec(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES('k1', ?)"), {kA});
    exec(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES('k2', ?)"), {kGone});
    exec(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES('k3', ?)"), {kGone});
    exec(QStringLiteral("INSERT INTO ATTACHMENT(ClientID, Title) VALUES(?, 'a')"), {kA});
    exec(QStringLiteral("INSERT INTO ATTACHMENT(ClientID, Title) VALUES(?, 'gone')"), {kGone});

    // Six rows: kGone's and the null CMID are invalid, leaving 4 for the duplicate check, which
    // removes kB's earlier row; three deletions in total.
    const QList<QVariantList> main = {
        {kA, 1}, {kGone, 7}, {kB, 1}, {kB, 2}, {kC, 5}, {QVariant(QMetaType::fromType<QString>()), 9},
    };
    for (const QVariantList& m : main) exec(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, Frequency) VALUES(?, ?)"), m);

    // Leaves the CLIENTINFO rows plus four hidden ones; the display-default step must show
    // RightUser, rightquery and Employee, leave Dept hidden and leave CLIENTINFO rows hidden.
    exec(QStringLiteral("DELETE FROM VIEWCFG WHERE TableName <> 'CLIENTINFO'"));
    for (const char* table : {"RightUser", "rightquery", "Employee", "Dept"})
      exec(QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, IsDisplay) VALUES(?, 'f', 0)"),
           {QString::fromLatin1(table)});
    exec(QStringLiteral("UPDATE VIEWCFG SET IsDisplay = 0 WHERE TableName = 'CLIENTINFO'"));
  }

  // Gives each row as its columns joined by '|', writing NULL for null values, so whole rows
  // compare as strings.
  QStringList column(const QString& sql) {
    QStringList values;
    Query q(db());
    q.open(sql);
    while (q.next()) {
      QStringList row;
      for (int i = 0; i < q.columnNames().size(); ++i)
        row << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
      values << row.join(u'|');
    }
    return values;
  }
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }

  // Checks a table still has the given number of rows, naming the table if not.
  void expectUntouchedFrom(const QString& table, int rows) {
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(table)), rows) << table.toStdString();
  }
};

// The exact log of a full run over the addFaults data; each step opens with the separator, and the
// counts follow from the fault rows above.
QStringList fullLog() {
  const QString sep = RepairSeparator();
  return {sep,
          S("正在检测数据中分组记录的有效性..."),
          S("共有 9 条记录."),
          S("正在检测数据中分组记录是否有重复..."),
          S("共有 5 条记录."),
          S("共删除 6 条记录"),
          S("已经完成分组记录的有效性检测."),
          sep,
          S("正在检测联系记录的有效性..."),
          S("共有 3 条记录."),
          S("共删除 2 条记录"),
          S("已经完成联系记录的有效性检测."),
          sep,
          S("正在检测附件记录的有效性..."),
          S("共有 2 条记录."),
          S("共删除 1 条记录"),
          S("已经完成附件的有效性检测."),
          sep,
          S("正在检测记录的有效性..."),
          S("共有 6 条记录."),
          S("正在检测记录副信息中是否有重复..."),
          S("共有 4 条记录."),
          S("共删除 3 条记录"),
          S("已经完成记录的有效性检测."),
          sep,
          S("正在检测有效性..."),
          S("已经完成有效性检测."),
          sep,
          S("正在自动添加记录的首字拼音..."),
          S("成功添加了 2 条记录的首字拼音。"),
          sep,
          S("正在还原默认显示项(权限管理及员工管理处)..."),
          S("已经完成.")};
}

TEST(RepairSeparatorTest, IsFiftySixDashes) { EXPECT_EQ(RepairSeparator(), QString(56, u'-')); }

// However the rows fall into chunks, the same rows go and the log is the same.
TEST_P(DatabaseRepairTest, EveryCheckLeavesTheSoundRowsAndLogsEachStep) {
  // Chunks of 1, 2 and 4 rows cut the nine links differently, and 5000 holds them all at once;
  // after the first round the tables are emptied and reseeded, since the previous run repaired
  // them.
  for (int chunk : {1, 2, 4, 5000}) {
    SCOPED_TRACE(chunk);
    if (chunk != 1) {
      for (const char* t : {"CLASSRECORD", "CONTACT", "ATTACHMENT", "CLIENTMAIN", "CLIENTINFO"})
        exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
      addFaults();
    }
    RecordingObserver observer;
    RepairSteps steps(db(), observer);
    steps.setChunkRows(chunk);
    EXPECT_EQ(steps.run(everyCheck()), RepairSteps::Outcome::Finished);
    EXPECT_EQ(observer.lines, fullLog());
    // On a finished run the gauge ends at its maximum.
    EXPECT_EQ(observer.gaugePos, observer.gaugeMax);

    EXPECT_EQ(column(QStringLiteral("SELECT CLASSID, CID FROM CLASSRECORD ORDER BY AUTOID")),
              QStringList({QStringLiteral("1|") + kA, QStringLiteral("2|") + kB, QStringLiteral("1|") + kB}));
    EXPECT_EQ(column(QStringLiteral("SELECT ContactID FROM CONTACT")), QStringList{QStringLiteral("k1")});
    EXPECT_EQ(column(QStringLiteral("SELECT Title FROM ATTACHMENT")), QStringList{QStringLiteral("a")});
    // Of B's two bookkeeping rows the last one stays, with its own values.
    EXPECT_EQ(column(QStringLiteral("SELECT CMID, Frequency FROM CLIENTMAIN ORDER BY CMID")),
              QStringList({kA + QStringLiteral("|1"), kB + QStringLiteral("|2"), kC + QStringLiteral("|5")}));
    EXPECT_EQ(column(QStringLiteral("SELECT ClientID, RangeEdit, ClientSName FROM CLIENTINFO ORDER BY ClientID")),
              QStringList({kA + QStringLiteral("|0|ZS"), kB + QStringLiteral("|0|LS"), kC + QStringLiteral("|3|WW")}));
    EXPECT_EQ(column(QStringLiteral("SELECT ID, RangeRefer FROM CLASS ORDER BY ID")),
              QStringList({QStringLiteral("1|2"), QStringLiteral("2|0")}));
    EXPECT_EQ(column(QStringLiteral("SELECT TableName, IsDisplay FROM VIEWCFG WHERE TableName <> 'CLIENTINFO' "
                                    "ORDER BY FieldID")),
              QStringList({QStringLiteral("RightUser|1"), QStringLiteral("rightquery|1"), QStringLiteral("Employee|1"),
                           QStringLiteral("Dept|0")}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND IsDisplay <> 0")),
              0);
  }
}

// After one full repair a second run deletes nothing in any of the four deleting steps and fills
// no initials.
TEST_P(DatabaseRepairTest, ASecondRunFindsNothingMore) {
  RecordingObserver first;
  RepairSteps(db(), first).run(everyCheck());
  RecordingObserver second;
  EXPECT_EQ(RepairSteps(db(), second).run(everyCheck()), RepairSteps::Outcome::Finished);
  QStringList deletions = second.lines.filter(S("共删除"));
  EXPECT_EQ(deletions,
            QStringList({S("共删除 0 条记录"), S("共删除 0 条记录"), S("共删除 0 条记录"), S("共删除 0 条记录")}));
  EXPECT_TRUE(second.lines.contains(S("成功添加了 0 条记录的首字拼音。")));
}

// A stop in pass 1 of the group links: the chunk under way finishes, the
// step writes its closing lines, pass 2 and every later step are skipped.
TEST_P(DatabaseRepairTest, AStopInTheFirstPassEndsTheStepAndSkipsTheRest) {
  RecordingObserver observer;
  // With two-row chunks the first chunk holds links 1 and 2, so only the kGone link goes: one
  // deletion, eight rows left, gauge at 2.
  observer.stopAt = 3;  // before the step, chunk 1, then stop before chunk 2
  RepairSteps steps(db(), observer);
  steps.setChunkRows(2);
  EXPECT_EQ(steps.run(everyCheck()), RepairSteps::Outcome::Stopped);
  EXPECT_EQ(observer.lines, QStringList({RepairSeparator(), S("正在检测数据中分组记录的有效性..."), S("共有 9 条记录."),
                                         S("共删除 1 条记录"), S("已经完成分组记录的有效性检测.")}));
  EXPECT_EQ(observer.gaugePos, 2);
  expectUntouchedFrom(QStringLiteral("CLASSRECORD"), 8);
  expectUntouchedFrom(QStringLiteral("CONTACT"), 3);
  expectUntouchedFrom(QStringLiteral("CLIENTMAIN"), 6);
  // The later steps never ran, so kB's RangeEdit is still null.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE RangeEdit IS NULL")), 1);
}

// A stop while the pinyin initials are written keeps what was written.
TEST_P(DatabaseRepairTest, AStopDuringThePinyinStepCountsWhatWasAdded) {
  RecordingObserver observer;
  RepairOptions only;
  // Only the seventh and eighth options are set, the pinyin step and the display-default step.
  only = RepairOptions{false, false, false, false, false, false, true, true};
  // With one-row chunks, question 3 stops after the first blank short name is filled, so one of
  // the two blanks remains and the log counts 1.
  observer.stopAt = 3;  // before the step, chunk 1, stop
  RepairSteps steps(db(), observer);
  steps.setChunkRows(1);
  EXPECT_EQ(steps.run(only), RepairSteps::Outcome::Stopped);
  EXPECT_EQ(observer.lines,
            QStringList({RepairSeparator(), S("正在自动添加记录的首字拼音..."), S("成功添加了 1 条记录的首字拼音。")}));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientSName IS NULL OR ClientSName = ''")), 1);
  // The stop also skips the display-default step, so every VIEWCFG row stays hidden.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsDisplay <> 0")), 0);
}

TEST_P(DatabaseRepairTest, NothingTickedRunsNothing) {
  RecordingObserver observer;
  // All eight options off: nothing is logged and no row changes.
  RepairOptions none{false, false, false, false, false, false, false, false};
  EXPECT_EQ(RepairSteps(db(), observer).run(none), RepairSteps::Outcome::Finished);
  EXPECT_TRUE(observer.lines.isEmpty());
  expectUntouchedFrom(QStringLiteral("CLASSRECORD"), 9);
}

// A database error ends the run where it happened, with the engine's message
// as the last line; what was done before stays done.
TEST_P(DatabaseRepairTest, ADatabaseErrorHalfWayEndsTheRun) {
  // Without ATTACHMENT the third step fails; the 14 expected lines end with that step's opening
  // line, followed by one error line, while the group links (3 left) and contacts (1 left) stay
  // repaired.
  exec(QStringLiteral("DROP TABLE ATTACHMENT"));
  RecordingObserver observer;
  EXPECT_EQ(RepairSteps(db(), observer).run(everyCheck()), RepairSteps::Outcome::Failed);
  const QStringList expected = fullLog().mid(0, 14);
  ASSERT_EQ(observer.lines.size(), expected.size() + 1) << observer.lines.join(u'\n').toStdString();
  EXPECT_EQ(observer.lines.mid(0, expected.size()), expected);
  EXPECT_FALSE(observer.lines.last().trimmed().isEmpty());
  expectUntouchedFrom(QStringLiteral("CLASSRECORD"), 3);
  expectUntouchedFrom(QStringLiteral("CONTACT"), 1);
  expectUntouchedFrom(QStringLiteral("CLIENTMAIN"), 6);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE RangeEdit IS NULL")), 1);
}

// The view-level step reports its own failure and the run goes on.
TEST_P(DatabaseRepairTest, AFailedViewLevelFixIsReportedAndTheRunGoesOn) {
  // Dropping CLASS makes the sixth option's step fail; it logs its own unfinished line instead of
  // ending the run, and the display-default step still runs.
  exec(QStringLiteral("DROP TABLE CLASS"));
  RecordingObserver observer;
  RepairOptions levels{false, false, false, false, false, true, false, true};
  EXPECT_EQ(RepairSteps(db(), observer).run(levels), RepairSteps::Outcome::Finished);
  EXPECT_EQ(observer.lines,
            QStringList({RepairSeparator(), S("正在检测有效性..."), S("未完成有效性检测."), RepairSeparator(),
                         S("正在还原默认显示项(权限管理及员工管理处)..."), S("已经完成.")}));
}

VM_INSTANTIATE_ENGINE_TEST(DatabaseRepairTest);

}  // namespace

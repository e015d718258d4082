// The duplicate check and the import run on every engine: the rule table
// among the records a user may see, new records with their preset values,
// duplicates updated or appended to, a refused row, transactions of a few
// hundred rows, and files in the export's format read back unchanged.
#include "core/database/ColumnLengths.h"
#include "core/import/ImportDuplicateLookup.h"
#include "core/import/ImportDuplicates.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportRun.h"
#include "core/import/ImportTable.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/text/Gbk.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestClock.h"

#include <QFile>
#include <QSqlDriver>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include <sqlite3.h>

using namespace vm;

namespace {

// The session's own user; the runs give new records this owner, as the UserID checks show. The
// filter built in SetUp admits kMe's and kColleague's records but not kStranger's, so a record
// owned by kStranger stays out of every duplicate lookup here, even when a row matches it exactly.
const QString kMe = QStringLiteral("U-ME");
const QString kColleague = QStringLiteral("U-COLLEAGUE");
const QString kStranger = QStringLiteral("U-STRANGER");

// Parameterised by engine: VM_INSTANTIATE_ENGINE_TEST at the end of the file runs each TEST_P
// below once per installed engine, and db() gives the database of the engine under test.
class ImportRunTest : public vmtest::InstalledEngineTest {
 protected:
  // The base set-up can fail fatally or skip the test when an engine is unavailable. Returning at
  // once keeps the session from being built against a database that is not there, and gtest then
  // does not run the test body.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // View level 5 with a filter admitting kMe's and kColleague's records. Records the tests store
    // at range 5 or 9 are the ones they expect to be hidden, and the phone test builds its
    // expected set with RangeEdit < 5, so the level bounds the visible ranges from above.
    session = vmtest::ViewerSession(5, QStringLiteral(" (UserID = '%1') or  (UserID = '%2') ").arg(kMe, kColleague),
                                    false, {}, kMe);
  }

  // A sheet whose header names the fields by their display names.
  ImportTable sheet(const QList<QStringList>& rows, ImportFileKind kind = ImportFileKind::Spreadsheet) {
    ImportTable t;
    t.kind = kind;
    for (const QStringList& r : rows) {
      // A comma-text table gets an empty cell in front of every row, header included. One list of
      // rows can then serve both kinds, while the cells of a text table sit one column further
      // right. columnCount is taken after that shift, from the longest row.
      t.rows.append(kind == ImportFileKind::CommaText ? QStringList(QString()) + r : r);
      t.columnCount = std::max(t.columnCount, int(t.rows.last().size()));
    }
    return t;
  }
  // Pairs the header row with the fields loaded from the database and lets autoMap match them. The
  // tests write header cells as the fields' display names and rely on them being mapped with no
  // further help.
  ImportMapping mapped(const ImportTable& t) {
    ImportMapping m;
    m.reset(HeaderFields(t), LoadImportFields(db()));
    m.autoMap();
    return m;
  }
  // Only the key is bound; the column name is pasted into the statement, so callers pass a known
  // column. A NULL reads back as an empty QString, the same as an empty text, which lets expected
  // values use QString() for both.
  QString stored(const QString& id, const QString& field) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {id})
        .toString();
  }
  // Counts CLIENTINFO rows matching a condition pasted in as SQL, with its ? placeholders bound
  // from params; with no condition it counts every row.
  int count(const QString& where = QStringLiteral("1 = 1"), const QVariantList& params = {}) {
    return QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE ") + where, params).toInt();
  }
  // Keeps the order the duplicate check returned, so comparing these lists also checks that rows
  // come back in file order.
  QStringList names(const QList<ImportRecord>& records) {
    QStringList list;
    for (const ImportRecord& r : records) list << r.name;
    return list;
  }
  // Runs the whole plan; returns the run's error.
  QString runAll(ImportPlan plan, int* added = nullptr, int* updated = nullptr,
                 QList<ImportRefusal>* refused = nullptr) {
    ImportRun run(db(), session, std::move(plan));
    while (run.step()) {
    }
    EXPECT_TRUE(run.finished());
    if (added) *added = run.added();
    if (updated) *updated = run.updated();
    if (refused) *refused = run.refusals();
    return run.errorString();
  }
  // Display name of the import field whose column name matches, compared without case; an empty
  // text if none matches. Refusals name fields by these display names, so expected refusals are
  // built with this helper.
  QString caption(const char* field) {
    for (const LocalField& f : LoadImportFields(db()))
      if (f.oldFieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return f.displayName;
    return {};
  }

  // Built in SetUp and handed to every run and lookup; one test narrows its UserFilter before its
  // run.
  Session session;
};

// Each rule alone, then all together, then none, over four stored records of which only Alice and
// the colleague's record can be found. Every named row either matches one findable record through
// one rule or differs by a detail that rule does not ignore.
TEST_P(ImportRunTest, DuplicateRulesAmongVisibleRecords) {
  // Visible and owned by kMe. Its office phone holds a list of two numbers, and its e-mail,
  // company name and address serve the other rules.
  vmtest::CustomerBuilder(db())
      .name(QStringLiteral("Alice"))
      .owner(kMe)
      .field(QStringLiteral("COTel"), QStringLiteral("0571-88881234,13900001111"))
      .field(QStringLiteral("Email"), QStringLiteral("a@x.com"))
      .field(QStringLiteral("COName"), QStringLiteral("Acme"))
      .field(QStringLiteral("COAddress"), QStringLiteral("中山路1号"))
      .insert();
  // Owned by kColleague, so it is visible through the filter. Its number is in a fax field that no
  // column of the file maps to, yet the mobile rule finds row 10 there.
  vmtest::CustomerBuilder(db())
      .name(QStringLiteral("同事"))
      .owner(kColleague)
      .field(QStringLiteral("HomeFax"), QStringLiteral("66667777"))
      .insert();
  // Owned by kMe but stored at range 5, which the session's level does not reach. Row 8, with the
  // same name and number, is new under every rule.
  vmtest::CustomerBuilder(db())
      .name(QStringLiteral("Hidden"))
      .owner(kMe)
      .range(5)
      .field(QStringLiteral("MobileTel"), QStringLiteral("12345"))
      .insert();
  // Outside the filter: row 9 repeats its name and e-mail exactly and is still new.
  vmtest::CustomerBuilder(db())
      .name(QStringLiteral("Stranger"))
      .owner(kStranger)
      .field(QStringLiteral("Email"), QStringLiteral("s@x.com"))
      .insert();

  // Ten named rows and one row without a name. Row 11's empty name keeps it out of both lists,
  // whatever the rules; that is why each case expects ten rows in all.
  const ImportTable t = sheet({
      {QStringLiteral("姓名"), QStringLiteral("办公电话"), QStringLiteral("手机"), QStringLiteral("电子邮件"),
       QStringLiteral("单位名称"), QStringLiteral("单位地址")},
      {QStringLiteral("ALICE")},                                                        // 1 name, other case
      {QStringLiteral(" Alice")},                                                       // 2 a space makes it differ
      {QStringLiteral("甲"), QStringLiteral("8888123")},                                // 3 inside a stored number
      {QStringLiteral("乙"), QString(), QStringLiteral("999,13900001111")},             // 4 second piece found
      {QStringLiteral("丙"), QString(), QString(), QStringLiteral("A@X.COM")},          // 5 e-mail, other case
      {QStringLiteral("丁"), QString(), QString(), QString(), QStringLiteral("acme")},  // 6
      {QStringLiteral("戊"), QString(), QString(), QString(), QString(), QStringLiteral("中山路1号")},  // 7
      {QStringLiteral("Hidden"), QString(), QStringLiteral("12345")},                 // 8 above my level
      {QStringLiteral("Stranger"), QString(), QString(), QStringLiteral("s@x.com")},  // 9 not my owner
      {QStringLiteral("己"), QString(), QStringLiteral("6666")},                      // 10 a colleague's fax
      {QString(), QStringLiteral("0571")},                                            // 11 no name: nowhere
  });
  const ImportMapping m = mapped(t);

  // Expected duplicates in row order. The mobile rule finds row 4's second piece in Alice's office
  // phone and row 10's number in the colleague's fax, so it searches more stored fields than the
  // mobile column. The office-phone rule finds 8888123 inside 0571-88881234.
  struct Case {
    const char* name;
    QList<DuplicateRule> rules;
    QStringList duplicates;
  } cases[] = {
      {"name", {RuleName}, {QStringLiteral("ALICE")}},
      {"office telephone", {RuleTel}, {QStringLiteral("甲")}},
      {"mobile", {RuleMobile}, {QStringLiteral("乙"), QStringLiteral("己")}},
      {"e-mail", {RuleEmail}, {QStringLiteral("丙")}},
      {"company name", {RuleCoName}, {QStringLiteral("丁")}},
      {"company address", {RuleCoAddress}, {QStringLiteral("戊")}},
      {"all",
       {RuleName, RuleTel, RuleMobile, RuleEmail, RuleCoName, RuleCoAddress},
       {QStringLiteral("ALICE"), QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
        QStringLiteral("戊"), QStringLiteral("己")}},
      {"none ticked", {}, {}},
  };
  // Every rule is switched off before the case's rules are switched on. A default DuplicateRules
  // already has rules ticked, as the later runs that use DuplicateRules() and still find
  // duplicates show.
  for (const auto& c : cases) {
    DuplicateRules rules;
    for (bool& on : rules.on) on = false;
    for (DuplicateRule r : c.rules) rules.on[r] = true;
    DuplicateResult result;
    ASSERT_TRUE(CheckDuplicates(db(), session, t, m, rules, &result));
    EXPECT_EQ(names(result.duplicates), c.duplicates) << c.name;
    EXPECT_EQ(result.newRecords.size() + result.duplicates.size(), 10) << c.name << ": every row with a name, once";
  }

  // checkNone skips the check whatever is ticked. All ten named rows become new records, in file
  // order, each with its row number and the name as the file wrote it: ALICE, not the stored
  // Alice.
  DuplicateRules none;
  none.checkNone = true;
  DuplicateResult all;
  ASSERT_TRUE(CheckDuplicates(db(), session, t, m, none, &all));
  EXPECT_TRUE(all.duplicates.isEmpty());
  EXPECT_EQ(all.newRecords.size(), 10);
  EXPECT_EQ(all.newRecords.first(), (ImportRecord{1, QStringLiteral("ALICE")}));

  // With every local field unmapped, the name included, the check has no name column to work from.
  // It reports failure and leaves both lists empty.
  ImportMapping noName = m;
  noName.unmap(0);
  for (int i = 0; i < noName.local().size(); ++i) noName.unmap(i);
  DuplicateResult empty;
  EXPECT_FALSE(CheckDuplicates(db(), session, t, noName, DuplicateRules(), &empty));
  EXPECT_TRUE(empty.newRecords.isEmpty() && empty.duplicates.isEmpty());
}

// New records: cells converted to their column types, a control character in a remark turned into
// a line break, names trimmed, an empty group text replaced by the default group caption, and the
// values the run sets itself: owner, range, public flag, generated key and mark.
TEST_P(ImportRunTest, NewRecordsGetPresetsAndFieldRules) {
  // A fixed clock, so that InputDate, which a new record takes from today while its column is
  // unmapped, has a known value.
  vmtest::TestClock clock(QDate(2026, 12, 13));
  // A record outside the run with IsSelect already set. New records of a run get IsSelect = 1, as
  // the whole-run test checks, and this record must still hold its 1 afterwards.
  const QString other =
      vmtest::CustomerBuilder(db()).name(QStringLiteral("旧")).field(QStringLiteral("IsSelect"), 1).insert();
  // Row 1 has a quote in the name, a leap-day birthday, a remark containing the control character
  // \x06 and a colour number. Row 2 has a name padded with spaces and a group path, and its other
  // cells are empty.
  const ImportTable t = sheet({
      {QStringLiteral("姓名"), QStringLiteral("生日"), QStringLiteral("个人备注"), QStringLiteral("隶属分组"),
       QStringLiteral("手机"), QStringLiteral("颜色标志"), QStringLiteral("登记日期")},
      {QStringLiteral("O'Neil"), QStringLiteral("1980-02-29"), QStringLiteral("一\x06二"), QString(),
       QStringLiteral("13800138000"), QStringLiteral("255"), QStringLiteral("2020-05-06")},
      {QStringLiteral(" 张三 "), QString(), QString(), QStringLiteral("客户/北京"), QString(), QString(), QString()},
  });
  ImportPlan plan;
  plan.table = t;
  plan.mapping = mapped(t);
  // Finds the local field stored in InputDate and unmaps it by its index in local(). The date in
  // the file's last column is then ignored, and the run fills in today.
  plan.mapping.unmap(static_cast<int>(std::find_if(plan.mapping.local().begin(), plan.mapping.local().end(),
                                                   [](const LocalField& f) {
                                                     return f.oldFieldName.compare(QLatin1String("InputDate"),
                                                                                   Qt::CaseInsensitive) == 0;
                                                   }) -
                                      plan.mapping.local().begin()));
  // Both rows are new; no row is planned as a duplicate.
  plan.newRows = {1, 2};
  int added = 0;
  EXPECT_EQ(runAll(plan, &added), QString());
  EXPECT_EQ(added, 2);
  EXPECT_EQ(stored(other, QStringLiteral("IsSelect")).toInt(), 1) << "the shared column is not this run's to clear";
  // Both added records are in the LastImport mark set, which the query below uses to read back
  // exactly these two.
  EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), 2);

  Query q(db());
  // Ordered by name, so O'Neil is read first and the trimmed name second, as the checks below
  // expect.
  q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE %1 ORDER BY ClientName")
             .arg(MarkedCondition(db(), MarkSet::LastImport)));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.text(QStringLiteral("ClientName")), QStringLiteral("O'Neil"));
  EXPECT_EQ(q.value(QStringLiteral("Birthday")).toDate(), QDate(1980, 2, 29));
  // The \x06 inside the cell is stored as CR LF between the two parts.
  EXPECT_EQ(q.text(QStringLiteral("Remark")), QStringLiteral("一\r\n二"));
  // An empty group cell gets the default group caption in ClassView; a non-empty one, as row 2
  // shows, is stored as written.
  EXPECT_EQ(q.text(QStringLiteral("ClassView")), QStringLiteral("未分组记录"));
  EXPECT_EQ(q.text(QStringLiteral("MobileTel")), QStringLiteral("13800138000"));
  EXPECT_EQ(q.integer(QStringLiteral("TextColor")), 255);
  EXPECT_EQ(q.value(QStringLiteral("InputDate")).toDate(), QDate(2026, 12, 13)) << "today while not mapped";
  EXPECT_EQ(q.text(QStringLiteral("UserID")), kMe);
  // Defaults for a new record: range 0 and not public, with the owner taken from the session's
  // user.
  EXPECT_EQ(q.integer(QStringLiteral("RangeEdit")), 0);
  EXPECT_EQ(q.integer(QStringLiteral("IsPublic")), 0);
  // A generated key of 36 characters, the length of a UUID in its hyphenated text form; the value
  // itself is not checked.
  EXPECT_EQ(q.text(QStringLiteral("ClientID")).size(), 36);
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.text(QStringLiteral("ClientName")), QStringLiteral("张三")) << "trimmed";
  EXPECT_TRUE(q.value(QStringLiteral("Birthday")).isNull());
  EXPECT_EQ(q.text(QStringLiteral("ClassView")), QStringLiteral("客户/北京"));
  EXPECT_TRUE(q.value(QStringLiteral("TextColor")).isNull()) << "an empty cell leaves it unset";
}

// The file has only a header, so there are no rows to write. The run is not finished on
// construction. Its first step finds nothing, finishes without failure, and has by then emptied
// LastImport, so a record marked by an earlier import loses its mark.
TEST_P(ImportRunTest, RunWithoutRowsStillClearsTheMark) {
  const QString marked = vmtest::CustomerBuilder(db()).name(QStringLiteral("旧")).insert();
  // Marked as if by an earlier import, so the test can see the run clear the mark.
  AddMarks(db(), MarkSet::LastImport, {marked});
  ImportPlan plan;
  plan.table = sheet({{QStringLiteral("姓名")}});
  plan.mapping = mapped(plan.table);
  ImportRun run(db(), session, plan);
  EXPECT_FALSE(run.finished());
  EXPECT_FALSE(run.step());
  EXPECT_TRUE(run.finished());
  EXPECT_FALSE(run.failed());
  EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), 0) << "the commands on the last import then find nothing";
}

// mayUpdate gates every write to a duplicate. With it, Append adds only the list pieces and texts
// the stored value lacks, and Update replaces each mapped field with its cell, an empty cell
// included.
TEST_P(ImportRunTest, DuplicatesUpdatedOrAppendedOnlyWithTheRight) {
  const QString a = vmtest::CustomerBuilder(db())
                        .name(QStringLiteral("Alice"))
                        .owner(kMe)
                        .field(QStringLiteral("MobileTel"), QStringLiteral("0571,6666"))
                        .field(QStringLiteral("Remark"), QStringLiteral("旧"))
                        .field(QStringLiteral("COName"), QStringLiteral("甲"))
                        .insert();
  const ImportTable t =
      sheet({{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("个人备注"), QStringLiteral("单位名称")},
             {QStringLiteral("Alice"), QStringLiteral("0571,8888"), QStringLiteral("新"), QString()}});
  ImportPlan plan;
  plan.table = t;
  plan.mapping = mapped(t);
  // Row 1 is planned as the duplicate of the stored Alice and no row is new, so the record count
  // stays 1 through all three runs.
  plan.duplicates = {{1, QStringLiteral("Alice")}};

  plan.mode = DuplicateMode::Append;
  plan.mayUpdate = false;
  int updated = -1;
  EXPECT_EQ(runAll(plan, nullptr, &updated), QString());
  EXPECT_EQ(updated, 0) << "no duplicate is written without right 103";
  EXPECT_EQ(stored(a, QStringLiteral("MobileTel")), QStringLiteral("0571,6666"));

  // The same plan, now allowed to write duplicates. Append treats the mobile cell as pieces: 0571
  // is stored already and is skipped, and only 8888 is added after a comma. The remark is joined
  // with a comma, and the name stays single because the cell equals the stored name.
  plan.mayUpdate = true;
  EXPECT_EQ(runAll(plan, nullptr, &updated), QString());
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(stored(a, QStringLiteral("MobileTel")), QStringLiteral("0571,6666,8888"));
  EXPECT_EQ(stored(a, QStringLiteral("Remark")), QStringLiteral("旧,新"));
  EXPECT_EQ(stored(a, QStringLiteral("COName")), QStringLiteral("甲")) << "an empty cell appends nothing";
  EXPECT_EQ(stored(a, QStringLiteral("ClientName")), QStringLiteral("Alice"));
  EXPECT_FALSE(MarkedKeys(db(), MarkSet::LastImport).contains(a)) << "updated records are not marked";

  // Update replaces every mapped field with its cell: the mobile becomes the file's list, the
  // remark becomes the new text, and the empty company cell clears the stored company.
  plan.mode = DuplicateMode::Update;
  EXPECT_EQ(runAll(plan), QString());
  EXPECT_EQ(stored(a, QStringLiteral("MobileTel")), QStringLiteral("0571,8888"));
  EXPECT_EQ(stored(a, QStringLiteral("Remark")), QStringLiteral("新"));
  EXPECT_EQ(stored(a, QStringLiteral("COName")), QString());
  EXPECT_EQ(count(), 1);
}

// A comma-separated file finds duplicates by name alone and needs exactly one findable record with
// that name. A spreadsheet uses the ticked rules. The same rows and plan are run for both kinds.
TEST_P(ImportRunTest, LookupOfDuplicatesByKindOfFile) {
  // The name is stored twice; the e-mail picks one of them.
  const QString first = vmtest::CustomerBuilder(db())
                            .name(QStringLiteral("O'Neil"))
                            .owner(kMe)
                            .field(QStringLiteral("Email"), QStringLiteral("o@x.com"))
                            .insert();
  // Same name as first, without an e-mail. With two records named O'Neil, the name alone picks
  // neither.
  const QString second = vmtest::CustomerBuilder(db()).name(QStringLiteral("O'Neil")).owner(kMe).insert();
  // Its e-mail is in the file, but it is stored at range 9, above the session's level.
  const QString hidden = vmtest::CustomerBuilder(db())
                             .name(QStringLiteral("Zed"))
                             .owner(kMe)
                             .range(9)
                             .field(QStringLiteral("Email"), QStringLiteral("z@x.com"))
                             .insert();
  const QList<QStringList> rows = {
      {QStringLiteral("姓名"), QStringLiteral("电子邮件"), QStringLiteral("QQ")},
      {QStringLiteral("O'Neil"), QStringLiteral("o@x.com"), QStringLiteral("111")},
      {QStringLiteral("Zed"), QStringLiteral("z@x.com"), QStringLiteral("222")},
  };
  ImportPlan plan;
  plan.mayUpdate = true;
  // Both rows are planned as duplicates; whether the run writes them depends on what its own
  // lookup finds.
  plan.duplicates = {{1, QStringLiteral("O'Neil")}, {2, QStringLiteral("Zed")}};
  for (bool& on : plan.rules.on) on = false;
  plan.rules.on[RuleEmail] = true;

  // A comma-separated file looks the name up and needs it stored once.
  plan.table = sheet(rows, ImportFileKind::CommaText);
  plan.mapping = mapped(plan.table);
  int updated = -1;
  // Text file: O'Neil's name matches two records and Zed's record is hidden, so nothing is updated
  // even though the e-mail rule is ticked.
  EXPECT_EQ(runAll(plan, nullptr, &updated), QString());
  EXPECT_EQ(updated, 0);
  EXPECT_EQ(stored(first, QStringLiteral("QQ")), QString());

  // A spreadsheet's duplicate is found by its ticked rules (the e-mail).
  plan.table = sheet(rows);
  plan.mapping = mapped(plan.table);
  // Spreadsheet: the e-mail rule finds only first among the O'Neil records, so second is
  // untouched. Zed's record is hidden and is also kept as it was.
  EXPECT_EQ(runAll(plan, nullptr, &updated), QString());
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(stored(first, QStringLiteral("QQ")), QStringLiteral("111"));
  EXPECT_EQ(stored(second, QStringLiteral("QQ")), QString());
  EXPECT_EQ(stored(hidden, QStringLiteral("QQ")), QString()) << "a record above the user's level is not touched";
}

TEST_P(ImportRunTest, RefusedRowStopsTheRunAndKeepsTheRowsBefore) {
  // The unique index makes QQ values distinct, so a row repeating a stored QQ is refused by the
  // engine itself, not by the run's own checks.
  db().execute(QStringLiteral("CREATE UNIQUE INDEX IX_TEST_UNIQUE_QQ ON CLIENTINFO (QQ)"));
  // Holds the QQ value that the refused row repeats.
  vmtest::CustomerBuilder(db())
      .name(QStringLiteral("已有"))
      .field(QStringLiteral("QQ"), QStringLiteral("taken"))
      .insert();
  QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("QQ")}};
  // Row count of one step on this engine. The test is built around it, so it holds whatever size
  // the engine gets.
  const int perTransaction = ImportRun::RowsPerTransaction(db().engine());
  const int n = perTransaction + 50;
  const int refused = perTransaction + 10;  // in the second transaction
  for (int i = 1; i <= n; ++i)
    rows.append({QStringLiteral("客户%1").arg(i), i == refused ? QStringLiteral("taken") : QString::number(i)});
  ImportPlan plan;
  plan.table = sheet(rows);
  plan.mapping = mapped(plan.table);
  for (int i = 1; i <= n; ++i) plan.newRows << i;

  ImportRun run(db(), session, plan);
  // The first step writes and commits one transaction's worth of rows, and returns true because
  // more remain.
  EXPECT_TRUE(run.step());
  EXPECT_EQ(run.done(), perTransaction);
  EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), perTransaction) << "each transaction is kept";
  // The second step reaches the refused row. step() returns false, and the run is failed and
  // finished at once.
  EXPECT_FALSE(run.step());
  EXPECT_TRUE(run.failed());
  EXPECT_TRUE(run.finished());
  EXPECT_FALSE(run.step()) << "a failed run does not go on";
  EXPECT_EQ(run.added(), refused - 1);
  EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), refused - 1) << "the rows before the refused one stay";
  EXPECT_TRUE(run.errorString().startsWith(QStringLiteral("第%1行: ").arg(refused + 1)))
      << run.errorString().toStdString();
  // Longer than the line prefix alone, so the engine's own text follows it.
  EXPECT_GT(run.errorString().size(), 6) << "with the engine's message";
}

// A run that ends early: stopped between transactions, a row refused, the
// connection lost, or the target group deleted by another workstation
// meanwhile. Every record added is in the target group with its caption,
// the summary counts them and says the rest was not imported, and the
// duplicate check of a second run finds them.
TEST_P(ImportRunTest, ARunEndedEarlyLeavesEveryAddedRecordInItsGroup) {
  // n spans three transactions: two full ones and 30 rows more. A lost connection at the second
  // group claim keeps only the first transaction, so unlike a refused row, the failing step keeps
  // none of its rows. Deleting the group after two steps keeps two full transactions.
  const int per = ImportRun::RowsPerTransaction(db().engine());
  const int n = 2 * per + 30;
  struct Case {
    const char* what;
    int stopAfter;       // steps before the stop; 0: run on
    int refused;         // the row the database refuses; 0: none
    int failClaim;       // the step whose group claim fails (lost connection); 0: none
    int dropGroupAfter;  // steps before another workstation deletes the group; 0: never
    int added;
    QString error;  // how the failure message starts
  };
  const Case cases[] = {
      {"stopped after the first transaction", 1, 0, 0, 0, per, {}},
      {"stopped after the second transaction", 2, 0, 0, 0, 2 * per, {}},
      {"a row refused in the second transaction", 0, per + 10, 0, 0, per + 9, QStringLiteral("第%1行: ").arg(per + 11)},
      {"the connection lost at the second transaction", 0, 0, 2, 0, per, QStringLiteral("server closed")},
      {"the group deleted before the third transaction", 0, 0, 0, 2, 2 * per, kGroupGoneMessage},
  };
  // One unique index serves every case; each case empties the tables but keeps the index.
  db().execute(QStringLiteral("CREATE UNIQUE INDEX IX_TEST_UNIQUE_QQ ON CLIENTINFO (QQ)"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Links are deleted first, then the records and groups they join, so each case starts from
    // empty tables and builds its own group.
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    db().execute(QStringLiteral("DELETE FROM CLASS"));
    const int group = vmtest::GroupBuilder(db()).caption(QStringLiteral("导入组")).insert();
    // Holds the QQ that the case's refused row repeats. It is not in the group, so the group
    // counts only the run's records.
    vmtest::CustomerBuilder(db())
        .name(QStringLiteral("已有"))
        .field(QStringLiteral("QQ"), QStringLiteral("taken"))
        .insert();
    QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("QQ")}};
    for (int i = 1; i <= n; ++i)
      rows.append({QStringLiteral("客户%1").arg(i), i == c.refused ? QStringLiteral("taken") : QString::number(i)});
    ImportPlan plan;
    plan.table = sheet(rows);
    plan.mapping = mapped(plan.table);
    for (int i = 1; i <= n; ++i) plan.newRows << i;
    plan.group = ImportGroupTarget::group(group);
    const ImportTable table = plan.table;
    const ImportMapping mapping = plan.mapping;

    int claims = 0;
    // Called with the number of each group-write statement. Calls with statement 1 are counted as
    // claims, and on the claim the case names the hook throws a DbError whose text the expected
    // message begins with.
    SetGroupWriteHook([&](int statement) {
      if (statement == 1 && ++claims == c.failClaim)
        throw DbError(QStringLiteral("server closed the connection unexpectedly"), QString());
    });
    ImportRun run(db(), session, std::move(plan));
    int steps = 0;
    while (true) {
      // The group is deleted through a second connection before the next step, so the run finds it
      // gone the next time it writes to it.
      if (c.dropGroupAfter && steps == c.dropGroupAfter) {
        std::unique_ptr<Database> other = Database::open(db().settings());
        ASSERT_TRUE(other);
        other->execute(QStringLiteral("DELETE FROM CLASS WHERE ID = ?"), {group});
      }
      // Checked before stepping, so stopAfter = 1 runs exactly one step.
      if (c.stopAfter && steps == c.stopAfter) break;  // the wizard's stop comes between steps
      ++steps;
      if (!run.step()) break;
    }
    // Cleared after the loop: the hook captures this case's claims and c by reference, and later
    // cases and tests must not reach them.
    SetGroupWriteHook({});

    // Rows never written. With 100 rows per transaction n is 230, and stopping after one step
    // leaves 130.
    const int rest = n - c.added;
    EXPECT_EQ(run.added(), c.added);
    EXPECT_EQ(run.failed(), !c.error.isEmpty());
    EXPECT_TRUE(run.errorString().startsWith(c.error)) << run.errorString().toStdString();
    // The summary counts the added records and the rows left, and reports 0 updates in every case,
    // since none of the rows is a duplicate.
    EXPECT_EQ(run.summary(),
              QStringLiteral("已导入 %1 条新记录、更新 0 条重复记录，其余 %2 条没有导入。").arg(c.added).arg(rest));
    // Each added record carries the target group's caption in ClassView and has one link row to
    // the group. No other links exist.
    EXPECT_EQ(count(QStringLiteral("ClientName LIKE '客户%'")), c.added);
    EXPECT_EQ(count(QStringLiteral("ClientName LIKE '客户%' AND ClassView = '导入组'")), c.added);
    EXPECT_EQ(QueryScalar(db(),
                          QStringLiteral("SELECT count(*) FROM CLASSRECORD C, CLIENTINFO I "
                                         "WHERE C.CID = I.ClientID AND C.CLASSID = ?"),
                          {group})
                  .toInt(),
              c.added)
        << "every added record is in the group";
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD")).toInt(), c.added);
    EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), c.added);

    // A second run of the same file: what was imported is a duplicate now.
    DuplicateResult again;
    // A second check of the same table and mapping with default rules finds exactly the added rows
    // as duplicates, and the rest still new, so a rerun would take up where this one ended.
    ASSERT_TRUE(CheckDuplicates(db(), session, table, mapping, DuplicateRules(), &again));
    EXPECT_EQ(again.duplicates.size(), c.added);
    EXPECT_EQ(again.newRecords.size(), rest);
  }
}

// Values an export has to quote or keep as text: a comma with doubled quotes, a leading zero, a CR
// LF inside a cell, and a group path.
TEST_P(ImportRunTest, FilesInTheExportFormatReadBackUnchanged) {
  QTemporaryDir dir;
  const QStringList values = {QStringLiteral("O'Neil, \"Jr\""), QStringLiteral("013800138000"),
                              QStringLiteral("第一行\r\n第二行"), QStringLiteral("客户/北京")};
  // Comma-separated, as the export writes it: GBK, quoted where needed.
  const QString csvPath = dir.filePath(QStringLiteral("out.csv"));
  {
    QFile f(csvPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("姓名,手机,单位备注,隶属分组\r\n");
    QStringList quoted;
    for (QString v : values)
      quoted << QLatin1Char('"') + v.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    f.write(ToGbk(text));
  }
  const QString xlsxPath = dir.filePath(QStringLiteral("out.xlsx"));
  {
    SpreadsheetWriter w;
    ASSERT_TRUE(w.open(xlsxPath));
    // The same header and values written as a spreadsheet file.
    ASSERT_TRUE(w.writeRow(
        {QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("单位备注"), QStringLiteral("隶属分组")},
        true));
    ASSERT_TRUE(w.writeRow({values[0], values[1], values[2], values[3]}));
    ASSERT_TRUE(w.close());
  }
  // Each file goes through ReadImportFile, not sheet(), so what is tested is the reader's own
  // handling of quoting, embedded line breaks and encoding.
  for (const auto& [path, kind] :
       {std::pair{csvPath, ImportFileKind::CommaText}, std::pair{xlsxPath, ImportFileKind::Spreadsheet}}) {
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    ImportPlan plan;
    QString error;
    ASSERT_TRUE(ReadImportFile(path, kind, &plan.table, &error)) << error.toStdString();
    // One record: the header row is not counted.
    ASSERT_EQ(plan.table.recordCount(), 1);
    plan.mapping = mapped(plan.table);
    plan.newRows = {1};
    EXPECT_EQ(runAll(plan), QString());
    Query q(db());
    // Columns are read by their position in this SELECT, which follows the order of values.
    q.open(QStringLiteral("SELECT ClientName,MobileTel,CORemark,ClassView FROM CLIENTINFO"));
    ASSERT_TRUE(q.next());
    for (int i = 0; i < values.size(); ++i)
      EXPECT_EQ(q.value(i).toString(), values[i]) << path.toStdString() << " " << i;
  }
}

// Whole runs over more rows than one transaction holds, by kind of file,
// duplicate mode and group target: what is stored, updated, linked and
// marked, and the counts the wizard shows.
TEST_P(ImportRunTest, WholeRunsStoreUpdateLinkAndMarkAsPlanned) {
  // fresh + 1 rows: the duplicate first, then per + 25 new rows, so the new rows need two
  // transactions. With per = 100 that is 126 rows, written 100 and then 26.
  const int per = ImportRun::RowsPerTransaction(db().engine());
  const int fresh = per + 25;  // new rows: two transactions
  enum class Target { None, Auto, Group };
  struct Case {
    const char* what;
    ImportFileKind kind;
    DuplicateMode mode;
    Target target;
  };
  const Case cases[] = {
      {"spreadsheet, update, no group", ImportFileKind::Spreadsheet, DuplicateMode::Update, Target::None},
      {"spreadsheet, append, automatic groups", ImportFileKind::Spreadsheet, DuplicateMode::Append, Target::Auto},
      {"text file, update, one group", ImportFileKind::CommaText, DuplicateMode::Update, Target::Group},
      {"text file, append, automatic groups", ImportFileKind::CommaText, DuplicateMode::Append, Target::Auto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    db().execute(QStringLiteral("DELETE FROM CLASS"));
    const int target = vmtest::GroupBuilder(db()).caption(QStringLiteral("导入组")).insert();
    const QString old = vmtest::CustomerBuilder(db())
                            .name(QStringLiteral("老客户"))
                            .owner(kMe)
                            .field(QStringLiteral("MobileTel"), QStringLiteral("13900000001"))
                            .field(QStringLiteral("Remark"), QStringLiteral("旧备注"))
                            .insert();
    // The first data row names the stored customer and is the single duplicate. Its group text is
    // never linked, since in the automatic and single-group cases the links count only the new
    // records.
    QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("个人备注"),
                                QStringLiteral("隶属分组"), QStringLiteral("生日")}};
    rows.append({QStringLiteral("老客户"), QStringLiteral("13900000002"), QStringLiteral("新备注"),
                 QStringLiteral("分组0"), QStringLiteral("1980-01-02")});
    // Cells vary with i: every fifth remark is empty, the group text is empty when i % 4 == 3, and
    // every seventh birthday is empty. Mobiles are 138 followed by i in eight digits, so they are
    // all distinct.
    for (int i = 0; i < fresh; ++i)
      rows.append({QStringLiteral("新客户%1").arg(i), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                   i % 5 == 0 ? QString() : QStringLiteral("备注%1").arg(i),
                   i % 4 == 3 ? QString() : QStringLiteral("分组%1/子%1").arg(i % 4),
                   i % 7 == 0 ? QString() : QStringLiteral("1990-02-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))});
    ImportPlan plan;
    plan.table = sheet(rows, c.kind);
    plan.mapping = mapped(plan.table);
    DuplicateResult found;
    // The plan comes from a real check with default rules: the stored name makes row 1 the one
    // duplicate and every other row new.
    ASSERT_TRUE(CheckDuplicates(db(), session, plan.table, plan.mapping, DuplicateRules(), &found));
    ASSERT_EQ(found.duplicates.size(), 1);
    ASSERT_EQ(found.newRecords.size(), fresh);
    for (const ImportRecord& r : found.newRecords) plan.newRows << r.row;
    plan.duplicates = found.duplicates;
    plan.mode = c.mode;
    plan.mayUpdate = true;
    plan.group = c.target == Target::None   ? ImportGroupTarget::none()
                 : c.target == Target::Auto ? ImportGroupTarget::automatic()
                                            : ImportGroupTarget::group(target);
    ImportRun run(db(), session, std::move(plan));
    EXPECT_EQ(run.total(), fresh + 1);
    int steps = 0;
    while (run.step()) ++steps;
    // step() returns true after each full transaction and false after the last, so steps + 1 is
    // the number of transactions. With per = 100 the 126 rows take two; a third is needed only if
    // the rows exceed 2 * per.
    EXPECT_EQ(steps + 1, 2 + (fresh + 1 > 2 * per ? 1 : 0)) << "steps of the run's transaction size";
    EXPECT_TRUE(run.finished());
    EXPECT_FALSE(run.failed()) << run.errorString().toStdString();
    EXPECT_EQ(run.done(), fresh + 1);
    EXPECT_EQ(run.added(), fresh);
    EXPECT_EQ(run.updated(), 1);

    // The new records, as the file gave them.
    EXPECT_EQ(count(), fresh + 1);
    // New records belong to the session's user and have IsSelect set.
    EXPECT_EQ(count(QStringLiteral("ClientName LIKE '新客户%' AND UserID = ? AND IsSelect = 1"), {kMe}), fresh);
    EXPECT_EQ(stored(QueryScalar(db(), QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientName = ?"),
                                 {QStringLiteral("新客户1")})
                         .toString(),
                     QStringLiteral("Remark")),
              QStringLiteral("备注1"));
    // Rows with i % 7 == 0 had no birthday. For 125 new rows, i = 0, 7, …, 119 gives 18 undated
    // and 107 dated.
    int dated = 0, undated = 0;
    for (int i = 0; i < fresh; ++i) (i % 7 == 0 ? undated : dated)++;
    EXPECT_EQ(count(QStringLiteral("ClientName LIKE '新客户%' AND Birthday IS NOT NULL")), dated);
    EXPECT_EQ(count(QStringLiteral("ClientName LIKE '新客户%' AND Birthday IS NULL")), undated);
    // The duplicate, updated or appended to.
    const bool append = c.mode == DuplicateMode::Append;
    EXPECT_EQ(stored(old, QStringLiteral("MobileTel")),
              append ? QStringLiteral("13900000001,13900000002") : QStringLiteral("13900000002"));
    EXPECT_EQ(stored(old, QStringLiteral("Remark")),
              append ? QStringLiteral("旧备注,新备注") : QStringLiteral("新备注"));
    // Marks: the new records only.
    EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), fresh);
    EXPECT_FALSE(MarkedKeys(db(), MarkSet::LastImport).contains(old));
    // Group links of the new records.
    const auto links = [this](const QString& caption) {
      return QueryScalar(db(),
                         QStringLiteral("SELECT count(*) FROM CLASSRECORD R, CLASS C, CLIENTINFO I WHERE "
                                        "R.CLASSID = C.ID AND R.CID = I.ClientID AND C.Caption = ? AND "
                                        "I.ClientName LIKE '新客户%'"),
                         {caption})
          .toInt();
    };
    const int allLinks = QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD")).toInt();
    // Rows per group text by i % 4; index 3 counts the rows whose group cell is empty. For 125 new
    // rows the counts are 32, 31, 31 and 31.
    int byGroup[4] = {0, 0, 0, 0};
    for (int i = 0; i < fresh; ++i) ++byGroup[i % 4];
    switch (c.target) {
      // No target: no links at all, and rows with an empty group cell still get the default
      // caption in ClassView.
      case Target::None:
        EXPECT_EQ(allLinks, 0);
        EXPECT_EQ(count(QStringLiteral("ClassView = '未分组记录'")), byGroup[3]);
        break;
      // Automatic: one link per new record. A path's records are counted under its first caption
      // and an empty cell's under the default group, while ClassView keeps the whole path text.
      case Target::Auto:
        EXPECT_EQ(allLinks, fresh);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(links(QStringLiteral("分组%1").arg(g)), byGroup[g]) << g;
        EXPECT_EQ(links(QStringLiteral("未分组记录")), byGroup[3]);
        EXPECT_EQ(count(QStringLiteral("ClassView = '分组1/子1'")), byGroup[1]);
        break;
      // One group: every new record is linked to it and carries its caption in ClassView, whatever
      // its own group cell says.
      case Target::Group:
        EXPECT_EQ(allLinks, fresh);
        EXPECT_EQ(links(QStringLiteral("导入组")), fresh);
        EXPECT_EQ(count(QStringLiteral("ClientName LIKE '新客户%' AND ClassView = '导入组'")), fresh);
        break;
    }
  }
}

// The counts the tree shows for groups until they are opened again
// (CLASS.RCount) grow with the records each transaction files, in the
// group and every group above it; other groups keep theirs. A run stopped
// after its first transaction counts what that one filed.
TEST_P(ImportRunTest, StoredGroupCountsFollowTheRecordsFiled) {
  // RCount is a stored count the run adds to. The target group and the group above it each grow by
  // the records filed, and unrelated groups keep theirs. For per = 100 and n = 125: 子组 becomes 4 +
  // 125 and 上级组 10 + 125, or 4 + 100 and 10 + 100 when stopped after one step.
  const int per = ImportRun::RowsPerTransaction(db().engine());
  const int n = per + 25;
  struct Case {
    const char* what;
    bool automatic;                  // groups by the file's group texts, else into 子组
    int stopAfter;                   // steps before the stop; 0: run on
    int child, parent, other, made;  // the stored counts afterwards; made: the new group 新组
  };
  // i runs from 0, so the even rows number (n + 1) / 2: 63 of them for n = 125, leaving 62 for 新组.
  const int inChild = (n + 1) / 2;  // automatic: every other row names 子组, the rest 新组
  // made = -1 means no group captioned 新组 may exist, which holds when every row is filed into 子组.
  const Case cases[] = {
      {"into one group", false, 0, 4 + n, 10 + n, 7, -1},
      {"into one group, stopped after the first transaction", false, 1, 4 + per, 10 + per, 7, -1},
      {"by group texts", true, 0, 4 + inChild, 10 + inChild, 7, n - inChild},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    db().execute(QStringLiteral("DELETE FROM CLASS"));
    const int parent = vmtest::GroupBuilder(db()).caption(QStringLiteral("上级组")).insert();
    // 子组 is a child of 上级组, so records filed in it count in both.
    const int child = vmtest::GroupBuilder(db()).caption(QStringLiteral("子组")).under(parent).insert();
    const int other = vmtest::GroupBuilder(db()).caption(QStringLiteral("别的组")).insert();
    // As openings of the groups stored them.
    for (const auto& [id, count] : {std::pair{parent, 10}, std::pair{child, 4}, std::pair{other, 7}})
      db().execute(QStringLiteral("UPDATE CLASS SET RCount = ? WHERE ID = ?"), {count, id});
    QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("隶属分组")}};
    // Even rows name the existing 子组. Odd rows name a path under 新组, which exists only after an
    // automatic run, with the counts of those rows.
    for (int i = 0; i < n; ++i)
      rows.append({QStringLiteral("客户%1").arg(i), i % 2 == 0 ? QStringLiteral("子组") : QStringLiteral("新组/下级")});
    ImportPlan plan;
    plan.table = sheet(rows);
    plan.mapping = mapped(plan.table);
    for (int i = 1; i <= n; ++i) plan.newRows << i;
    plan.group = c.automatic ? ImportGroupTarget::automatic() : ImportGroupTarget::group(child);
    ImportRun run(db(), session, std::move(plan));
    // The stop is checked before each step, so stopAfter = 1 runs exactly one step; otherwise the
    // loop steps until step() returns false.
    for (int steps = 0; !(c.stopAfter && steps == c.stopAfter) && run.step(); ++steps) {
    }
    ASSERT_FALSE(run.failed()) << run.errorString().toStdString();
    // -1 when no group has the caption, which the cases use to require that 新组 was not made.
    const auto storedCount = [this](const QString& caption) {
      const QVariant v = QueryScalar(db(), QStringLiteral("SELECT RCount FROM CLASS WHERE Caption = ?"), {caption});
      return v.isValid() ? v.toInt() : -1;
    };
    EXPECT_EQ(storedCount(QStringLiteral("子组")), c.child);
    EXPECT_EQ(storedCount(QStringLiteral("上级组")), c.parent);
    EXPECT_EQ(storedCount(QStringLiteral("别的组")), c.other);
    EXPECT_EQ(storedCount(QStringLiteral("新组")), c.made);
  }
}

// Duplicates written one after another, each seeing what the rows before it
// wrote: a row erasing the e-mail address or telephone a later row would be
// found by, rows renaming records later rows then find by name, rows
// found by each rule, hidden and foreign records, empty cells, a name
// stored twice. The results are those of looking each row up on its own.
TEST_P(ImportRunTest, DuplicatesSeeTheRowsWrittenBeforeThem) {
  const QStringList header = {QStringLiteral("姓名"),     QStringLiteral("办公电话"), QStringLiteral("手机"),
                              QStringLiteral("电子邮件"), QStringLiteral("单位名称"), QStringLiteral("单位地址"),
                              QStringLiteral("QQ")};
  // Column names in the order of header, so fileRows[r][f] and a record's values[f] both refer to
  // fields[f].
  const QStringList fields = {QStringLiteral("ClientName"), QStringLiteral("COTel"),  QStringLiteral("MobileTel"),
                              QStringLiteral("Email"),      QStringLiteral("COName"), QStringLiteral("COAddress"),
                              QStringLiteral("QQ")};
  const QList<QStringList> fileRows = {
      {QStringLiteral("ALICE"), {}, {}, {}, {}, {}, QStringLiteral("n1")},                   // 1 name, other case
      {QStringLiteral("甲"), QStringLiteral("1111"), {}, {}, {}, {}, QStringLiteral("n2")},  // 2 inside a telephone
      {QStringLiteral("乙"), {}, QStringLiteral("999,13900002222"), {}, {}, {}, QStringLiteral("n3")},  // 3 a piece
      {QStringLiteral("丙"), {}, {}, QStringLiteral("C@X.COM"), {}, {}, QStringLiteral("n4")},          // 4 e-mail
      {QStringLiteral("丁"), {}, {}, {}, QStringLiteral("cobalt"), {}, QStringLiteral("n5")},           // 5 company
      {QStringLiteral("戊"), {}, {}, {}, {}, QStringLiteral("长江路2号"), QStringLiteral("n6")},        // 6 address
      {QStringLiteral("Eve"), {}, {}, QStringLiteral("e@x.com"), {}, {}, QStringLiteral("n7")},   // 7 above my level
      {QStringLiteral("己"), {}, QStringLiteral("6666"), {}, {}, {}, QStringLiteral("n8")},       // 8 inside a fax
      {QStringLiteral("Frank"), {}, {}, {}, {}, {}, {}},                                          // 9 empty cells
      {QStringLiteral("Grace"), {}, {}, {}, {}, {}, QStringLiteral("n10")},                       // 10 not my owner
      {QStringLiteral("新人"), {}, {}, {}, {}, {}, QStringLiteral("n11")},                        // 11 new
      {QStringLiteral("Zed"), {}, {}, QStringLiteral("a@x.com"), {}, {}, QStringLiteral("n12")},  // 12 e-mail of 1
      {QStringLiteral("丙"), {}, {}, {}, {}, {}, QStringLiteral("n13")},                          // 13 name row 4 gave
      {QStringLiteral("Twin"), {}, {}, {}, {}, {}, QStringLiteral("n14")},                        // 14 stored twice
      {QStringLiteral("Ivy"), {}, {}, {}, {}, QStringLiteral("黄河路3号"), QStringLiteral("n15")},  // 15 renames
      {QStringLiteral("Ivy"), {}, {}, {}, {}, {}, QStringLiteral("n16")},                           // 16 the new name
  };
  using Values = QStringList;  // the stored values of `fields`
  // Ten stored records. Owners and level are set in the loop: K6 belongs to a colleague, K7 to a
  // stranger, and K5 is at range 9. K4 also gets a fax that no column maps, so the fax survives
  // when its mapped fields are cleared.
  const QList<QPair<QString, Values>> start = {
      {QStringLiteral("K1"),
       {QStringLiteral("Alice"),
        QStringLiteral("0571-1111"),
        {},
        QStringLiteral("a@x.com"),
        QStringLiteral("Acme"),
        QStringLiteral("中山路1号"),
        QStringLiteral("q1")}},
      {QStringLiteral("K2"),
       {QStringLiteral("Bob"), {}, QStringLiteral("13900002222"), {}, {}, {}, QStringLiteral("q2")}},
      {QStringLiteral("K3"),
       {QStringLiteral("Carol"), {}, {}, QStringLiteral("c@x.com"), QStringLiteral("Cobalt"), {}, {}}},
      {QStringLiteral("K4"), {QStringLiteral("Dan"), {}, {}, {}, {}, QStringLiteral("长江路2号"), {}}},
      {QStringLiteral("K5"), {QStringLiteral("Eve"), {}, {}, QStringLiteral("e@x.com"), {}, {}, {}}},
      {QStringLiteral("K6"), {QStringLiteral("Frank"), {}, {}, {}, QStringLiteral("Fox"), {}, {}}},
      {QStringLiteral("K7"), {QStringLiteral("Grace"), {}, {}, {}, {}, {}, {}}},
      {QStringLiteral("K8"), {QStringLiteral("Twin"), {}, {}, {}, {}, {}, {}}},
      {QStringLiteral("K9"), {QStringLiteral("Twin"), {}, {}, {}, {}, {}, {}}},
      {QStringLiteral("K10"), {QStringLiteral("Hank"), {}, {}, {}, {}, QStringLiteral("黄河路3号"), {}}},
  };
  struct Case {
    const char* what;
    ImportFileKind kind;
    DuplicateMode mode;
    QList<int> duplicateRows;
    int updated;
    QMap<QString, Values> changed;  // records whose values differ from the start
  };
  // Rows 11 and 14 are left out: row 11 is the new row, and row 14's name is stored twice (K8 and
  // K9).
  const QList<int> sheetRows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16};  // Twin: either record would do
  // All seven fields empty. After an update a record holds exactly the cells of the last row that
  // wrote it, so named() sets the name and QQ and leaves the rest blank.
  const Values blank = {{}, {}, {}, {}, {}, {}, {}};
  const auto named = [&blank](const QString& name, const QString& qq) {
    Values v = blank;
    v[0] = name;
    v[6] = qq;
    return v;
  };
  // Row 3 found K2 by the second piece of its mobile list, and the update stored the whole cell.
  Values k2Update = named(QStringLiteral("乙"), QStringLiteral("n3"));
  k2Update[2] = QStringLiteral("999,13900002222");
  // K4 is written twice in update mode. Row 6 finds it by address and clears everything else; row
  // 8 finds it by the fax no update touches and leaves the address empty.
  Values k4Update = named(QStringLiteral("己"), QStringLiteral("n8"));
  k4Update[2] = QStringLiteral("6666");
  // Update: row 1 renames K1 and clears its telephone and e-mail, so rows 2 and 12 find nothing.
  // Row 4 renames K3 to 丙 and clears its company, so row 5 finds nothing, but row 13 finds K3 by
  // the new name. Row 9's empty cells clear K6's company, and rows 15 and 16 both reach K10. That
  // makes nine writes; rows 2, 5, 7, 10 and 12 write nothing.
  const Case cases[] = {
      {"spreadsheet, every rule, update",
       ImportFileKind::Spreadsheet,
       DuplicateMode::Update,
       sheetRows,
       9,
       {{QStringLiteral("K1"), named(QStringLiteral("ALICE"), QStringLiteral("n1"))},
        {QStringLiteral("K2"), k2Update},
        {QStringLiteral("K3"), named(QStringLiteral("丙"), QStringLiteral("n13"))},
        {QStringLiteral("K4"), k4Update},
        {QStringLiteral("K6"), named(QStringLiteral("Frank"), {})},
        {QStringLiteral("K10"), named(QStringLiteral("Ivy"), QStringLiteral("n16"))}}},
      {"spreadsheet, every rule, append",
       ImportFileKind::Spreadsheet,
       DuplicateMode::Append,
       sheetRows,
       10,
       {{QStringLiteral("K1"),
         {QStringLiteral("Alice,ALICE,甲,Zed"),
          QStringLiteral("0571-1111"),
          {},
          QStringLiteral("a@x.com"),
          QStringLiteral("Acme"),
          QStringLiteral("中山路1号"),
          QStringLiteral("q1,n1,n2,n12")}},
        {QStringLiteral("K2"),
         {QStringLiteral("Bob,乙"), {}, QStringLiteral("13900002222,999"), {}, {}, {}, QStringLiteral("q2,n3")}},
        {QStringLiteral("K3"),
         {QStringLiteral("Carol,丙,丁"),
          {},
          {},
          QStringLiteral("c@x.com,C@X.COM"),
          QStringLiteral("Cobalt,cobalt"),
          {},
          QStringLiteral("n4,n5")}},
        {QStringLiteral("K4"),
         {QStringLiteral("Dan,戊,己"),
          {},
          QStringLiteral("6666"),
          {},
          {},
          QStringLiteral("长江路2号"),
          QStringLiteral("n6,n8")}},
        {QStringLiteral("K10"),
         {QStringLiteral("Hank,Ivy"), {}, {}, {}, {}, QStringLiteral("黄河路3号"), QStringLiteral("n15")}}}},
      {"text file, by name, update",
       ImportFileKind::CommaText,
       DuplicateMode::Update,
       sheetRows + QList<int>{14},
       2,
       {{QStringLiteral("K1"), named(QStringLiteral("ALICE"), QStringLiteral("n1"))},
        {QStringLiteral("K6"), named(QStringLiteral("Frank"), {})}}},
  };
  // In append mode nothing is erased, so earlier matches stay findable: K1 takes rows 1, 2 and 12,
  // K2 row 3, K3 rows 4 and 5, K4 rows 6 and 8, K10 row 15. Names are joined, so rows 13 and 16 no
  // longer match a whole stored name. A cell differing only in case is appended; one already
  // inside the stored text, like 1111 in 0571-1111, is not. Row 9 counts as written with nothing
  // to add, making ten.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    for (const auto& [key, values] : start) {
      vmtest::CustomerBuilder b(db());
      // Owners decide visibility: K6 is admitted by the filter through kColleague, and K7 is
      // outside it.
      b.id(key).owner(key == QStringLiteral("K6") ? kColleague : key == QStringLiteral("K7") ? kStranger : kMe);
      if (key == QStringLiteral("K5")) b.range(9);
      // The fax is not among the mapped fields, so updates never clear it; row 8's 6666 finds K4
      // there.
      b.field(QStringLiteral("HomeFax"), key == QStringLiteral("K4") ? QStringLiteral("66667777") : QString());
      for (int f = 0; f < fields.size(); ++f)
        if (!values[f].isEmpty()) b.field(fields[f], values[f]);
      b.insert();
    }
    ImportPlan plan;
    plan.table = sheet(QList<QStringList>{header} + fileRows, c.kind);
    plan.mapping = mapped(plan.table);
    // Row 11 is the only new row. A row that is in neither list, such as row 14 in the spreadsheet
    // cases, is not written at all.
    plan.newRows = {11};
    // For the text file only names count: ALICE reaches K1 and Frank reaches K6. Twin's two
    // records, hidden Eve and foreign Grace are not updated, and no row renames a record to 丙 or
    // Ivy first, so two records are updated.
    for (int row : c.duplicateRows) plan.duplicates << ImportRecord{row, fileRows[row - 1][0]};
    // Every rule is ticked; the text-file case shows that they do not apply there.
    for (bool& on : plan.rules.on) on = true;
    plan.mode = c.mode;
    plan.mayUpdate = true;
    int added = 0, updated = 0;
    EXPECT_EQ(runAll(plan, &added, &updated), QString());
    EXPECT_EQ(added, 1);
    EXPECT_EQ(updated, c.updated);
    EXPECT_EQ(count(QStringLiteral("ClientName = ?"), {QStringLiteral("新人")}), 1);
    EXPECT_EQ(count(), start.size() + 1);
    for (const auto& [key, values] : start) {
      // Records absent from changed must still hold their starting values in all seven fields.
      const Values expected = c.changed.value(key, values);
      for (int f = 0; f < fields.size(); ++f)
        EXPECT_EQ(stored(key, fields[f]), expected[f]) << key.toStdString() << " " << fields[f].toStdString();
    }
  }
}

// A duplicate's update the database refuses ends the run like a refused new
// row: the rows before it stay, the message names its row of the file.
TEST_P(ImportRunTest, RefusedUpdateNamesItsRowAndKeepsTheRowsBefore) {
  // Forty stored records, each the duplicate of its row. Row 30 sets its QQ to old40, which record
  // 40 still holds, so the index refuses that update.
  db().execute(QStringLiteral("CREATE UNIQUE INDEX IX_TEST_UNIQUE_QQ ON CLIENTINFO (QQ)"));
  QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("QQ")}};
  ImportPlan plan;
  constexpr int kRows = 40;
  constexpr int kRefused = 30;  // takes the number another record keeps
  QStringList keys;
  for (int i = 1; i <= kRows; ++i) {
    keys << vmtest::CustomerBuilder(db())
                .name(QStringLiteral("客户%1").arg(i))
                .owner(kMe)
                .field(QStringLiteral("QQ"), QStringLiteral("old%1").arg(i))
                .insert();
    rows.append({QStringLiteral("客户%1").arg(i),
                 i == kRefused ? QStringLiteral("old%1").arg(kRows) : QStringLiteral("new%1").arg(i)});
    plan.duplicates << ImportRecord{i, rows.last()[0]};
  }
  plan.table = sheet(rows);
  plan.mapping = mapped(plan.table);
  plan.mayUpdate = true;
  ImportRun run(db(), session, plan);
  while (run.step()) {
  }
  EXPECT_TRUE(run.failed());
  // Rows 1 to 29 were written before the refusal.
  EXPECT_EQ(run.updated(), kRefused - 1);
  EXPECT_TRUE(run.errorString().startsWith(QStringLiteral("第%1行: ").arg(kRefused + 1)))
      << run.errorString().toStdString();
  // keys is zero-based: keys[28] is record 29 (written), keys[29] is record 30 (refused, still
  // old30), and keys[30] is record 31 (after the stop, untouched).
  EXPECT_EQ(stored(keys[kRefused - 2], QStringLiteral("QQ")), QStringLiteral("new%1").arg(kRefused - 1));
  EXPECT_EQ(stored(keys[kRefused - 1], QStringLiteral("QQ")), QStringLiteral("old%1").arg(kRefused));
  EXPECT_EQ(stored(keys[kRefused], QStringLiteral("QQ")), QStringLiteral("old%1").arg(kRefused + 1));
  EXPECT_EQ(count(QStringLiteral("QQ LIKE 'new%'")), kRefused - 1);
}

// A cell longer than its field's column takes is refused before it is
// written, alike on every engine (they would otherwise store it whole, or a
// server with sized columns refuse it): the run ends at that row with a
// message naming the row and the field, the rows before stay, and nothing
// longer than the column is stored. Characters are counted, not bytes; an
// append that would outgrow the column is refused too.
TEST_P(ImportRunTest, CellLongerThanItsColumnLeavesItsRowOutAndTheRunGoesOn) {
  // The test assumes QQ is declared 50 characters long; every other value in it is sized against
  // that.
  ASSERT_EQ(DeclaredTextLength(QStringLiteral("CLIENTINFO"), QStringLiteral("QQ")), 50);
  const QString fits = QString(50, QChar(0x53F7));  // 50 Chinese characters: 150 bytes stored
  // One character over the limit.
  const QString tooLong = QString(51, QLatin1Char('9'));
  struct Case {
    const char* name;
    bool duplicates;
    DuplicateMode mode;
    QString storedQQ;  // of the third stored record
    // Row 3's cell: 51 digits for a new record or an update; 20 characters for the append, which
    // with the stored 30 and a comma makes 51.
    QString thirdCell;
  };
  const Case cases[] = {
      {"new records", false, DuplicateMode::Update, QString(), tooLong},
      {"updated duplicates", true, DuplicateMode::Update, QStringLiteral("old"), tooLong},
      {"appended duplicates", true, DuplicateMode::Append, QString(30, QLatin1Char('A')),
       QString(20, QLatin1Char('B'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("QQ")}};
    ImportPlan plan;
    QStringList keys;
    // Five rows. In the duplicate cases each row has a stored record of the same name, and only
    // record 3 holds a QQ, the case's storedQQ.
    for (int i = 1; i <= 5; ++i) {
      const QString name = QStringLiteral("客户%1").arg(i);
      if (c.duplicates) {
        keys << vmtest::CustomerBuilder(db())
                    .name(name)
                    .owner(kMe)
                    .field(QStringLiteral("QQ"), i == 3 ? c.storedQQ : QString())
                    .insert();
      }
      // Row 2 carries the 50-character value, row 3 the case's cell, and the rest q1, q4 and q5.
      rows.append({name, i == 2 ? fits : i == 3 ? c.thirdCell : QStringLiteral("q%1").arg(i)});
      if (c.duplicates)
        plan.duplicates << ImportRecord{i, name};
      else
        plan.newRows << i;
    }
    plan.table = sheet(rows);
    plan.mapping = mapped(plan.table);
    plan.mode = c.mode;
    plan.mayUpdate = true;
    int added = 0, updated = 0;
    QList<ImportRefusal> refused;
    EXPECT_EQ(runAll(plan, &added, &updated, &refused), QString()) << "the run goes on";
    // Appended: 30 stored, a comma and 20 from the file.
    EXPECT_EQ(refused, (QList<ImportRefusal>{{3, caption("QQ"), QStringLiteral("最多 50 个字符，这里有 51 个字符")}}));
    // Four of the five rows are written: the refusal of row 3 neither stops the run nor counts as
    // added or updated.
    EXPECT_EQ(added + updated, 4) << "every other row is written";
    EXPECT_EQ(count(QStringLiteral("QQ = ?"), {fits}), 1) << "50 characters fit, whatever their bytes";
    // LENGTH on a text column counts characters, so the 50 wide characters pass while nothing over
    // 50 is found.
    EXPECT_EQ(count(QStringLiteral("LENGTH(QQ) > 50")), 0) << "nothing longer than the column is stored";
    EXPECT_EQ(count(QStringLiteral("QQ IN ('q4', 'q5')")), 2) << "the rows after are written";
    if (c.duplicates) EXPECT_EQ(stored(keys[2], QStringLiteral("QQ")), c.storedQQ);
    // A refused new row leaves no record behind.
    if (!c.duplicates) EXPECT_EQ(count(QStringLiteral("ClientName = ?"), {QStringLiteral("客户3")}), 0);
  }
  // A text stored longer before is no new text: appending what it holds
  // already leaves it, and the row is written.
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
  // 60 characters, stored by the builder beyond the 50 the run would accept.
  const QString legacy = QString(60, QLatin1Char('A'));
  const QString key = vmtest::CustomerBuilder(db())
                          .name(QStringLiteral("客户"))
                          .owner(kMe)
                          .field(QStringLiteral("QQ"), legacy)
                          .insert();
  ImportPlan plan;
  // AAA is already inside the stored text, so appending it changes nothing and no length check
  // refuses the row; the MSN cell shows that the row was written.
  plan.table = sheet({{QStringLiteral("姓名"), QStringLiteral("QQ"), QStringLiteral("MSN")},
                      {QStringLiteral("客户"), QStringLiteral("AAA"), QStringLiteral("m")}});
  plan.mapping = mapped(plan.table);
  plan.duplicates << ImportRecord{1, QStringLiteral("客户")};
  plan.mode = DuplicateMode::Append;
  plan.mayUpdate = true;
  int updated = 0;
  EXPECT_EQ(runAll(plan, nullptr, &updated), QString());
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(stored(key, QStringLiteral("QQ")), legacy);
  EXPECT_EQ(stored(key, QStringLiteral("MSN")), QStringLiteral("m"));
}

// The duplicates of a run are looked up together, not one statement per
// row: the statements that read the user's records are counted by a tick
// in the user's filter, which each such statement runs once.
TEST_P(ImportRunTest, DuplicatesAreLookedUpTogether) {
  // Counts the statements that evaluate the user filter while 600 duplicates are updated. On
  // SQLite a function registered on the connection increments ticks; on the other engine the
  // filter calls nextval on a sequence, and the count is read back from it.
  const bool lite = db().engine() == DbEngine::SQLite;
  int ticks = 0;
  if (lite) {
    // QSqlDriver::handle() wraps the native sqlite3 pointer in a QVariant, and constData gives the
    // address of that pointer.
    const QVariant h = db().handle().driver()->handle();
    sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
    // A zero-argument function whose user data is &ticks. Each call adds one and returns 1, so the
    // filter condition stays true.
    ASSERT_EQ(sqlite3_create_function(
                  handle, "vmt_tick", 0, SQLITE_UTF8, &ticks,
                  [](sqlite3_context* context, int, sqlite3_value**) {
                    ++*static_cast<int*>(sqlite3_user_data(context));
                    sqlite3_result_int(context, 1);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
  } else {
    db().execute(QStringLiteral("CREATE SEQUENCE vmt_ticks"));
  }
  const auto counted = [&] {
    if (lite) return ticks;
    Query q(db());
    q.open(QStringLiteral("SELECT last_value, is_called FROM vmt_ticks"));
    // is_called is false for a sequence that was never advanced, whose last_value would otherwise
    // read as 1; that case counts as 0.
    return q.next() && q.value(1).toBool() ? q.value(0).toInt() : 0;
  };
  // The tick is an uncorrelated scalar subquery ANDed into the filter. It is evaluated once per
  // statement, so the count is the number of statements that read through the filter, not the
  // number of rows.
  session.UserFilter = QStringLiteral(" (UserID = '%1') AND ((SELECT %2) > 0) ")
                           .arg(kMe, lite ? QStringLiteral("vmt_tick()") : QStringLiteral("nextval('vmt_ticks')"));
  // 600 rows, each the duplicate by name of a stored record.
  constexpr int kRows = 600;
  QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("QQ")}};
  ImportPlan plan;
  for (int i = 1; i <= kRows; ++i) {
    vmtest::CustomerBuilder(db()).name(QStringLiteral("客户%1").arg(i)).owner(kMe).insert();
    rows.append({QStringLiteral("客户%1").arg(i), QString::number(i)});
    plan.duplicates << ImportRecord{i, rows.last()[0]};
  }
  plan.table = sheet(rows);
  plan.mapping = mapped(plan.table);
  plan.mayUpdate = true;
  // Taken before the run, so ticks caused by setting up are left out.
  const int before = counted();
  int updated = 0;
  EXPECT_EQ(runAll(plan, nullptr, &updated), QString());
  EXPECT_EQ(updated, kRows);
  // Each QQ was set from its row's number and never to the name.
  EXPECT_EQ(count(QStringLiteral("QQ = ClientName")), 0);
  EXPECT_EQ(count(QStringLiteral("QQ IS NOT NULL AND QQ <> ''")), kRows);
  EXPECT_GT(counted(), before) << "the filter is counted";
  // At most 12 statements for 600 rows, so each reading statement serves 50 rows or more on
  // average.
  EXPECT_LE(counted() - before, kRows / 50) << "statements that read the user's records";
}

// The phone rules find a row's stored records as the engine's LIKE does
// (a piece anywhere inside one number, letters in either case, % and _
// taken literally, never across two fields, only visible records), but
// the engine compares only the records whose numbers hold a piece: on
// SQLite every LIKE it evaluates is counted.
TEST_P(ImportRunTest, PhoneRulesFindWhatTheEnginesLikeFindsComparingFewRecords) {
  // On SQLite the three-argument like, which LIKE … ESCAPE calls, is replaced by a counting
  // version that delegates to sqlite3_strlike with the same escape. Results stay the engine's own
  // while each evaluation is counted; two-argument LIKE is untouched.
  const bool lite = db().engine() == DbEngine::SQLite;
  int likes = 0;
  if (lite) {
    const QVariant h = db().handle().driver()->handle();
    sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
    ASSERT_EQ(sqlite3_create_function(
                  handle, "like", 3, SQLITE_UTF8, &likes,
                  [](sqlite3_context* context, int, sqlite3_value** v) {
                    ++*static_cast<int*>(sqlite3_user_data(context));
                    // SQLite calls like(pattern, text, escape) for text LIKE pattern ESCAPE
                    // escape, so argument 0 is the pattern.
                    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
                    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v[1]));
                    const auto* escape = reinterpret_cast<const char*>(sqlite3_value_text(v[2]));
                    // NULL in gives NULL out, as SQL's LIKE does.
                    if (!pattern || !text) return sqlite3_result_null(context);
                    sqlite3_result_int(context, sqlite3_strlike(pattern, text, escape ? escape[0] : 0) == 0);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
  }
  struct Stored {
    const char* field;
    const char* value;
    int range = 0;
  };
  // One record per stored number, each in one phone field. Every record also gets HomeFax 5678
  // unless the number is itself its fax, so a piece can be tried across HomeTel 1234 and HomeFax
  // 5678.
  const Stored stored[] = {
      {"COTel", "0571-88886666,0571-22223333"},
      {"HomeFax", "EXT99"},
      {"MobileTel", "139_000"},
      {"MobileTel", "139x000"},
      {"COTel", "50%"},
      {"COTel", "500"},
      {"HomeTel", "1234"},
      {"MoveTel", "Ärger-1"},
      {"COFax", "777", 9},  // above the user's level
      {"MobileTel2", "020-5550001"},
  };
  QStringList keys;
  for (const Stored& r : stored)
    keys << vmtest::CustomerBuilder(db())
                .name(QStringLiteral("存%1").arg(keys.size()))
                .owner(kMe)
                .range(r.range)
                .field(QString::fromLatin1(r.field), QString::fromUtf8(r.value))
                .field(QStringLiteral("HomeFax"),
                       std::strcmp(r.field, "HomeFax") == 0 ? QString::fromUtf8(r.value) : QStringLiteral("5678"))
                .insert();
  // 200 records whose numbers hold none of the pieces. A lookup that compared every record would
  // evaluate LIKE far more often than the bound below allows.
  for (int i = 0; i < 200; ++i)  // numbers no piece is in
    vmtest::CustomerBuilder(db())
        .name(QStringLiteral("其他%1").arg(i))
        .owner(kMe)
        .field(QStringLiteral("COTel"), QStringLiteral("0311-%1").arg(600000 + i))
        .field(QStringLiteral("MobileTel"), QStringLiteral("186%1").arg(10000000 + i))
        .insert();
  // Office phone and mobile columns; each row's pieces.
  const QList<QStringList> rows = {
      {QStringLiteral("姓名"), QStringLiteral("办公电话"), QStringLiteral("手机")},
      {QStringLiteral("甲"), QStringLiteral("22223333"), QString()},       // inside a list
      {QStringLiteral("乙"), QStringLiteral("ext99"), QString()},          // another case
      {QStringLiteral("丙"), QString(), QStringLiteral("9_0")},            // _ literally
      {QStringLiteral("丁"), QStringLiteral("0%"), QString()},             // % literally
      {QStringLiteral("戊"), QStringLiteral("3456"), QString()},           // 1234 | 5678: across fields
      {QStringLiteral("己"), QStringLiteral("777"), QStringLiteral("x")},  // hidden; x in 139x000
      {QStringLiteral("庚"), QStringLiteral("ärger"), QString()},          // the engine decides
      {QStringLiteral("辛"), QStringLiteral(",555-0,,020-5"), QString()},  // several pieces
      {QStringLiteral("壬"), QStringLiteral("999999999"), QString()},      // nothing
  };
  ImportTable table = sheet(rows);
  ImportMapping mapping = mapped(table);
  DuplicateRules rules;
  for (bool& on : rules.on) on = false;
  rules.on[RuleTel] = rules.on[RuleMobile] = true;
  QList<ImportRecord> records;
  for (int r = 1; r < rows.size(); ++r) records << ImportRecord{r, rows[r][0]};

  // The lookup runs inside a transaction, as in a run. likes is reset after the lookup is
  // constructed, so only the LIKE evaluations of lookUp are counted.
  Transaction tx(db());
  DuplicateLookup lookup(db(), session, table, mapping, rules, false);
  likes = 0;
  lookup.lookUp(records, 0, static_cast<int>(records.size()));
  const int likesOfLookup = likes;
  const auto found = [&](int index) {
    QStringList list;
    for (int record : lookup.found(index)) list << lookup.storedKey(record);
    list.sort();
    return list;
  };
  // What the engine's own LIKE finds for each row among the visible records.
  for (int i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(rows[i + 1][0].toStdString());
    QStringList expected;
    for (const QString& cell : {rows[i + 1][1], rows[i + 1][2]}) {
      for (QString piece : cell.split(QLatin1Char(','))) {
        if (piece.isEmpty()) continue;
        // ! is escaped first, so the ! characters added before % and _ are not doubled again; %
        // and _ then match only themselves.
        piece.replace(QLatin1String("!"), QLatin1String("!!"))
            .replace(QLatin1String("%"), QLatin1String("!%"))
            .replace(QLatin1String("_"), QLatin1String("!_"));
        QStringList terms;
        for (const char* c : {"COTel", "COFax", "MobileTel", "MobileTel2", "MoveTel", "HomeTel", "HomeFax"})
          terms << QStringLiteral("(%1 LIKE ? ESCAPE '!')").arg(QLatin1String(c));
        Query q(db());
        // Visibility here is RangeEdit < 5 alone; every stored record is kMe's, so the owner part
        // of the filter changes nothing.
        q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE RangeEdit < 5 AND (%1)")
                   .arg(terms.join(QStringLiteral(" OR "))),
               QVariantList(7, QLatin1Char('%') + piece + QLatin1Char('%')));
        while (q.next())
          if (!expected.contains(q.value(0).toString())) expected << q.value(0).toString();
      }
    }
    expected.sort();
    EXPECT_EQ(found(i).join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
  }
  // Beyond agreeing with the engine: the list piece finds K0, case-insensitive matching finds
  // EXT99, a literal _ finds 139_000 but not 139x000, and a literal % finds 50% but not 500.
  EXPECT_EQ(found(0), QStringList{keys[0]});
  EXPECT_EQ(found(1), QStringList{keys[1]});
  EXPECT_EQ(found(2), QStringList{keys[2]});
  EXPECT_EQ(found(3), QStringList{keys[4]});
  // 3456 occurs only where 1234 is followed by 5678, and those lie in two fields.
  EXPECT_TRUE(found(4).isEmpty()) << "a piece is not sought across two fields";
  // x is found in EXT99 and in 139x000 regardless of case. 777 lies in a record above the level,
  // and how ärger compares with Ärger is left to the engine's check above.
  QStringList xs = {keys[1], keys[3]};  // EXT99, 139x000; the hidden 777 is not found
  xs.sort();
  EXPECT_EQ(found(5), xs);
  // Both pieces of row 辛, 555-0 and 020-5, lie in 020-5550001, and its empty pieces are skipped.
  EXPECT_EQ(found(7), QStringList{keys[9]});
  EXPECT_TRUE(found(8).isEmpty());
  // One LIKE per field over the 210 records would be 1470 for a single piece. Staying under 300
  // shows the engine compares only the records whose numbers come near a piece.
  if (lite) EXPECT_LT(likesOfLookup, 300) << "LIKE evaluated for the records near a piece only";
}

// Cases for PostgreSQL alone: one writer at a time: nothing to wait for in a step.
class ImportRunPostgresTest : public ImportRunTest {};
// TEST_P cases of this fixture run on PostgreSQL only.
VM_INSTANTIATE_ENGINE_TEST_ON(ImportRunPostgresTest, vm::DbEngine::PostgreSQL);

// Another workstation holding a duplicate's record: the run waits for it
// and appends to the value it committed, not to the one read before.
TEST_P(ImportRunPostgresTest, DuplicateIsReadAgainOnceTheOtherWriterCommits) {
  // Another connection changes this record without committing, which holds its row. The run has to
  // wait for it and then append to the committed value, not to the one stored before.
  const QString a = vmtest::CustomerBuilder(db())
                        .name(QStringLiteral("Alice"))
                        .owner(kMe)
                        .field(QStringLiteral("Remark"), QStringLiteral("旧"))
                        .insert();
  const ImportTable t =
      sheet({{QStringLiteral("姓名"), QStringLiteral("个人备注")}, {QStringLiteral("Alice"), QStringLiteral("新")}});
  ImportPlan plan;
  plan.table = t;
  plan.mapping = mapped(t);
  plan.duplicates = {{1, QStringLiteral("Alice")}};
  plan.mode = DuplicateMode::Append;
  plan.mayUpdate = true;

  // Set once the other connection holds its update, or has given up, so the run starts only then.
  std::promise<void> holding;
  const ConnectionSettings settings = db().settings();
  // The other thread polls seen() and commits once it turns true.
  vmtest::LockWaitWatch waits(settings);
  std::thread other([&] {
    // Its own connection, made in its own thread.
    std::unique_ptr<Database> conn = Database::open(settings);
    if (!conn) {
      // Released even without a connection, so the main thread does not wait for ever; the checks
      // below then fail instead.
      holding.set_value();
      return;
    }
    Transaction tx(*conn);
    // Left uncommitted, so the row stays held when the import's update reaches it.
    conn->execute(QStringLiteral("UPDATE CLIENTINFO SET Remark = ? WHERE ClientID = ?"), {QStringLiteral("他"), a});
    holding.set_value();
    // Committed once the import waits for it (or, failing that, at the
    // bound: the import then never waited, which the checks below show).
    (void)vmtest::PollForState([&] { return waits.seen(); });
    tx.commit();
  });
  holding.get_future().wait();
  int updated = 0;
  // The run's update waits here until the other thread commits.
  const QString error = runAll(plan, nullptr, &updated);
  other.join();
  EXPECT_EQ(error, QString());
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(stored(a, QStringLiteral("Remark")), QStringLiteral("他,新")) << "the other writer's value is kept";
}

// A sheet of 500 rows with a few that cannot be stored as they stand: each
// of those is left out and named with its field and reason, every other
// row is stored as it is, and nothing is changed on the way.
TEST_P(ImportRunTest, RowsThatCannotBeStoredAsTheyAreAreListedAndTheRunGoesOn) {
  // One character over the 50 the mobile column takes, as the refusal message states.
  const QString longMobile = QString(51, QLatin1Char('1'));
  // rows[0] is the header, so rows[k] is data row k and the refusals below use the same numbers.
  QList<QStringList> rows = {{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("生日"),
                              QStringLiteral("纪念日"), QStringLiteral("颜色标志")}};
  // Every row gets a valid birthday, with days 1 to 28, and empty anniversary and colour cells, so
  // only the altered rows can be refused.
  for (int i = 1; i <= 500; ++i)
    rows.append({QStringLiteral("客户%1").arg(i), QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                 QStringLiteral("1985-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')), QString(), QString()});
  rows[17][1] = longMobile;                     // too long for its column
  rows[100][2] = QStringLiteral("1985-13-45");  // no such month
  rows[200][2] = QStringLiteral("去年");        // no date at all
  rows[300][0] = QString();                     // no name
  rows[405][1] = longMobile;                    // where the old run stopped
  rows[450][3] = QStringLiteral("2023-02-29");  // no such day
  rows[460][4] = QStringLiteral("red");         // no number
  rows[470][2] = QStringLiteral("1985/3/4");    // a short form of a date is one
  const ImportTable t = sheet(rows);
  ImportPlan plan;
  plan.table = t;
  plan.mapping = mapped(t);
  DuplicateResult checked;
  // The check reports the nameless row 300 apart from new and duplicate rows. The plan passes it
  // on as unnamedRows, so the run can list it.
  ASSERT_TRUE(CheckDuplicates(db(), session, t, plan.mapping, DuplicateRules(), &checked));
  EXPECT_EQ(checked.unnamed, QList<int>{300});
  for (const ImportRecord& r : checked.newRecords) plan.newRows << r.row;
  plan.unnamedRows = checked.unnamed;
  int added = 0;
  QList<ImportRefusal> refused;
  EXPECT_EQ(runAll(plan, &added, nullptr, &refused), QString());
  const QString tooLong = QStringLiteral("最多 50 个字符，这里有 51 个字符");
  // Refusals in row order, each with the field's display name and reason. The run goes on past
  // each one and reports no error.
  const QList<ImportRefusal> expected = {
      {17, caption("MobileTel"), tooLong},
      {100, caption("Birthday"), QStringLiteral("“1985-13-45”不是日期（应为 yyyy-mm-dd）")},
      {200, caption("Birthday"), QStringLiteral("“去年”不是日期（应为 yyyy-mm-dd）")},
      {300, caption("ClientName"), kNoNameMessage},
      {405, caption("MobileTel"), tooLong},
      {450, caption("ComDay"), QStringLiteral("“2023-02-29”不是日期（应为 yyyy-mm-dd）")},
      {460, caption("TextColor"), QStringLiteral("“red”不是整数")},
  };
  EXPECT_EQ(refused, expected);
  // 500 rows less the seven refused. The short date form of row 470 is accepted, so it is not
  // among them.
  EXPECT_EQ(added, 493);
  EXPECT_EQ(count(), 493);
  for (int row : {17, 100, 200, 405, 450, 460})
    EXPECT_EQ(count(QStringLiteral("ClientName = ?"), {QStringLiteral("客户%1").arg(row)}), 0) << row;
  // What was stored is what the file holds.
  EXPECT_EQ(count(QStringLiteral("ClientName = ? AND MobileTel = ?"),
                  {QStringLiteral("客户499"), QStringLiteral("13900000499")}),
            1);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Birthday FROM CLIENTINFO WHERE ClientName = ?"),
                        {QStringLiteral("客户470")})
                .toDate(),
            QDate(1985, 3, 4));
  // Every row had a valid or refused birthday, so a NULL would mean a date was dropped without a
  // refusal.
  EXPECT_EQ(count(QStringLiteral("Birthday IS NULL")), 0) << "no date turned into none";
  EXPECT_EQ(RefusalLine(expected[0]), QStringLiteral("第 18 行  %1：%2").arg(caption("MobileTel"), tooLong));
  // The list as a file: a header and a line per row, every character kept.
  const QString file = QString::fromUtf8(RefusalsFileBytes(expected).mid(3));
  EXPECT_TRUE(RefusalsFileBytes(expected).startsWith("\xEF\xBB\xBF"));
  // A header and seven lines, one per refusal.
  EXPECT_EQ(file.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 8);
  // In the file, rows are numbered as lines too (100 becomes 101), and the fields are separated by
  // commas.
  EXPECT_TRUE(file.contains(QStringLiteral("101,%1,“1985-13-45”不是日期（应为 yyyy-mm-dd）").arg(caption("Birthday"))))
      << file.toStdString();
}

// With a rule ticked, a row the file repeats is a duplicate of its first
// showing: the record is added once, and the repeat writes into it.
TEST_P(ImportRunTest, RowsRepeatedInTheFileAreDuplicatesOfEachOther) {
  // Both kinds of table are built by sheet(), so only the kind differs, not the reading of a file.
  for (const ImportFileKind kind : {ImportFileKind::Spreadsheet, ImportFileKind::CommaText}) {
    SCOPED_TRACE(kind == ImportFileKind::Spreadsheet ? "spreadsheet" : "comma-separated text");
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    // 张三 repeats with the same e-mail and a new mobile, and 王五 shares 李四's mobile 222. The later
    // of two matching rows is the duplicate, and the first stays new.
    const ImportTable t = sheet({{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("电子邮件")},
                                 {QStringLiteral("张三"), QStringLiteral("111"), QStringLiteral("z@x.com")},
                                 {QStringLiteral("李四"), QStringLiteral("222"), QStringLiteral("l@x.com")},
                                 {QStringLiteral("张三"), QStringLiteral("333"), QStringLiteral("z@x.com")},
                                 {QStringLiteral("王五"), QStringLiteral("222"), QStringLiteral("w@x.com")}},
                                kind);
    const ImportMapping m = mapped(t);
    struct Case {
      const char* name;
      QList<DuplicateRule> rules;
      bool checkNone;
      QStringList duplicates;
    } cases[] = {
        {"name", {RuleName}, false, {QStringLiteral("张三")}},
        {"mobile", {RuleMobile}, false, {QStringLiteral("王五")}},
        {"e-mail", {RuleEmail}, false, {QStringLiteral("张三")}},
        {"none ticked", {}, false, {}},
        {"not checked", {RuleName}, true, {}},
    };
    for (const Case& c : cases) {
      DuplicateRules rules;
      rules.checkNone = c.checkNone;
      for (bool& on : rules.on) on = false;
      for (DuplicateRule r : c.rules) rules.on[r] = true;
      DuplicateResult result;
      ASSERT_TRUE(CheckDuplicates(db(), session, t, m, rules, &result));
      EXPECT_EQ(names(result.duplicates), c.duplicates) << c.name;
    }
    // The run: 张三 once, with what its repeat holds.
    DuplicateRules byName;
    DuplicateResult result;
    ASSERT_TRUE(CheckDuplicates(db(), session, t, m, byName, &result));
    ImportPlan plan;
    plan.table = t;
    plan.mapping = m;
    plan.rules = byName;
    plan.mayUpdate = true;
    // Row 3 is planned as a duplicate of a record that exists only once row 1 has been added in
    // the same run.
    for (const ImportRecord& r : result.newRecords) plan.newRows << r.row;
    plan.duplicates = result.duplicates;
    int added = 0, updated = 0;
    EXPECT_EQ(runAll(plan, &added, &updated), QString());
    // Three records added and one update: 张三 is stored once, holding the repeat's mobile 333.
    EXPECT_EQ(added, 3);
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(count(QStringLiteral("ClientName = ?"), {QStringLiteral("张三")}), 1);
    EXPECT_EQ(
        count(QStringLiteral("ClientName = ? AND MobileTel = ?"), {QStringLiteral("张三"), QStringLiteral("333")}), 1);
  }
}

// Comma-separated files as other programs write them arrive as written;
// a cell whose bytes name no character keeps its row out, named before
// the run and among the run's refusals.
TEST_P(ImportRunTest, FilesInEveryEncodingArriveAsWritten) {
  // Characters outside the basic plane, which QString holds as surrogate pairs, plus the euro sign
  // and rarer CJK characters, so each encoding is tested on text that GBK alone cannot carry.
  const QString text = QStringLiteral("姓名,手机,个人备注\r\n张三,13800138000,𠀀𪚥𠮷 € 价\r\n李四,139,䶮\r\n");
  // Writes a byte order mark, then each UTF-16 code unit of the QString in the chosen byte order.
  // Surrogate pairs come out as their two units, which is valid UTF-16.
  const auto utf16 = [](const QString& s, bool big) {
    QByteArray out = big ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : s) {
      const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
      if (big)
        out.append(hi).append(lo);
      else
        out.append(lo).append(hi);
    }
    return out;
  };
  QStringEncoder gb18030("GB18030");
  const struct {
    const char* name;
    QByteArray bytes;
    QString encoding;
  } files[] = {
      {"UTF-16 LE with its mark", utf16(text, false), QStringLiteral("UTF-16 LE")},
      {"UTF-16 BE with its mark", utf16(text, true), QStringLiteral("UTF-16 BE")},
      {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), QStringLiteral("UTF-8")},
      {"UTF-8 without a mark", text.toUtf8(), QStringLiteral("UTF-8")},
      {"GB18030", gb18030.encode(text), QStringLiteral("GB18030")},
  };
  QTemporaryDir dir;
  // Each file overwrites in.csv and is read by ReadImportFile, which has to report the expected
  // encoding and decode every cell.
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(f.bytes);
    file.close();
    ImportTable t;
    QString error;
    ASSERT_TRUE(ReadImportFile(path, ImportFileKind::CommaText, &t, &error)) << error.toStdString();
    EXPECT_EQ(t.encoding, f.encoding);
    EXPECT_TRUE(t.undecodable.isEmpty());
    ImportPlan plan;
    plan.table = t;
    plan.mapping = mapped(t);
    // Both data rows are new, and their stored values must equal the text as written.
    plan.newRows = {1, 2};
    int added = 0;
    EXPECT_EQ(runAll(plan, &added), QString());
    EXPECT_EQ(added, 2);
    EXPECT_EQ(count(QStringLiteral("ClientName = ? AND MobileTel = ? AND Remark = ?"),
                    {QStringLiteral("张三"), QStringLiteral("13800138000"), QStringLiteral("𠀀𪚥𠮷 € 价")}),
              1);
    EXPECT_EQ(count(QStringLiteral("ClientName = ? AND Remark = ?"), {QStringLiteral("李四"), QStringLiteral("䶮")}),
              1);
  }

  // GBK text with a stray byte in 李四's remark.
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
  const QString path = dir.filePath(QStringLiteral("broken.csv"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // A 0xFF byte inserted between two GBK-encoded parts, inside the remark of the second data row.
  file.write(ToGbk(QStringLiteral("姓名,手机,个人备注\r\n张三,1,好\r\n李四,2,坏")) + "\xFF" +
             ToGbk(QStringLiteral("了\r\n")));
  file.close();
  ImportTable t;
  QString error;
  ASSERT_TRUE(ReadImportFile(path, ImportFileKind::CommaText, &t, &error));
  // The reader records the cell it could not decode before any run, and the message names its line
  // and column in the file.
  EXPECT_EQ(t.undecodable, (QList<ImportCell>{{2, 3}}));
  EXPECT_TRUE(UndecodableCellsMessage(t).contains(QStringLiteral("第 3 行第 3 列")))
      << UndecodableCellsMessage(t).toStdString();
  ImportPlan plan;
  plan.table = t;
  plan.mapping = mapped(t);
  plan.newRows = {1, 2};
  QList<ImportRefusal> refused;
  int added = 0;
  // The run reports no error: the undecodable row is left out and listed, and the other row is
  // added.
  EXPECT_EQ(runAll(plan, &added, nullptr, &refused), QString());
  EXPECT_EQ(added, 1);
  EXPECT_EQ(refused, (QList<ImportRefusal>{{2, caption("Remark"), kUndecodableCellMessage}}));
  // No U+FFFD replacement character was stored, so no cell was decoded with a loss.
  EXPECT_EQ(count(QStringLiteral("Remark LIKE ?"), {QStringLiteral("%") + QChar(0xFFFD) + QStringLiteral("%")}), 0);
}

VM_INSTANTIATE_ENGINE_TEST(ImportRunTest);

}  // namespace

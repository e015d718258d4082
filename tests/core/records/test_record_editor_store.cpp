// The record editor's widget-free parts: log remarks, customer-number
// patterns, the fast-input layout, the telephone-number split, and the
// bookkeeping and delete statements on every engine.
#include "core/database/DatabaseHelpers.h"
#include "core/fields/FastInputLayout.h"
#include "core/numbering/CustomerNumber.h"
#include "core/records/ClientMainRepairs.h"
#include "core/records/CustomerRecords.h"
#include "core/records/DataCleanup.h"
#include "core/records/FieldChecks.h"
#include "core/records/RecordEditorStore.h"
#include "platform/database/CancelHandle.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"
#include "platform/sql/SqlText.h"
#include "platform/system/WorkerThreads.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace vm;

namespace {

TEST(RecordEditorTexts, LogRemarks) {
  const struct {
    int op;
    const char* expected;
  } cases[] = {
      {1, "添加了一条新的记录\"O'Neil\",K1"},
      {2, "添加了一条新的记录\"O'Neil\",K1"},
      {3, "删除了一条的记录\"O'Neil\",K1"},
      {4, "编辑了一条记录\"O'Neil\",K1"},
      {0, "未知操作"},
      {5, "未知操作"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    EXPECT_EQ(BuildLogRemark(c.op, QStringLiteral("K1"), QStringLiteral("O'Neil")), QString::fromUtf8(c.expected));
  }
  EXPECT_EQ(MultiDeleteRemark(3), QStringLiteral("删除了3条记录"));
}

TEST(CustomerNumber, PatternsAndCounters) {
  const struct {
    const char* pattern;
    qint64 count;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"A%.4d", 42, "A0042"},
      {"A%.4d", 12345, "A12345"},
      {"%d", 7, "7"},
      {"NO-%5d", 42, "NO-   42"},
      {"%-5d|", 42, "42   |"},
      {"%x", 255, "FF"},
      {"100%%-%.3d", 5, "100%-005"},
      {"客户%.2d号", 3, "客户03号"},
      {"A%s", 1, nullptr},
      {"%d-%d", 1, nullptr},
      {"ABC", 1, nullptr},
      {"A%", 1, nullptr},
      {"%.4f", 1, nullptr},
      {"%n", 1, nullptr},
      {"%99999d", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    QString error;
    const auto number = FormatAutoID(QString::fromUtf8(c.pattern), c.count, &error);
    if (c.expected) {
      ASSERT_TRUE(number.has_value()) << error.toStdString();
      EXPECT_EQ(*number, QString::fromUtf8(c.expected));
    } else {
      EXPECT_FALSE(number.has_value());
      EXPECT_FALSE(error.isEmpty());
      EXPECT_FALSE(IsValidAutoIDFormat(QString::fromUtf8(c.pattern)));
    }
  }
}

QList<FastInputField> fields(int n, int width = 100) {
  QList<FastInputField> list;
  for (int i = 0; i < n; ++i)
    list.append({QStringLiteral("Item%1").arg(i + 1), QStringLiteral("项%1").arg(i), width, 1});
  return list;
}

TEST(FastInputLayout, ColumnsOfElevenRows) {
  const FastInputLayout layout = BuildFastInputLayout(fields(12), 21);
  ASSERT_EQ(layout.editors.size(), 12);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layout.editors[i].labelLeft, 8);
    EXPECT_EQ(layout.editors[i].editLeft, 69);
    EXPECT_EQ(layout.editors[i].editTop, 8 + i * 21);
    EXPECT_EQ(layout.editors[i].labelTop, 12 + i * 21);
    EXPECT_EQ(layout.editors[i].number, i + 1);
  }
  EXPECT_EQ(layout.editors[11].labelLeft, 179);
  EXPECT_EQ(layout.editors[11].editLeft, 240);
  EXPECT_EQ(layout.editors[11].editTop, 8);
  EXPECT_TRUE(layout.memos.isEmpty());
}

TEST(FastInputLayout, RemarkMemos) {
  const FastInputField remark{QStringLiteral("Remark"), QStringLiteral("备注"), 150, 4};
  const FastInputField coRemark{QStringLiteral("CORemark"), QStringLiteral("单位备注"), 120, 4};
  const struct {
    const char* what;
    QList<FastInputField> list;
    QList<QPair<QString, int>> memos;  // name, left
    int editors;
  } cases[] = {
      {"empty list", {}, {}, 0},
      {"only Remark", {remark}, {{QStringLiteral("FcxRemark"), 79}}, 0},
      {"only CORemark", {coRemark}, {{QStringLiteral("FcxCORemark"), 79}}, 0},
      {"eleven fields and both remarks start a new column",
       fields(11) + QList<FastInputField>{remark, coRemark},
       {{QStringLiteral("FcxRemark"), 179}, {QStringLiteral("FcxCORemark"), 179 + 150 + 5}},
       11},
      {"three fields then both remarks beside them",
       QList<FastInputField>{remark} + fields(3, 90) + QList<FastInputField>{coRemark},
       {{QStringLiteral("FcxRemark"), 69 + 90 + 10}, {QStringLiteral("FcxCORemark"), 169 + 150 + 5}},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FastInputLayout layout = BuildFastInputLayout(c.list, 21);
    EXPECT_EQ(layout.editors.size(), c.editors);
    ASSERT_EQ(layout.memos.size(), c.memos.size());
    for (int i = 0; i < c.memos.size(); ++i) {
      EXPECT_EQ(layout.memos[i].name, c.memos[i].first);
      EXPECT_EQ(layout.memos[i].left, c.memos[i].second);
    }
  }
}

TEST(FastInputLayout, MaxWidthIsNeverReset) {
  // A wide editor in the first column pushes every later column.
  QList<FastInputField> list = fields(23, 50);
  list[0].width = 200;
  const FastInputLayout layout = BuildFastInputLayout(list, 20);
  EXPECT_EQ(layout.editors[11].labelLeft, 69 + 200 + 10);
  EXPECT_EQ(layout.editors[11].editLeft, 69 + 200 + 71);
  EXPECT_EQ(layout.editors[22].editLeft, 340 + 200 + 71);
}

TEST(FieldChecks, FirstTakenNumberFromTheLeft) {
  const struct {
    const char* text;
    QStringList taken;
    const char* reported;
    QStringList asked;
  } cases[] = {
      {"138", {}, "", {"138"}},
      {" 138 , 139 ", {"139"}, "139", {"138", "139"}},
      {"138,139,140", {"139", "140"}, "139", {"138", "139"}},
      {"138,,  ,140", {}, "", {"138", "140"}},
      {"138,138", {}, "", {"138", "138"}},
      {",", {}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QStringList asked;
    const QString found = FirstTakenNumber(QString::fromUtf8(c.text), [&](const QString& n) {
      asked << n;
      return c.taken.contains(n);
    });
    EXPECT_EQ(found, QString::fromUtf8(c.reported));
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(FieldChecks, MobileLength) {
  EXPECT_FALSE(MobileLengthInvalid(QStringLiteral("MobileTel"), QStringLiteral("13800138000")));
  EXPECT_TRUE(MobileLengthInvalid(QStringLiteral("MobileTel"), QStringLiteral("138001380001")));
  EXPECT_TRUE(MobileLengthInvalid(QStringLiteral("mobiletel2"), QStringLiteral("1380013800")));
  EXPECT_FALSE(MobileLengthInvalid(QStringLiteral("COTel"), QStringLiteral("1380013800")));
  EXPECT_TRUE(IsPhoneCheckField(QStringLiteral("HomeFax")));
  EXPECT_FALSE(IsPhoneCheckField(QStringLiteral("COName")));
}

// ------------------------------------------------------------ database

// The reports of a delete run on a thread of its own, as the window hears
// them.
struct HeardReports {
  std::mutex mutex;
  std::condition_variable heard;
  QList<int> done, totals;

  void operator()(int d, int total) {
    std::lock_guard lock(mutex);
    done << d;
    totals << total;
    heard.notify_all();
  }
  // Whether `reports` have come within 20 s (no timed assertion: a bound
  // that keeps a broken delete from hanging the test).
  bool waitFor(int reports) {
    std::unique_lock lock(mutex);
    return heard.wait_for(lock, std::chrono::seconds(20), [&] { return done.size() >= reports; });
  }
};

class RecordEditorStoreTest : public vmtest::InstalledEngineTest {
 protected:
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }
  int rowsOf(const QString& table, const QString& key, const QString& id) {
    return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, key), {id});
  }
  void addContactAndAttachment(const QString& id) {
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID) VALUES(?,?)"), {NewGuidText(), id});
    db().execute(QStringLiteral("INSERT INTO ATTACHMENT(ClientID) VALUES(?)"), {id});
  }
  QStringList fiveRecords();
  QList<int> ownedRows(const QStringList& ids);
  // A delete of fiveRecords() heard through `reports`: stopped, nothing
  // gone; else every record gone and the last report at `total`. The
  // reports never go back.
  void expectEnded(const DeleteOutcome& out, bool stopped, const QStringList& ids, const HeardReports& reports,
                   int total) {
    EXPECT_TRUE(std::is_sorted(reports.done.cbegin(), reports.done.cend()));
    if (stopped) {
      EXPECT_TRUE(out.stopped);
      EXPECT_EQ(out.deleted, 0);
      EXPECT_EQ(ownedRows(ids), (QList<int>{5, 5, 5, 5, 5}));
      return;
    }
    EXPECT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.deleted, 5);
    EXPECT_EQ(ownedRows(ids), (QList<int>{0, 0, 0, 0, 0}));
    ASSERT_FALSE(reports.done.isEmpty());
    EXPECT_EQ(reports.done.back(), total);
    EXPECT_EQ(reports.totals.back(), total);
  }
  void SetUp() override {
    InstalledEngineTest::SetUp();
    m_sqliteLockWaitsBefore = SqliteLockWaitsSoFar();
  }
  // The repairs' worker has met the held table: a server shows it waiting,
  // SQLite has called a connection's busy handler (the held write lock lets
  // the worker write nothing; no other connection of these tests waits).
  bool workerWaits() {
    if (engine() == DbEngine::PostgreSQL)
      return count(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                  "wait_event_type = 'Lock'")) > 0;
    return SqliteLockWaitsSoFar() > m_sqliteLockWaitsBefore;
  }
  quint64 m_sqliteLockWaitsBefore = 0;
};

TEST_P(RecordEditorStoreTest, ClientMainRepair) {
  const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9, 500));
  const QDateTime stored(QDate(2025, 1, 2), QTime(3, 4, 5));
  const struct {
    const char* what;
    int rows;
    bool dated;
    bool repaired;
  } cases[] = {
      {"missing row", 0, false, true},
      {"row without a date", 1, false, true},
      {"one dated row", 1, true, false},
      {"duplicate rows", 3, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).insert();
    db().execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = ?"), {id});
    for (int i = 0; i < c.rows; ++i)
      db().execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID,LastModifyDate,Frequency) VALUES(?,?,5)"),
                   {id, c.dated ? QVariant(stored) : QVariant(QMetaType(QMetaType::QDateTime))});
    const QDateTime shown = RepairClientMain(db(), id, now);
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 1);
    const int frequency =
        QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {id}).toInt();
    if (c.repaired) {
      EXPECT_EQ(TimestampText(shown), QStringLiteral("2026-05-06 07:08:09"));
      EXPECT_EQ(frequency, 1);
    } else {
      EXPECT_EQ(shown, stored);
      EXPECT_EQ(frequency, 5);
    }
  }
  // Deleted before its turn came: no row for a record that is gone.
  const QString gone = NewGuidText();
  EXPECT_FALSE(RepairClientMain(db(), gone, now).isValid());
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), gone), 0);
}

// Two workstations that show (or save) the same record lacking its
// bookkeeping row at the same moment: each writer waits for the other's
// turn, so the record keeps one row.
TEST_P(RecordEditorStoreTest, WritersOnTwoConnectionsLeaveOneClientMainRow) {
  const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9));
  using Write = void (*)(Database&, const QString&, const QDateTime&);
  const Write repair = [](Database& c, const QString& id, const QDateTime& at) { RepairClientMain(c, id, at); };
  const struct {
    const char* what;
    Write first;
    Write second;
  } cases[] = {
      {"two showings", repair, repair},
      {"a showing and a save", repair, &StampEditedClientMain},
      {"a first save and a showing", &StampNewClientMain, repair},
  };
  constexpr int kRecords = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList ids;
    for (int i = 0; i < kRecords; ++i) ids << vmtest::CustomerBuilder(db()).name(QStringLiteral("李四")).insert();
    db().execute(QStringLiteral("DELETE FROM CLIENTMAIN"));
    std::barrier meet(2);
    std::atomic<int> failures{0};
    const auto run = [&](Write write) {
      std::unique_ptr<Database> conn = Database::open(temp().settings());
      if (!conn) {
        ++failures;
        for (int i = 0; i < kRecords; ++i) meet.arrive_and_wait();
        return;
      }
      for (const QString& id : std::as_const(ids)) {
        meet.arrive_and_wait();  // both begin on the record together
        try {
          write(*conn, id, now);
        } catch (const DbError&) {
          ++failures;
        }
      }
    };
    std::thread a(run, c.first), b(run, c.second);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT CMID FROM CLIENTMAIN WHERE CMID IN (%1) "
                                   "GROUP BY CMID HAVING COUNT(*) = 1) one")
                        .arg(QStringList(kRecords, QStringLiteral("?")).join(u',')),
                    QVariantList(ids.begin(), ids.end())),
              kRecords);
  }
}

// The repairs of shown records run on a worker connection: asking returns at
// once though another workstation holds the table, and the date comes back
// on the asking thread once the row is written, exactly one row.
TEST_P(RecordEditorStoreTest, RepairsBesideReportTheDateOnceWritten) {
  const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9, 500));
  const QDateTime stored(QDate(2025, 1, 2), QTime(3, 4, 5));
  const QString missing = vmtest::CustomerBuilder(db()).name(QStringLiteral("王五")).insert();
  const QString repairedMeanwhile = vmtest::CustomerBuilder(db()).name(QStringLiteral("赵六")).insert();
  const QString gone = NewGuidText();  // deleted before its turn
  db().execute(QStringLiteral("DELETE FROM CLIENTMAIN"));
  // Another workstation holds the table until let go, and repairs one of
  // the records meanwhile.
  vmtest::Hold tableHeld;
  vmtest::Workstation holder(temp().settings());
  holder.holdsAt(tableHeld);
  holder.start([&](Database& conn) {
    conn.beginTransaction();
    if (conn.engine() == DbEngine::PostgreSQL) conn.execute(QStringLiteral("LOCK TABLE CLIENTMAIN IN EXCLUSIVE MODE"));
    conn.execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID,LastModifyDate,Frequency) VALUES(?,?,4)"),
                 {repairedMeanwhile, stored});
    tableHeld.arriveAndWait();
    conn.commit();
  });
  ASSERT_TRUE(tableHeld.waitArrived()) << holder.error().toStdString();

  QObject context;
  QHash<QString, QList<QDateTime>> shown;
  ClientMainRepairs repairs(temp().settings(), &context,
                            [&](const QString& id, const QDateTime& at) { shown[id] << at; });
  repairs.request(missing, now);
  repairs.request(missing, now);  // asked again before its turn: once
  repairs.request(gone, now);
  repairs.request(repairedMeanwhile, now);
  EXPECT_FALSE(holder.finished()) << "asking waited for the table";
  // The worker meets the held table while the loop turns: nothing is
  // reported meanwhile.
  int turns = 0;
  EXPECT_TRUE(vmtest::WaitForState([&] { return workerWaits() && ++turns >= 20; }));
  EXPECT_TRUE(shown.isEmpty()) << "nothing is written while the table is held";
  tableHeld.release();
  holder.join();

  EXPECT_TRUE(vmtest::WaitForState([&] { return shown.size() >= 2; }));
  ASSERT_EQ(shown.value(missing).size(), 1);
  EXPECT_EQ(TimestampText(shown.value(missing).front()), QStringLiteral("2026-05-06 07:08:09"));
  ASSERT_EQ(shown.value(repairedMeanwhile).size(), 1);
  EXPECT_EQ(shown.value(repairedMeanwhile).front(), stored);
  EXPECT_FALSE(shown.contains(gone));
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), gone), 0);
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), missing), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), repairedMeanwhile), 1);
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {repairedMeanwhile}).toInt(),
      4);
}

// Once its owner is gone, a repair still under way reports nothing.
TEST_P(RecordEditorStoreTest, RepairsOfAGoneOwnerReportNothing) {
  const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("孙七")).insert();
  db().execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = ?"), {id});
  std::unique_ptr<Database> holder = Database::open(temp().settings());
  ASSERT_TRUE(holder);
  holder->beginTransaction();  // SQLite: the write lock
  if (GetParam() == DbEngine::PostgreSQL) holder->execute(QStringLiteral("LOCK TABLE CLIENTMAIN IN EXCLUSIVE MODE"));
  QObject context;
  int reports = 0;
  {
    ClientMainRepairs repairs(temp().settings(), &context, [&](const QString&, const QDateTime&) { ++reports; });
    repairs.request(id, QDateTime::currentDateTime());
    EXPECT_TRUE(vmtest::WaitForState([&] { return workerWaits(); })) << "the worker waits for the table";
  }
  holder->commit();
  // Once the repair under way ended, whatever it posted has arrived.
  ASSERT_TRUE(WorkerThreads().waitForDone(vmtest::kStateBoundMs));
  QCoreApplication::processEvents();
  EXPECT_EQ(reports, 0);
  // The repair under way still ended.
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 1);
}

TEST_P(RecordEditorStoreTest, StampsCountSaves) {
  const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).insert();
  const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(1, 0));
  StampNewClientMain(db(), id, now);
  StampEditedClientMain(db(), id, now);
  StampEditedClientMain(db(), id, now);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {id}).toInt(), 3);
  // A record without a bookkeeping row gets one.
  const QString other = NewGuidText();
  StampEditedClientMain(db(), other, now);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {other}).toInt(), 1);
}

TEST_P(RecordEditorStoreTest, CompanionsByNodeKindAndCopy) {
  const int g1 = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
  const int g2 = vmtest::GroupBuilder(db()).caption(QStringLiteral("供应商")).insert();
  const QString source = vmtest::CustomerBuilder(db()).name(QStringLiteral("甲")).inGroup(g1).inGroup(g2).insert();
  const QString lonely = vmtest::CustomerBuilder(db()).name(QStringLiteral("乙")).insert();
  const struct {
    const char* what;
    QString source;
    bool copy;
    FocusedGroup group;
    QList<int> groups;
    QString caption;
  } cases[] = {
      {"ordinary group", {}, false, {g1, QStringLiteral("客户"), false}, {g1}, QStringLiteral("客户")},
      {"root node", {}, false, {0, QStringLiteral("所有记录"), true}, {}, {}},
      {"owner node", {}, false, {0, QStringLiteral("管理员"), true}, {}, {}},
      {"no node", {}, false, {0, {}, false}, {}, {}},
      {"copy of a source in two groups: both named",
       source,
       true,
       {g1, QStringLiteral("客户"), false},
       {g1, g2},
       QStringLiteral("客户/供应商")},
      {"copy of a source without groups",
       lonely,
       true,
       {g2, QStringLiteral("供应商"), false},
       {g2},
       QStringLiteral("供应商")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = NewGuidText();
    EXPECT_EQ(AddClientCompanions(db(), id, c.source, c.copy, c.group), c.caption);
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 1);
    QList<int> groups;
    Query q(db());
    q.open(QStringLiteral("SELECT CLASSID FROM CLASSRECORD WHERE CID = ? ORDER BY CLASSID"), {id});
    while (q.next()) groups << q.value(0).toInt();
    EXPECT_EQ(groups, c.groups);
  }
}

TEST_P(RecordEditorStoreTest, ReadsRowAndName) {
  const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("O'Neil")).insert();
  QString name = QStringLiteral("unchanged");
  EXPECT_FALSE(GetClientName(db(), QStringLiteral("none"), name));
  EXPECT_EQ(name, QStringLiteral("unchanged"));
  ASSERT_TRUE(GetClientName(db(), id, name));
  EXPECT_EQ(name, QStringLiteral("O'Neil"));
  const auto row = ReadClientRow(db(), id);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->value(QStringLiteral("clientname")).toString(), QStringLiteral("O'Neil"));
  EXPECT_FALSE(ReadClientRow(db(), QStringLiteral("none")).has_value());
}

// Five records, each in a group with a contact and an attachment.
QStringList RecordEditorStoreTest::fiveRecords() {
  QStringList ids;
  for (int i = 0; i < 5; ++i) {
    const int g = vmtest::GroupBuilder(db()).insert();
    ids << vmtest::CustomerBuilder(db()).name(QStringLiteral("客户%1").arg(i)).inGroup(g).insert();
    addContactAndAttachment(ids.back());
  }
  return ids;
}

// Rows of each owned table per record, in the order of `ids`.
QList<int> RecordEditorStoreTest::ownedRows(const QStringList& ids) {
  QList<int> rows;
  for (const QString& id : ids)
    rows << rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), id) +
                rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id) +
                rowsOf(QStringLiteral("CLASSRECORD"), QStringLiteral("CID"), id) +
                rowsOf(QStringLiteral("CONTACT"), QStringLiteral("ClientID"), id) +
                rowsOf(QStringLiteral("ATTACHMENT"), QStringLiteral("ClientID"), id);
  return rows;
}

TEST_P(RecordEditorStoreTest, BatchDeleteRemovesTheChosenRecordsWithEverythingTheirs) {
  const QStringList ids = fiveRecords();
  ASSERT_EQ(ownedRows(ids), (QList<int>{5, 5, 5, 5, 5}));
  QList<int> progress;
  // A key given twice is deleted once.
  const DeleteOutcome out =
      DeleteClientRecordsBatch(db(), {ids[3], ids[1], ids[3]}, [&](int done, int) { progress << done; });
  EXPECT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.deleted, 3);
  EXPECT_EQ(ownedRows(ids), (QList<int>{5, 0, 5, 0, 5}));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
  EXPECT_EQ(progress.back(), 3);
  // The keys' table is gone with the transaction.
  EXPECT_NO_THROW(DeleteClientRecordsBatch(db(), {ids[0]}));
  EXPECT_EQ(ownedRows(ids), (QList<int>{0, 0, 5, 0, 5}));
}

// Each table's rows go a part of the keys at a time, with word after each
// part (a table at once tells the window nothing for a minute at a million
// customers), whether the keys are sent or picked by the result's
// statement; a part's key range takes in records not chosen, which stay.
TEST_P(RecordEditorStoreTest, BatchDeleteReportsEachPartOfATable) {
  for (const bool ofResult : {false, true}) {
    SCOPED_TRACE(ofResult ? "keys of a result" : "keys sent");
    QStringList ten = fiveRecords() + fiveRecords();
    // Every other record in the engine's own order of the keys.
    QStringList sorted, chosen, kept;
    Query q(db());
    q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID IN ('%1') ORDER BY ClientID")
               .arg(ten.join(QStringLiteral("','"))));
    while (q.next()) sorted << q.value(0).toString();
    ASSERT_EQ(sorted.size(), 10);
    for (int i = 0; i < sorted.size(); ++i) (i % 2 == 0 ? chosen : kept) << sorted[i];
    QList<int> progress;
    const auto onProgress = [&](int done, int) { progress << done; };
    const DeleteOutcome out = ofResult ? DeleteClientRecordsOfResult(
                                             db(),
                                             QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID IN ('%1')")
                                                 .arg(chosen.join(QStringLiteral("','"))),
                                             onProgress, nullptr, 2)
                                       : DeleteClientRecordsBatch(db(), chosen, onProgress, nullptr, 2);
    EXPECT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.deleted, 5);
    EXPECT_EQ(ownedRows(chosen), (QList<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(ownedRows(kept), (QList<int>{5, 5, 5, 5, 5}));
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.back(), 5);
    // Each of the five tables in parts of at most two keys, with word after
    // each part and at the table's end; once a table gives five at most.
    EXPECT_GE(progress.size(), 5 * 3);
  }
}

TEST_P(RecordEditorStoreTest, BatchDeleteIsAllOrNothingOnAFailure) {
  const QStringList ids = fiveRecords();
  // The third record's attachment cannot be deleted.
  if (engine() == DbEngine::SQLite) {
    db().execute(QStringLiteral("CREATE TRIGGER keep_att BEFORE DELETE ON ATTACHMENT WHEN OLD.ClientID = '%1' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(ids[2]));
  } else {
    db().execute(QStringLiteral("CREATE FUNCTION keep_att() RETURNS trigger AS $$ BEGIN IF OLD.ClientID = '%1' THEN "
                                "RAISE EXCEPTION 'refused'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql")
                     .arg(ids[2]));
    db().execute(
        QStringLiteral("CREATE TRIGGER keep_att BEFORE DELETE ON ATTACHMENT FOR EACH ROW EXECUTE FUNCTION keep_att()"));
  }
  const DeleteOutcome out = DeleteClientRecordsBatch(db(), ids);
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.stopped);
  EXPECT_TRUE(out.error.contains(QStringLiteral("refused"))) << out.error.toStdString();
  EXPECT_EQ(out.deleted, 0);
  EXPECT_EQ(ownedRows(ids), (QList<int>{5, 5, 5, 5, 5}));
}

// A stop at any step, the first table's delete included, leaves every
// record whole.
TEST_P(RecordEditorStoreTest, BatchDeleteStoppedAtAnyStepLeavesEveryRecordWhole) {
  const QStringList ids = fiveRecords();
  for (int stopAfter = 0; stopAfter < 8; ++stopAfter) {
    SCOPED_TRACE(stopAfter);
    StatementStop stop;
    int reports = 0;
    if (stopAfter == 0) stop.request(nullptr);
    const DeleteOutcome out = DeleteClientRecordsBatch(
        db(), ids,
        [&](int, int) {
          if (++reports == stopAfter) stop.request(nullptr);
        },
        &stop);
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(out.deleted, 0);
    EXPECT_EQ(ownedRows(ids), (QList<int>{5, 5, 5, 5, 5}));
  }
}

TEST_P(RecordEditorStoreTest, BatchDeleteOfManyKeys) {
  QStringList ids;
  db().beginTransaction();
  for (int i = 0; i < 1203; ++i) ids << vmtest::CustomerBuilder(db()).name(QStringLiteral("c%1").arg(i)).insert();
  const QString kept = vmtest::CustomerBuilder(db()).name(QStringLiteral("kept")).insert();
  db().commit();
  const DeleteOutcome out = DeleteClientRecordsBatch(db(), ids);
  EXPECT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.deleted, 1203);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 1);
  EXPECT_EQ(ownedRows({kept}), (QList<int>{2}));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTMAIN")), 1);
}

TEST_P(RecordEditorStoreTest, RepeatedFieldsFollowTheFlags) {
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsAgain = 0, IsAgainView = 0"));
  db().execute(
      QStringLiteral("UPDATE VIEWCFG SET IsAgain = 1 WHERE TableName = 'CLIENTINFO' AND OldFieldName IN "
                     "('COName','COAddress','ClientSource')"));
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsAgainView = 1 WHERE OldFieldName = 'ClientSource'"));
  QStringList fields = RepeatedFields(db());
  fields.sort(Qt::CaseInsensitive);
  EXPECT_EQ(fields, (QStringList{QStringLiteral("COAddress"), QStringLiteral("COName")}));
}

VM_INSTANTIATE_ENGINE_TEST(RecordEditorStoreTest);

// SQLite always goes by parts.
class RecordEditorStoreOnServerTest : public RecordEditorStoreTest {};

// On the server each table goes in one statement (a part of the keys would
// read the whole table and every key again). While one runs long, here
// held by another workstation's lock for as long as the test likes, the
// window still hears every half second how far the work has likely come,
// from a thread of the delete's own: for keys sent while a table's rows
// go, for a result while its keys are picked, the window's count standing
// in for the records not yet counted; "删除全部记录" while a table is
// emptied. A stop then interrupts the waiting statement, and nothing is
// deleted.
TEST_P(RecordEditorStoreOnServerTest, ALongStatementGivesWordWhileItRuns) {
  enum Kind { KeysSent, OfResult, EveryRecord };
  for (const Kind kind : {KeysSent, OfResult, EveryRecord}) {
    for (const bool stopThen : {false, true}) {
      SCOPED_TRACE(std::string(kind == KeysSent ? "keys sent" : kind == OfResult ? "keys of a result" : "every record") +
                   (stopThen ? ", stopped" : ""));
      const QStringList ids = fiveRecords();
      const QString resultSql =
          QStringLiteral(
              "SELECT ClientID FROM CLIENTINFO WHERE ClientID IN (SELECT CID FROM CLASSRECORD WHERE CID "
              "IN ('%1'))")
              .arg(ids.join(QStringLiteral("','")));
      // The result's keys are picked through CLASSRECORD; sent keys wait at
      // its deletes, the first table's; every record's delete there after
      // CLIENTMAIN's.
      db().beginTransaction();
      db().execute(QStringLiteral("LOCK TABLE CLASSRECORD IN ACCESS EXCLUSIVE MODE"));
      HeardReports reports;
      StatementStop stop;
      DeleteOutcome out;
      std::thread worker([&, settings = db().settings()] {
        std::unique_ptr<Database> conn = Database::open(settings);
        stop.attach(*conn);
        const auto onProgress = [&](int d, int total) { reports(d, total); };
        switch (kind) {
          case KeysSent:
            out = DeleteClientRecordsBatch(*conn, ids, onProgress, &stop);
            break;
          case OfResult:
            out = DeleteClientRecordsOfResult(*conn, resultSql, onProgress, &stop, 0, 7);
            break;
          case EveryRecord:
            out.stopped = !DeleteAllRecords(*conn, onProgress, &stop);
            out.deleted = out.stopped ? 0 : 5;
            break;
        }
        stop.detach();
      });
      // Without word while a statement runs the keys sent bring one
      // report before the held table, every record's delete one, a
      // result's none.
      EXPECT_TRUE(reports.waitFor(4)) << "no word while the held statement waited";
      if (stopThen) stop.request();
      db().rollback();
      worker.join();
      if (kind == OfResult) {
        // While the keys were being picked: the window's count.
        ASSERT_FALSE(reports.totals.isEmpty());
        EXPECT_EQ(reports.totals.front(), 7);
      }
      // Every record's delete counts in hundredths of its tables.
      expectEnded(out, stopThen, ids, reports, kind == EveryRecord ? 500 : 5);
    }
  }
}

// A repair giving a shown record its CLIENTMAIN row back beside the window
// meets a delete of that record between the delete's CLIENTMAIN rows and the
// record itself: the delete is held there by another workstation's lock on
// the record (one the repair's own read of the record does not wait for).
// Every delete takes the rows' turn before CLIENTMAIN, so the repair waits
// for it and then finds the record gone: no row is left without its record.
// (SQLite's one writer at a time keeps them apart already.)
TEST_P(RecordEditorStoreOnServerTest, ARepairMeetingADeleteOfItsRecordLeavesNoRow) {
  const struct {
    const char* what;
    std::function<void(Database&, const QString& id)> remove;
  } deletes[] = {
      {"one record", [](Database& conn, const QString& id) { DeleteClientRecords(conn, id); }},
      {"records by their keys",
       [](Database& conn, const QString& id) {
         const DeleteOutcome out = DeleteClientRecordsBatch(conn, {id});
         if (!out.ok()) throw DbError(out.error, QString());
       }},
      {"the records of a result",
       [](Database& conn, const QString& id) {
         const DeleteOutcome out = DeleteClientRecordsOfResult(
             conn, QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID = '%1'").arg(SqlQuote(id)));
         if (!out.ok()) throw DbError(out.error, QString());
       }},
      {"every record",
       [](Database& conn, const QString&) {
         if (!DeleteAllRecords(conn)) throw DbError(QStringLiteral("stopped"), QString());
       }},
  };
  for (const auto& d : deletes) {
    SCOPED_TRACE(d.what);
    const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("周八")).insert();
    db().execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = ?"), {id});

    vmtest::Hold recordHeld;
    vmtest::Workstation holder(temp().settings());
    holder.holdsAt(recordHeld);
    holder.start([&](Database& conn) {
      conn.beginTransaction();
      conn.execute(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID = ? FOR NO KEY UPDATE"), {id});
      recordHeld.arriveAndWait();
      conn.commit();
    });
    ASSERT_TRUE(recordHeld.waitArrived()) << holder.error().toStdString();

    vmtest::Workstation deleter(temp().settings());
    deleter.start([&](Database& conn) { d.remove(conn, id); });
    ASSERT_TRUE(deleter.waitsForALock(db())) << "the delete reached the held record";

    QDateTime repaired = QDateTime::currentDateTime();
    vmtest::Workstation repairer(temp().settings());
    repairer.start([&](Database& conn) { repaired = RepairClientMain(conn, id, QDateTime::currentDateTime()); });
    EXPECT_TRUE(repairer.waitsForALock(db())) << "the repair went ahead of the delete under way";

    recordHeld.release();
    holder.join();
    deleter.join();
    repairer.join();
    EXPECT_FALSE(deleter.threw()) << deleter.error().toStdString();
    EXPECT_FALSE(repairer.threw()) << repairer.error().toStdString();
    EXPECT_FALSE(repaired.isValid()) << "a deleted record was repaired";
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), id), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 0) << "a row left without its record";
  }
}

VM_INSTANTIATE_ENGINE_TEST_ON(RecordEditorStoreOnServerTest, vm::DbEngine::PostgreSQL);

// SQLite picks a result's keys in one statement on the delete's own thread
// (seconds at a million records): the engine gives word while it works.
// Here the pick goes on for as long as the test holds it (a function of the
// test's counts on while held); the window hears how far it has likely
// come, the window's count standing in for the records not yet counted,
// and a stop interrupts the pick with nothing deleted.
class RecordEditorStoreOnSqliteTest : public RecordEditorStoreTest {};

TEST_P(RecordEditorStoreOnSqliteTest, PickingAResultsKeysGivesWordWhileItRuns) {
  for (const bool stopThen : {false, true}) {
    SCOPED_TRACE(stopThen ? "stopped" : "released");
    const QStringList ids = fiveRecords();
    const QString resultSql =
        QStringLiteral(
            "SELECT ClientID FROM CLIENTINFO WHERE ClientID IN ('%1') AND (WITH RECURSIVE held(i) AS "
            "(SELECT 1 UNION ALL SELECT i + 1 FROM held WHERE test_held()) SELECT count(*) FROM held) > 0")
            .arg(ids.join(QStringLiteral("','")));
    std::atomic<bool> held{true};
    HeardReports reports;
    StatementStop stop;
    DeleteOutcome out;
    std::thread worker([&, settings = db().settings()] {
      std::unique_ptr<Database> conn = Database::open(settings);
      sqlite3_create_function_v2(
          SqliteConnectionOf(conn->handle().driver()), "test_held", 0, SQLITE_UTF8, &held,
          [](sqlite3_context* context, int, sqlite3_value**) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            sqlite3_result_int(context, static_cast<std::atomic<bool>*>(sqlite3_user_data(context))->load() ? 1 : 0);
          },
          nullptr, nullptr, nullptr);
      stop.attach(*conn);
      const auto onProgress = [&](int d, int total) { reports(d, total); };
      out = DeleteClientRecordsOfResult(*conn, resultSql, onProgress, &stop, 0, 7);
      stop.detach();
    });
    // Without word from the engine a result's keys bring none before
    // they are all picked.
    EXPECT_TRUE(reports.waitFor(4)) << "no word while the pick was held";
    if (stopThen) stop.request();
    held = false;
    worker.join();
    ASSERT_FALSE(reports.totals.isEmpty());
    EXPECT_EQ(reports.totals.front(), 7);
    expectEnded(out, stopThen, ids, reports, 5);
  }
}

// SQLite tells the keys the window sends apart and sorts them itself, in
// one statement on the delete's own thread (seconds at a million keys),
// and gives word from inside that work. Here the keys it picks out are
// slowed one by one for as long as the test holds them, so the statement
// runs for seconds over the test's sixty thousand keys; the word that
// counts is given on the delete's thread while a statement of its own is
// under way (the word between statements, after each batch of keys sent,
// does not). Each record given twice and an empty key among them: exactly
// the records sent go, counted as the window counted them; a stop then
// interrupts the statement with nothing deleted.
TEST_P(RecordEditorStoreOnSqliteTest, TellingSentKeysApartGivesWordWhileItRuns) {
  for (const bool stopThen : {false, true}) {
    SCOPED_TRACE(stopThen ? "stopped" : "released");
    const QStringList ids = fiveRecords();
    const QStringList kept = fiveRecords();
    QStringList sent;
    for (int i = 0; i < 60000; ++i) sent << QStringLiteral("unknown%1").arg(i * 7919 % 60000);
    sent.insert(100, QString());
    for (const QString& id : ids) {
      sent.insert(sent.size() / 3, id);
      sent.insert(sent.size() / 2, id);
    }
    struct Picking {
      std::atomic<bool> held{true};
      std::atomic<bool> keysPicked{false};
    } picking;
    std::atomic<int> heardWhilePicked{0};
    std::thread::id deleting;
    HeardReports reports;
    StatementStop stop;
    DeleteOutcome out;
    std::thread worker([&, settings = db().settings()] {
      deleting = std::this_thread::get_id();
      std::unique_ptr<Database> conn = Database::open(settings);
      sqlite3* engine = SqliteConnectionOf(conn->handle().driver());
      sqlite3_update_hook(
          engine,
          [](void* p, int, const char*, const char* table, sqlite3_int64) {
            auto* picking = static_cast<Picking*>(p);
            if (qstrcmp(table, "vm_delete_keys") != 0 || !picking->held) return;
            picking->keysPicked = true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          },
          &picking);
      const auto inStatement = [engine] {
        for (sqlite3_stmt* s = sqlite3_next_stmt(engine, nullptr); s; s = sqlite3_next_stmt(engine, s))
          if (sqlite3_stmt_busy(s)) return true;
        return false;
      };
      stop.attach(*conn);
      out = DeleteClientRecordsBatch(
          *conn, sent,
          [&](int d, int total) {
            if (picking.held && picking.keysPicked && std::this_thread::get_id() == deleting && inStatement())
              ++heardWhilePicked;
            reports(d, total);
          },
          &stop);
      stop.detach();
    });
    // Without word from the engine none comes while it picks the keys out.
    {
      std::unique_lock lock(reports.mutex);
      EXPECT_TRUE(reports.heard.wait_for(lock, std::chrono::seconds(20), [&] { return heardWhilePicked >= 4; }))
          << "no word while the keys were told apart";
    }
    if (stopThen) stop.request();
    picking.held = false;
    worker.join();
    EXPECT_TRUE(std::is_sorted(reports.done.cbegin(), reports.done.cend()));
    EXPECT_EQ(ownedRows(kept), (QList<int>{5, 5, 5, 5, 5}));
    if (stopThen) {
      EXPECT_TRUE(out.stopped);
      EXPECT_EQ(out.deleted, 0);
      EXPECT_EQ(ownedRows(ids), (QList<int>{5, 5, 5, 5, 5}));
      continue;
    }
    EXPECT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.deleted, sent.size());
    EXPECT_EQ(ownedRows(ids), (QList<int>{0, 0, 0, 0, 0}));
    ASSERT_FALSE(reports.done.isEmpty());
    EXPECT_EQ(reports.done.back(), sent.size());
    EXPECT_EQ(reports.totals.back(), sent.size());
  }
}

VM_INSTANTIATE_ENGINE_TEST_ON(RecordEditorStoreOnSqliteTest, vm::DbEngine::SQLite);

}  // namespace

// Numbering many records by set statements on every engine: the numbers the
// engine composes are the ones the pattern gives, in the order chosen, only
// empty ones when asked, and the shared counter moves past them.
#include "core/database/Schema.h"
#include "core/numbering/CustomerNumber.h"
#include "core/numbering/CustomerNumberCounter.h"
#include "core/numbering/CustomerNumbering.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/CancelHandle.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vm;

namespace {

class CustomerNumberingTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    // Entered in the order C3, C1, C2; C2 already has a number.
    for (const auto& [id, day, number] : {std::tuple{"C1", 2, ""}, std::tuple{"C2", 3, "OLD"}, std::tuple{"C3", 1, ""}})
      db().execute(
          QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, InputDate, AutoID) VALUES (?, ?, ?, ?)"),
          {QString::fromLatin1(id), QStringLiteral("客户"), QDate(2024, 1, day), QString::fromLatin1(number)});
  }
  QString number(const char* id) {
    return QueryScalar(db(), QStringLiteral("SELECT AutoID FROM CLIENTINFO WHERE ClientID = ?"),
                       {QString::fromLatin1(id)})
        .toString();
  }
  static NumberingTarget byEntryDate() {
    NumberingTarget t;
    t.scope = NumberingScope::All;
    t.sortField = QStringLiteral("InputDate");
    return t;
  }
};

TEST_P(CustomerNumberingTest, TheEngineWritesTheNumbersThePatternGives) {
  struct Case {
    const char* pattern;
    qint64 counter;
  };
  const Case cases[] = {
      {"A%.4d", 1000}, {"A%.4d", 99998}, {"%d", 7},          {"K-%6.3d号", 5},
      {"%-5d|", 41},   {"%%%.2u%%", 8},  {"%8d", 123456789}, {"编号%.6d", 0},
  };
  for (const Case& c : cases) {
    const QString pattern = QString::fromUtf8(c.pattern);
    SCOPED_TRACE(c.pattern);
    const NumberingOutcome out = NumberTarget(db(), byEntryDate(), pattern, c.counter, false);
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.given, 3);
    EXPECT_EQ(out.counter, c.counter + 3);
    EXPECT_EQ(number("C3"), *FormatAutoID(pattern, c.counter + 1));
    EXPECT_EQ(number("C1"), *FormatAutoID(pattern, c.counter + 2));
    EXPECT_EQ(number("C2"), *FormatAutoID(pattern, c.counter + 3));
  }
}

TEST_P(CustomerNumberingTest, OnlyEmptyNumbersAreGivenAndTheSharedCounterMovesOn) {
  std::vector<std::pair<int, int>> steps;
  const NumberingOutcome out = NumberTarget(
      db(), byEntryDate(), QStringLiteral("A%.4d"), 1000, true,
      [&](int visited, int total, const QString&) { steps.emplace_back(visited, total); }, 2);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.given, 2);
  EXPECT_EQ(out.counter, 1003);
  EXPECT_EQ(number("C3"), QStringLiteral("A1001"));
  EXPECT_EQ(number("C1"), QStringLiteral("A1002"));
  EXPECT_EQ(number("C2"), QStringLiteral("OLD"));
  // The size of the work is said once the places are known.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {2, 3}, {3, 3}}));
  // A number taken in the editor afterwards is past the numbered ones.
  EXPECT_EQ(TakeCustomerNumber(db(), QStringLiteral("A%.4d"), 0).number, QStringLiteral("A1004"));
}

TEST_P(CustomerNumberingTest, AStoppedRunKeepsTheStepsDone) {
  for (const NumberingScope scope : {NumberingScope::All, NumberingScope::View}) {
    SCOPED_TRACE(scope == NumberingScope::All ? "set statements" : "row by row");
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET AutoID = ''"));
    NumberingTarget target = byEntryDate();
    target.scope = scope;
    target.viewSql = QStringLiteral("SELECT * FROM CLIENTINFO ORDER BY InputDate");
    std::atomic<bool> stop{false};
    const NumberingOutcome out = NumberTarget(
        db(), target, QStringLiteral("A%.4d"), 0, true,
        [&](int visited, int, const QString&) {
          if (visited > 0) stop = true;
        },
        1, &stop);
    EXPECT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.given, 1);
    // The record written (in the order of the places, or of the table on
    // SQLite) has its place's number, the others none; the counter passes it.
    int numbered = 0;
    for (const auto& [id, place] : {std::pair{"C3", 1}, std::pair{"C1", 2}, std::pair{"C2", 3}}) {
      const QString got = number(id);
      if (got.isEmpty()) continue;
      ++numbered;
      EXPECT_EQ(got, *FormatAutoID(QStringLiteral("A%.4d"), place)) << id;
      EXPECT_GE(out.counter, place) << id;
    }
    EXPECT_EQ(numbered, 1);
  }
}

VM_INSTANTIATE_ENGINE_TEST(CustomerNumberingTest);

// A server writes a few thousand wide rows a second: parts as large as the
// caller's batch kept the progress still for many seconds. The first part is
// small whatever the batch, and every place is numbered once, in order.
// The window hears the size of the work as soon as the places are known.
class CustomerNumberingOnServerTest : public CustomerNumberingTest {};

TEST_P(CustomerNumberingOnServerTest, TheFirstPartIsSmallWhateverTheBatch) {
  db().execute(QStringLiteral(
      "INSERT INTO CLIENTINFO (ClientID, ClientName, InputDate, AutoID) SELECT 'G' || lpad(n::text, 5, '0'), "
      "'客户', DATE '2024-02-01' + n, '' FROM generate_series(1, 6000) n"));
  std::vector<int> visits;
  const NumberingOutcome out = NumberTarget(
      db(), byEntryDate(), QStringLiteral("A%.5d"), 0, false,
      [&](int visited, int total, const QString&) {
        EXPECT_EQ(total, 6003);
        visits.push_back(visited);
      },
      50000);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.given, 6003);
  // The size of the work first, before any record is written.
  ASSERT_GE(visits.size(), 3u) << "the whole batch in one part";
  EXPECT_EQ(visits.front(), 0);
  EXPECT_GT(visits[1], 0);
  EXPECT_LE(visits[1], 2000);
  EXPECT_EQ(visits.back(), 6003);
  EXPECT_TRUE(std::is_sorted(visits.begin(), visits.end()));
  EXPECT_EQ(number("C3"), QStringLiteral("A00001"));
  EXPECT_EQ(number("G06000"), QStringLiteral("A06003"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(DISTINCT AutoID) FROM CLIENTINFO")).toInt(), 6003);
}

// Taking the order of a large target is one statement of seconds before
// the size of the work is known: beside the window it gives word every half
// second all the same, as the bar's first stage (thousandths of it, no
// number), never going back; the numbering then goes on as ever. The
// statement is held by another session's lock on the customers.
TEST_P(CustomerNumberingOnServerTest, TakingTheOrderGivesWordWhileItRuns) {
  struct Report {
    int visited, total;
    QString number;
  };
  std::mutex mutex;
  std::condition_variable heard;
  QList<Report> reports;
  db().beginTransaction();
  db().execute(QStringLiteral("LOCK TABLE CLIENTINFO IN ACCESS EXCLUSIVE MODE"));
  NumberingOutcome out;
  std::thread worker([&, settings = db().settings()] {
    std::unique_ptr<Database> conn = Database::open(settings);
    out = NumberTarget(*conn, byEntryDate(), QStringLiteral("A%.5d"), 0, false,
                       [&](int visited, int total, const QString& number) {
                         std::lock_guard lock(mutex);
                         reports.append({visited, total, number});
                         heard.notify_all();
                       });
  });
  {
    // A bound that keeps a broken numbering from hanging the test.
    std::unique_lock lock(mutex);
    EXPECT_TRUE(heard.wait_for(lock, std::chrono::seconds(20), [&] { return reports.size() >= 4; }))
        << "no word while the order was being taken";
  }
  db().rollback();
  worker.join();
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.given, 3);
  EXPECT_EQ(number("C3"), QStringLiteral("A00001"));
  EXPECT_EQ(number("C2"), QStringLiteral("A00003"));
  // The first stage, then the records; each stage only forward.
  ASSERT_GE(reports.size(), 6);
  int stage = 0;
  for (int i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    if (stage == 0 && r.total == 3) stage = 1;
    if (stage == 0) {
      EXPECT_EQ(r.total, 1000);
      EXPECT_LT(r.visited, 1000);
      EXPECT_TRUE(r.number.isEmpty());
    } else {
      EXPECT_EQ(r.total, 3);
    }
    if (i > 0 && reports[i - 1].total == r.total) EXPECT_GE(r.visited, reports[i - 1].visited);
  }
  EXPECT_EQ(reports.front().total, 1000) << "the first word came after the order";
  EXPECT_EQ(reports.back().visited, 3);
  EXPECT_EQ(reports.back().number, QStringLiteral("A00003"));
}

VM_INSTANTIATE_ENGINE_TEST_ON(CustomerNumberingOnServerTest, vm::DbEngine::PostgreSQL);

// SQLite reads the places of the target's records on the numbering's own
// thread, and sorts them all before the first (seconds at a million
// records by a column without an index), with no record to report yet.
// The engine gives word from inside that work, the bar's first stage as on
// a server; a stop ends it there with nothing numbered. Here the target is
// a result whose statement goes on while the test holds it (a function of
// the test's counts on while held).
class CustomerNumberingOnSqliteTest : public CustomerNumberingTest {};

TEST_P(CustomerNumberingOnSqliteTest, ReadingThePlacesGivesWordWhileItRuns) {
  for (const bool stopThen : {false, true}) {
    SCOPED_TRACE(stopThen ? "stopped" : "released");
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET AutoID = ''"));
    struct Hold {
      std::atomic<int> entered{0};  // statements of the target begun
      std::atomic<bool> held{true};
    } hold;
    struct Report {
      int visited, total;
      QString number;
      bool whileHeld;
    };
    std::mutex mutex;
    std::condition_variable heard;
    QList<Report> reports;
    int heardWhileHeld = 0;
    bool ended = false;
    std::atomic<bool> stop{false};
    NumberingOutcome out;
    NumberingTarget target = byEntryDate();
    target.scope = NumberingScope::Selected;
    target.resultSql = QStringLiteral(
        "SELECT ClientID FROM CLIENTINFO WHERE (WITH RECURSIVE held(i) AS (SELECT test_enter() UNION ALL "
        "SELECT i + 1 FROM held WHERE test_held()) SELECT count(*) FROM held) > 0");
    std::thread worker([&, settings = db().settings()] {
      std::unique_ptr<Database> conn = Database::open(settings);
      sqlite3* engine = SqliteConnectionOf(conn->handle().driver());
      sqlite3_create_function_v2(
          engine, "test_enter", 0, SQLITE_UTF8, &hold,
          [](sqlite3_context* context, int, sqlite3_value**) {
            sqlite3_result_int(context, ++static_cast<Hold*>(sqlite3_user_data(context))->entered);
          },
          nullptr, nullptr, nullptr);
      sqlite3_create_function_v2(
          engine, "test_held", 0, SQLITE_UTF8, &hold,
          [](sqlite3_context* context, int, sqlite3_value**) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            sqlite3_result_int(context, static_cast<Hold*>(sqlite3_user_data(context))->held ? 1 : 0);
          },
          nullptr, nullptr, nullptr);
      const NumberingOutcome result = NumberTarget(
          *conn, target, QStringLiteral("A%.5d"), 0, false,
          [&](int visited, int total, const QString& number) {
            std::lock_guard lock(mutex);
            const bool whileHeld = hold.held && hold.entered > 0;
            reports.append({visited, total, number, whileHeld});
            if (whileHeld) ++heardWhileHeld;
            heard.notify_all();
          },
          50000, &stop);
      std::lock_guard lock(mutex);
      out = result;
      ended = true;
      heard.notify_all();
    });
    {
      // Bounds that keep a broken numbering from hanging the test.
      std::unique_lock lock(mutex);
      EXPECT_TRUE(heard.wait_for(lock, std::chrono::seconds(20), [&] { return heardWhileHeld >= 4; }))
          << "no word while the places were being read";
      // The stop must end the statement the test still holds.
      if (stopThen) {
        stop = true;
        EXPECT_TRUE(heard.wait_for(lock, std::chrono::seconds(20), [&] { return ended; }))
            << "the stop did not end the held statement";
      }
    }
    hold.held = false;
    worker.join();
    EXPECT_EQ(hold.entered, 1) << "the target was read more than once";
    for (const Report& r : reports) {
      if (!r.whileHeld) continue;
      EXPECT_EQ(r.total, 1000);
      EXPECT_LT(r.visited, 1000);
      EXPECT_TRUE(r.number.isEmpty());
    }
    const int numbered =
        QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE AutoID <> ''")).toInt();
    if (stopThen) {
      EXPECT_TRUE(out.ok()) << out.error.toStdString();
      EXPECT_TRUE(out.stopped);
      EXPECT_EQ(out.given, 0);
      EXPECT_EQ(out.counter, 0);
      EXPECT_EQ(numbered, 0);
      continue;
    }
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.given, 3);
    EXPECT_EQ(numbered, 3);
    EXPECT_EQ(number("C3"), QStringLiteral("A00001"));
    EXPECT_EQ(number("C1"), QStringLiteral("A00002"));
    EXPECT_EQ(number("C2"), QStringLiteral("A00003"));
    // The first stage, then the records; each stage only forward.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.front().total, 1000) << "the first word came after the places";
    for (int i = 1; i < reports.size(); ++i)
      if (reports[i - 1].total == reports[i].total) EXPECT_GE(reports[i].visited, reports[i - 1].visited);
    EXPECT_EQ(reports.back().visited, 3);
    EXPECT_EQ(reports.back().total, 3);
    EXPECT_EQ(reports.back().number, QStringLiteral("A00003"));
  }
}

VM_INSTANTIATE_ENGINE_TEST_ON(CustomerNumberingOnSqliteTest, vm::DbEngine::SQLite);

}  // namespace

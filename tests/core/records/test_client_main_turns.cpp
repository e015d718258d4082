// Every writer that can add a record's CLIENTMAIN row takes the writers'
// turn (core/records/ClientMainTurn.h): raced on two connections against the repair
// of a shown record (which adds the row a record lacks), or against each
// other, the record keeps exactly one row, on every engine.
#include "core/groups/GroupWrite.h"
#include "core/groups/RecordClassChoice.h"
#include "core/records/ClientMainTurn.h"
#include "core/records/RecordEditorStore.h"
#include "core/reminders/LunarBirthday.h"
#include "core/reminders/ReminderQueries.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <thread>

using namespace vm;

namespace {

const QDate kToday(2024, 2, 8);
const QDateTime kNow(kToday, QTime(7, 8, 9));
constexpr int kRecords = 30;
// More records than a fill takes one turn each for: it takes the table's.
constexpr int kManyRecords = 1100;

// One writer of a record's row: `prepare` runs on its connection before
// the two writers start together, `write` is the race.
struct Writer {
  std::function<void(Database&, const QString& id)> prepare;
  std::function<void(Database&, const QString& id)> write;
};

// The lunar marks of a reminder count (or of the reminder window): the
// records due, the record raced made due just before.
void markDue(Database& conn, const QString& id) {
  conn.execute(QStringLiteral("UPDATE CLIENTINFO SET IsRmCnBday = 1 WHERE ClientID = ?"), {id});
}
void markLunarBirthdays(Database& conn) {
  Transaction tx(conn);
  if (MarkLunarBirthdays(conn, 3, kToday) < 1) throw DbError(QStringLiteral("nothing due"), QString());
  tx.commit();
}

const Writer kShowing{{}, [](Database& c, const QString& id) {
                        if (!RepairClientMain(c, id, kNow).isValid())
                          throw DbError(QStringLiteral("no date"), QString());
                      }};
const Writer kGroupChoice{{}, [](Database& c, const QString& id) {
                            QString error;
                            if (!SetRecordClasses(c, id, {}, &error)) throw DbError(error, QString());
                          }};
const Writer kLunarMark{{}, [](Database& c, const QString& id) { MarkLunarBirthday(c, id, 2); }};
const Writer kLunarMarks{markDue, [](Database& c, const QString&) { markLunarBirthdays(c); }};
// Many records lack their row each time (their rows dropped before).
const Writer kManyLunarMarks{[](Database& c, const QString& id) {
                               markDue(c, id);
                               c.execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID LIKE 'many-%'"));
                             },
                             [](Database& c, const QString&) { markLunarBirthdays(c); }};

class ClientMainTurnsTest : public vmtest::InstalledEngineTest {
 protected:
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }

  // Records due for a lunar birthday reminder but not marked for one yet,
  // none with a CLIENTMAIN row.
  QStringList records(int n, const QString& prefix = {}) {
    QStringList ids;
    for (int i = 0; i < n; ++i) {
      vmtest::CustomerBuilder b(db());
      if (!prefix.isEmpty()) b.id(prefix + QString::number(i));
      ids << b.name(QStringLiteral("李四"))
                 .field(QStringLiteral("CnBirthday"), LunarDateText(kToday))
                 .field(QStringLiteral("IsRmCnBday"), prefix.isEmpty() ? 0 : 1)
                 .insert();
    }
    db().execute(QStringLiteral("DELETE FROM CLIENTMAIN"));
    return ids;
  }

  // The records among `ids` that have exactly one CLIENTMAIN row.
  int withOneRow(const QStringList& ids) {
    int n = 0;
    for (const QStringList& chunk : KeyChunks(ids))
      n += count(QStringLiteral("SELECT COUNT(*) FROM (SELECT CMID FROM CLIENTMAIN WHERE CMID IN (%1) "
                                "GROUP BY CMID HAVING COUNT(*) = 1) one")
                     .arg(Placeholders(chunk.size())),
                 KeyParams(chunk));
    return n;
  }

  // Both writers on each record, on connections of their own, starting
  // together; returns the writes that failed.
  int race(const QStringList& ids, const Writer& first, const Writer& second) {
    std::barrier meet(2);
    std::atomic<int> failures{0};
    const auto run = [&](const Writer& writer) {
      std::unique_ptr<Database> conn = Database::open(temp().settings());
      for (const QString& id : ids) {
        try {
          if (conn && writer.prepare) writer.prepare(*conn, id);
        } catch (const DbError&) {
          ++failures;
        }
        meet.arrive_and_wait();  // both begin on the record together
        try {
          if (!conn) throw DbError(QStringLiteral("no connection"), QString());
          writer.write(*conn, id);
        } catch (const DbError&) {
          ++failures;
        }
      }
    };
    std::thread a(run, std::cref(first)), b(run, std::cref(second));
    a.join();
    b.join();
    return failures;
  }
};

TEST_P(ClientMainTurnsTest, EveryWriterRacingAShowingLeavesOneRow) {
  const struct {
    const char* what;
    const Writer& first;
    const Writer& second;
    bool many;
  } cases[] = {
      {"a group choice", kShowing, kGroupChoice, false},
      {"a lunar mark", kLunarMark, kShowing, false},
      {"the lunar marks of a reminder count", kShowing, kLunarMarks, false},
      {"the lunar marks of many records", kManyLunarMarks, kShowing, true},
      {"two reminder counts at once", kLunarMarks, kLunarMarks, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    const QStringList many = c.many ? records(kManyRecords, QStringLiteral("many-")) : QStringList();
    const QStringList ids = records(kRecords);
    EXPECT_EQ(race(ids, c.first, c.second), 0);
    EXPECT_EQ(withOneRow(ids), kRecords);
    if (c.many) {
      EXPECT_EQ(withOneRow(many), kManyRecords);
    }
  }
}

// The turns of a fill go with its transaction (on SQLite the write
// transaction is the turn): another writer of one of those records waits
// for the fill to end, for a few records and for a great many.
TEST_P(ClientMainTurnsTest, AFillsTurnsHoldOtherWritersBackUntilItEnds) {
  for (const int n : {3, kManyRecords + 1}) {
    SCOPED_TRACE(n);
    const QStringList ids = records(3);
    QStringList turns = ids;
    while (turns.size() < n) turns << QStringLiteral("other-%1").arg(turns.size());
    db().beginTransaction();
    EXPECT_EQ(TakeClientMainTurns(db(), turns), GetParam() == DbEngine::PostgreSQL);
    std::atomic<bool> written{false};
    vmtest::LockWaitWatch waits(temp().settings());
    std::thread showing([&] {
      std::unique_ptr<Database> conn = Database::open(temp().settings());
      if (conn) RepairClientMain(*conn, ids[1], kNow);
      written = true;
    });
    EXPECT_TRUE(vmtest::WaitForState([&] { return waits.seen() || written; }));
    EXPECT_FALSE(written) << "the showing waits for the fill's turn";
    db().execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID) VALUES (?)"), {ids[1]});
    db().commit();
    showing.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(withOneRow(ids.mid(1, 1)), 1);
  }
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(ClientMainTurnsTest);

// Deleting many selected customers with their group links, bookkeeping
// rows, contacts and attachments as the main window's delete command does
// it (on a worker connection beside the event loop), and "删除全部记录",
// each beside the same writes done the best way the engine can: set-based
// DELETEs in one transaction, no GUI.
//
//   bench_delete_customers [--customers N] [--runs R] [--engine sqlite|postgresql|both]
//                          [--only delete-all]
//
// Each run fills a throw-away database (dropped at exit) with N selected
// customers, each in a group with a contact and an attachment, and N/4
// customers that stay. Figures by wall clock; the longest stall of the GUI
// thread's event loop during the command (bench/data/StallMeter).
//
// The command runs on the keys the window sends and on the records of a
// result (选择全部, the engine picking the keys from the result's
// statement). Yardsticks of the selected delete: (a) the keys sent into a
// temporary table by a prepared multi-row insert and the five set DELETEs
// over it, one transaction; (b) the five set DELETEs picking the records by
// a condition on the server, no keys sent at all. Of the delete of a
// result: (c) its keys picked into a temporary table by its statement and
// the five set DELETEs. All with the memory the command gives the engine
// (SQLite's page cache of 64 MB, PostgreSQL's hashes 64 MB). Goal: the
// command within 1.5 times (a) and (c), no stall over 50 ms, and word of
// the work at least every 2 s (also of "删除全部记录").
//
// The window asks before each of these commands and its worker's connection
// logs in while the question is shown: here it is open before the clock
// starts. "删除全部记录" and its yardstick take turns at going first, run by
// run. --only delete-all: that pair alone.
#include "bench/data/BenchTempDatabases.h"
#include "bench/data/EngineOptions.h"
#include "bench/data/RawSql.h"
#include "bench/data/StallMeter.h"
#include "bench/data/WallRatios.h"
#include "core/records/DataCleanup.h"
#include "core/records/RecordEditorStore.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/InstalledDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace vm;

namespace {

using Options = vmbench::EngineOptions;

// A key for number `n` that does not follow the numbers' order (an odd
// multiplier is a permutation mod 2^32), as GUID keys do not follow a grid's
// order.
QString keyOf(DbEngine e, const QString& n) {
  return e == DbEngine::PostgreSQL
             ? QStringLiteral("upper(lpad(to_hex((%1::bigint * 2654435761) % 4294967296), 8, '0'))").arg(n)
             : QStringLiteral("printf('%08X', (%1 * 2654435761) % 4294967296)").arg(n);
}

// The customers: selected ones (IsPublic = 1) with everything attached,
// others (IsPublic = 0) with a bookkeeping row. Returns the selected keys in
// the order of their numbers, as a grid sorted by name would give them.
QStringList fill(Database& db, int selected) {
  const DbEngine e = db.engine();
  const int all = selected + selected / 4;
  RawExec(db, QStringLiteral("BEGIN"));
  RawExec(db, QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, RangeEdit, IsPublic) "
                             "SELECT %1, 'customer' || n, 0, CASE WHEN n <= %2 THEN 1 ELSE 0 END FROM %3")
                  .arg(keyOf(e, QStringLiteral("n")))
                  .arg(selected)
                  .arg(RawNumbers(e, all)));
  RawExec(db, QStringLiteral("INSERT INTO CLIENTMAIN (CMID, Frequency) SELECT ClientID, 1 FROM CLIENTINFO"));
  RawExec(db, QStringLiteral(
                  "INSERT INTO CLASSRECORD (CLASSID, CID) SELECT 1, ClientID FROM CLIENTINFO WHERE IsPublic = 1"));
  RawExec(db,
          QStringLiteral("INSERT INTO CONTACT (ContactID, ClientID) SELECT 'K' || ClientID, ClientID FROM CLIENTINFO "
                         "WHERE IsPublic = 1"));
  RawExec(db, QStringLiteral("INSERT INTO ATTACHMENT (ClientID) SELECT ClientID FROM CLIENTINFO WHERE IsPublic = 1"));
  RawExec(db, QStringLiteral("COMMIT"));
  if (e == DbEngine::PostgreSQL)
    RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO, CLIENTMAIN, CLASSRECORD, CONTACT, ATTACHMENT"));
  QStringList ids;
  ids.reserve(selected);
  QSqlQuery q(db.handle());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(keyOf(e, QStringLiteral("n")), RawNumbers(e, selected))))
    qFatal("keys: %s", qPrintable(q.lastError().text()));
  while (q.next()) ids << q.value(0).toString();
  return ids;
}

void empty(Database& db) {
  for (const QString& table : AllRecordTables()) RawExec(db, QStringLiteral("DELETE FROM %1").arg(table));
  if (db.engine() == DbEngine::PostgreSQL)
    RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO, CLIENTMAIN, CLASSRECORD, CONTACT, ATTACHMENT"));
}

const char* const kOwned[][2] = {{"CLASSRECORD", "CID"},
                                 {"CLIENTMAIN", "CMID"},
                                 {"CLIENTINFO", "ClientID"},
                                 {"CONTACT", "ClientID"},
                                 {"ATTACHMENT", "ClientID"}};

// The memory the command gives the engine's hashes, on either side.
void beginWithMemory(Database& db) {
  if (db.engine() == DbEngine::SQLite) RawExec(db, QStringLiteral("PRAGMA cache_size = -65536"));
  RawExec(db, QStringLiteral("BEGIN"));
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("SET LOCAL work_mem = '64MB'"));
}

void fiveSetDeletes(Database& db, const QString& keysTable) {
  for (const auto& owned : kOwned)
    RawExec(db, QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT ClientID FROM %3)")
                    .arg(QLatin1String(owned[0]), QLatin1String(owned[1]), keysTable));
}

// The statement of a result holding the selected customers.
const QString kSelectedResult = QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE IsPublic = 1");

// Yardstick (c) of the delete of a result: its keys picked into a temporary
// table by its statement, the five set DELETEs.
void resultKeysAndSetDeletes(Database& db) {
  beginWithMemory(db);
  RawExec(db, QStringLiteral("CREATE TEMP TABLE bench_keys AS SELECT ClientID FROM CLIENTINFO WHERE 1 = 0"));
  RawExec(db, QStringLiteral("INSERT INTO bench_keys SELECT DISTINCT r.ClientID FROM (%1) r").arg(kSelectedResult));
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("ANALYZE bench_keys"));
  fiveSetDeletes(db, QStringLiteral("bench_keys"));
  RawExec(db, QStringLiteral("DROP TABLE bench_keys"));
  RawExec(db, QStringLiteral("COMMIT"));
}

// Yardstick (a): the keys into a temporary table, the five set DELETEs.
void keysAndSetDeletes(Database& db, const QStringList& ids) {
  beginWithMemory(db);
  RawExec(db, QStringLiteral("CREATE TEMP TABLE bench_keys AS SELECT ClientID FROM CLIENTINFO WHERE 1 = 0"));
  constexpr int kRows = 500;
  QSqlQuery insert(db.handle());
  insert.prepare(QStringLiteral("INSERT INTO bench_keys VALUES ") + QStringLiteral("(?),").repeated(kRows).chopped(1));
  int from = 0;
  for (; from + kRows <= ids.size(); from += kRows) {
    for (int i = 0; i < kRows; ++i) insert.bindValue(i, ids[from + i]);
    if (!insert.exec()) qFatal("keys: %s", qPrintable(insert.lastError().text()));
  }
  for (; from < ids.size(); ++from) {
    QSqlQuery one(db.handle());
    one.prepare(QStringLiteral("INSERT INTO bench_keys VALUES (?)"));
    one.addBindValue(ids[from]);
    if (!one.exec()) qFatal("keys: %s", qPrintable(one.lastError().text()));
  }
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("ANALYZE bench_keys"));
  fiveSetDeletes(db, QStringLiteral("bench_keys"));
  RawExec(db, QStringLiteral("DROP TABLE bench_keys"));
  RawExec(db, QStringLiteral("COMMIT"));
}

// Yardstick (b): the records picked on the server; CLIENTINFO goes last,
// as the others are found through it.
void setDeletesByCondition(Database& db) {
  beginWithMemory(db);
  for (const auto& owned : kOwned) {
    if (QLatin1String(owned[0]) == QLatin1String("CLIENTINFO")) continue;
    RawExec(db, QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT ClientID FROM CLIENTINFO WHERE IsPublic = 1)")
                    .arg(QLatin1String(owned[0]), QLatin1String(owned[1])));
  }
  RawExec(db, QStringLiteral("DELETE FROM CLIENTINFO WHERE IsPublic = 1"));
  RawExec(db, QStringLiteral("COMMIT"));
}

void deleteAllByEngine(Database& db) {
  RawExec(db, QStringLiteral("BEGIN"));
  for (const QString& table : AllRecordTables()) RawExec(db, QStringLiteral("DELETE FROM %1").arg(table));
  RawExec(db, QStringLiteral("COMMIT"));
}

// The worker's connection, opened while the window's question is shown.
std::unique_ptr<ConnectionAhead> askedWorker(const Database& db) {
  const int before = ConnectionAhead::connectionsOpen();
  auto worker = std::make_unique<ConnectionAhead>(db.settings());
  while (ConnectionAhead::connectionsOpen() <= before) QThread::msleep(1);
  return worker;
}

bool onlyDeleteAll() {
  const QStringList args = QCoreApplication::arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--only"));
  return at >= 0 && args.value(at + 1) == QLatin1String("delete-all");
}

// The next fill meets tables of the same shape whichever side went before.
void vacuumAfterDeleteAll(Database& db) {
  if (db.engine() == DbEngine::PostgreSQL)
    RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO, CLIENTMAIN, CLASSRECORD, CONTACT, ATTACHMENT"));
}

void checkLeft(Database& db, int expected, const char* what) {
  const int left = RawInt(db, QStringLiteral("SELECT count(*) FROM CLIENTINFO")) +
                   RawInt(db, QStringLiteral("SELECT count(*) FROM CONTACT"));
  if (left != expected) qFatal("%s left %d rows, expected %d", what, left, expected);
}

void runEngine(DbEngine engine, const Options& o) {
  const QString name = engine == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
  Database& db = BenchTempDatabase(engine, [](Database& d) {
                   vmtest::InstallDatabase(d);
                   d.execute(QStringLiteral("INSERT INTO CLASS(ID,PID,Caption) VALUES(1,0,'客户')"));
                 }).db();
  const int kept = o.customers / 4;
  // The commands measured run under the program's answer limit, the rest
  // without one.
  const int programLimit = ServerAnswerLimitMs();
  const AnswerLimitScope raw(kNoAnswerLimitMs);
  std::printf("%s, %d selected customers of %d\n", qPrintable(name), o.customers, o.customers + kept);
  std::fflush(stdout);
  // A command as the window runs it: its worker opened while the question
  // was shown, its clock, the longest wait for word of the work (from the
  // start to the first report, between two, from the last to the end) and
  // the window's longest stall meanwhile.
  using Work =
      std::function<void(Database & conn, const std::function<void(int, int)>& onProgress, StatementStop& stop)>;
  const auto timeCommand = [&](const QString& what, const Work& work) {
    StallMeter stall;
    StatementStop stop;
    QElapsedTimer since;
    double longestGapMs = 0;
    const std::function<void(int, int)> onProgress = [&](int, int) {
      longestGapMs = std::max(longestGapMs, since.nsecsElapsed() / 1e6);
      since.restart();
    };
    const std::unique_ptr<ConnectionAhead> worker = askedWorker(db);
    stall.start();
    since.start();
    {
      WallTimer t(what);
      const AnswerLimitScope program(programLimit);
      RunBeside(*worker, &db, stop, [&](Database& conn) { work(conn, onProgress, stop); });
    }
    longestGapMs = std::max(longestGapMs, since.nsecsElapsed() / 1e6);
    WallTimes()[what + QStringLiteral(": progress gap")].push_back(longestGapMs);
    WallTimes()[what + QStringLiteral(": stall")].push_back(stall.stopMs());
  };
  for (int run = 0; run < o.runs; ++run) {
    // The command as the window runs it, on the keys it sends and on the
    // records of a result (选择全部).
    for (const bool ofResult : {false, true}) {
      if (onlyDeleteAll()) break;
      const QString what = name + (ofResult ? QStringLiteral(" delete result") : QStringLiteral(" delete selected"));
      const QStringList ids = fill(db, o.customers);
      DeleteOutcome out;
      timeCommand(what, [&](Database& conn, const auto& onProgress, StatementStop& stop) {
        out = ofResult ? DeleteClientRecordsOfResult(conn, kSelectedResult, onProgress, &stop, 0, o.customers)
                       : DeleteClientRecordsBatch(conn, ids, onProgress, &stop);
      });
      if (!out.ok() || out.deleted != o.customers) qFatal("delete failed: %s", qPrintable(out.error));
      checkLeft(db, kept, "the command");
      empty(db);
    }

    if (!onlyDeleteAll()) {
      fill(db, o.customers);
      {
        WallTimer t(name + QStringLiteral(" result keys + 5 set DELETEs"));
        resultKeysAndSetDeletes(db);
      }
      checkLeft(db, kept, "result keys + set deletes");
      empty(db);

      QStringList ids = fill(db, o.customers);
      {
        WallTimer t(name + QStringLiteral(" keys + 5 set DELETEs"));
        keysAndSetDeletes(db, ids);
      }
      checkLeft(db, kept, "keys + set deletes");
      empty(db);

      fill(db, o.customers);
      {
        WallTimer t(name + QStringLiteral(" 5 set DELETEs by condition"));
        setDeletesByCondition(db);
      }
      checkLeft(db, kept, "set deletes by condition");
      empty(db);
    }

    // "删除全部记录", and the engine's five DELETEs; each goes first every
    // other run.
    const auto deleteAll = [&] {
      fill(db, o.customers);
      bool done = false;
      timeCommand(name + QStringLiteral(" delete all"),
                  [&](Database& conn, const auto& onProgress, StatementStop& stop) {
                    done = DeleteAllRecords(conn, onProgress, &stop);
                  });
      if (!done) qFatal("delete all failed");
      checkLeft(db, 0, "delete all");
      vacuumAfterDeleteAll(db);
    };
    const auto engineDeletesAll = [&] {
      fill(db, o.customers);
      {
        WallTimer t(name + QStringLiteral(" 5 DELETEs of all rows"));
        deleteAllByEngine(db);
      }
      checkLeft(db, 0, "the engine's delete all");
      vacuumAfterDeleteAll(db);
    };
    if (run % 2 == 0) {
      deleteAll();
      engineDeletesAll();
    } else {
      engineDeletesAll();
      deleteAll();
    }
    if (onlyDeleteAll()) {
      std::printf("run %d (%s first): delete all %.0f ms (stall %.1f ms, progress gap %.0f ms), engine %.0f ms\n",
                  run + 1, run % 2 == 0 ? "the command" : "the engine",
                  WallTimes()[name + QStringLiteral(" delete all")].back(),
                  WallTimes()[name + QStringLiteral(" delete all: stall")].back(),
                  WallTimes()[name + QStringLiteral(" delete all: progress gap")].back(),
                  WallTimes()[name + QStringLiteral(" 5 DELETEs of all rows")].back());
      std::fflush(stdout);
      continue;
    }
    std::printf(
        "run %d: delete selected %.0f ms (stall %.1f ms, progress gap %.0f ms), keys + set deletes %.0f ms, by "
        "condition %.0f ms; delete result %.0f ms (progress gap %.0f ms), result keys + set deletes %.0f ms; "
        "delete all %.0f ms (stall %.1f ms, progress gap %.0f ms), engine %.0f ms\n",
        run + 1, WallTimes()[name + QStringLiteral(" delete selected")].back(),
        WallTimes()[name + QStringLiteral(" delete selected: stall")].back(),
        WallTimes()[name + QStringLiteral(" delete selected: progress gap")].back(),
        WallTimes()[name + QStringLiteral(" keys + 5 set DELETEs")].back(),
        WallTimes()[name + QStringLiteral(" 5 set DELETEs by condition")].back(),
        WallTimes()[name + QStringLiteral(" delete result")].back(),
        WallTimes()[name + QStringLiteral(" delete result: progress gap")].back(),
        WallTimes()[name + QStringLiteral(" result keys + 5 set DELETEs")].back(),
        WallTimes()[name + QStringLiteral(" delete all")].back(),
        WallTimes()[name + QStringLiteral(" delete all: stall")].back(),
        WallTimes()[name + QStringLiteral(" delete all: progress gap")].back(),
        WallTimes()[name + QStringLiteral(" 5 DELETEs of all rows")].back());
    std::fflush(stdout);
  }
  std::printf("medians of %d runs:\n", o.runs);
  if (onlyDeleteAll()) {
    PrintWallRatio(name + QStringLiteral(" delete all"), name + QStringLiteral(" 5 DELETEs of all rows"), 1.5);
    std::printf("longest wait for progress: delete all %.0f ms (goal <= 2000 ms)\n",
                MedianWallMs(name + QStringLiteral(" delete all: progress gap")));
    std::fflush(stdout);
    return;
  }
  PrintWallRatio(name + QStringLiteral(" delete selected"), name + QStringLiteral(" keys + 5 set DELETEs"), 1.5);
  PrintWallRatio(name + QStringLiteral(" delete selected"), name + QStringLiteral(" 5 set DELETEs by condition"), 1.5);
  PrintWallRatio(name + QStringLiteral(" delete result"), name + QStringLiteral(" result keys + 5 set DELETEs"), 1.5);
  PrintWallRatio(name + QStringLiteral(" delete all"), name + QStringLiteral(" 5 DELETEs of all rows"), 1.5);
  std::printf("longest stall: delete selected %.1f ms, delete all %.1f ms (goal <= 50 ms)\n",
              MedianWallMs(name + QStringLiteral(" delete selected: stall")),
              MedianWallMs(name + QStringLiteral(" delete all: stall")));
  std::printf(
      "longest wait for progress: delete selected %.0f ms, delete result %.0f ms, delete all %.0f ms (goal <= 2000 "
      "ms)\n",
      MedianWallMs(name + QStringLiteral(" delete selected: progress gap")),
      MedianWallMs(name + QStringLiteral(" delete result: progress gap")),
      MedianWallMs(name + QStringLiteral(" delete all: progress gap")));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  return vmbench::RunOnEngines(
      argc, argv, "bench_delete_customers [--customers N] [--runs R] [--engine sqlite|postgresql|both]", runEngine);
}

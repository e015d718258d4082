// 自动添加编号 over every customer (sorted by entry date, only empty
// numbers), as the numbering dialog does it, beside the same writes done the
// best way the engine can: one UPDATE … FROM (SELECT …, row_number() OVER
// (ORDER BY InputDate)) in one transaction, the number composed by the
// engine (SQLite's printf, PostgreSQL's lpad). Both run on the same
// database with the same indexes, timed by the wall clock, best of
// `--runs`; the figures, their ratio, the longest wait between two
// progress reports, the wait before the first and the longest stall of the
// calling thread's event loop (the dialog's window) are printed.
// The goals: the numbering within 1.5 times the yardstick, no stall over
// 50 ms, on each engine.
//
//   bench_numbering [--customers=100000] [--runs=3] [--engine=sqlite|postgresql|both]
//                   [--db=FILE | --pgdb=NAME] [--sort=FIELD]
// PostgreSQL runs too when VOMARK_TEST_PG is set. --db / --pgdb: on a copy
// of bench_view_million's customers (wide rows, as users have them; it
// writes their numbers) instead of a generated table of narrow rows.
// --sort: a customer column in place of the entry date, one without an
// index for the engine's whole sort before the first place.
#include "bench/data/BenchDatabase.h"
#include "bench/data/StallMeter.h"
#include "core/database/DatabaseHelpers.h"
#include "core/numbering/CustomerNumbering.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

const QString kPattern = QStringLiteral("A%.6d");

int argument(int argc, char** argv, const char* name, int fallback) {
  const QByteArray prefix = QByteArray("--") + name + '=';
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith(prefix)) return QByteArray(argv[i]).mid(prefix.size()).toInt();
  return fallback;
}

QString textArgument(int argc, char** argv, const char* name) {
  const QByteArray prefix = QByteArray("--") + name + '=';
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith(prefix)) return QString::fromLocal8Bit(QByteArray(argv[i]).mid(prefix.size()));
  return {};
}

void fill(vm::Database& db, int customers) {
  constexpr int kRowsPerInsert = 200;
  const QString row = QStringLiteral("(?,?,?,0,0)");
  const QString head =
      QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,InputDate,RangeEdit,IsPublic) VALUES ");
  const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
  vm::Transaction tx(db);
  QSqlQuery full(db.handle());
  full.prepare(head + QStringList(kRowsPerInsert, row).join(QLatin1Char(',')));
  for (int i = 0; i < customers;) {
    const int rows = std::min(kRowsPerInsert, customers - i);
    QSqlQuery part(db.handle());
    QSqlQuery& q = rows == kRowsPerInsert ? full : part;
    if (rows != kRowsPerInsert) q.prepare(head + QStringList(rows, row).join(QLatin1Char(',')));
    for (int r = 0; r < rows; ++r, ++i) {
      q.addBindValue(vm::NewGuidText());
      q.addBindValue(QStringLiteral("客户%1").arg(i));
      // Not in key order, so the order of the numbers is the sort's work.
      q.addBindValue(vm::SqlDateTimeText(start.addSecs(static_cast<qint64>((i * 7919LL) % customers) * 60)));
    }
    if (!q.exec()) qFatal("fill failed: %s", qPrintable(q.lastError().text()));
  }
  tx.commit();
}

// Every number empty again; on PostgreSQL the old row versions are cleared
// away too, so each run writes into a table of the same shape.
void clearNumbers(vm::Database& db) {
  db.execute(QStringLiteral("UPDATE CLIENTINFO SET AutoID = ''"));
  if (db.engine() == vm::DbEngine::PostgreSQL) {
    QSqlQuery q(db.handle());
    if (!q.exec(QStringLiteral("VACUUM ANALYZE CLIENTINFO")))
      qFatal("vacuum failed: %s", qPrintable(q.lastError().text()));
  }
}

struct Run {
  double ms = 0;
  double longestGapMs = 0;  // between two progress reports (or start and the first)
  double firstMs = 0;       // before the first progress report
  double stallMs = 0;       // the longest the event loop went without running
};

Run numbering(vm::Database& db, int customers, const QString& sortField) {
  vm::NumberingTarget target;
  target.scope = vm::NumberingScope::All;
  target.sortField = sortField;
  Run run;
  QElapsedTimer clock;
  qint64 last = 0;
  // The dialog's worker logs in while its question is shown: open before
  // the clock starts.
  const int before = vm::ConnectionAhead::connectionsOpen();
  vm::ConnectionAhead worker(db.settings());
  while (vm::ConnectionAhead::connectionsOpen() <= before) QThread::msleep(1);
  vm::StallMeter stalls;
  stalls.start();
  clock.start();
  // As the dialog runs it: beside this thread's event loop.
  const vm::NumberingOutcome out =
      vm::NumberTargetBeside(worker, target, kPattern, 0, true, [&](int, int, const QString&) {
        const qint64 now = clock.nsecsElapsed();
        if (run.firstMs == 0) run.firstMs = now / 1e6;
        run.longestGapMs = std::max(run.longestGapMs, (now - last) / 1e6);
        last = now;
      });
  run.ms = clock.nsecsElapsed() / 1e6;
  run.stallMs = stalls.stopMs();
  if (!out.ok() || out.given != customers) qFatal("numbering failed: %s", qPrintable(out.error));
  return run;
}

// The yardstick: one set statement in one transaction.
Run yardstick(vm::Database& db, int customers, const QString& sortField) {
  const QString number = db.engine() == vm::DbEngine::SQLite
                             ? QStringLiteral("printf('A%.6d', N.rn)")
                             : QStringLiteral(
                                   "'A' || CASE WHEN N.rn < 1000000 THEN lpad(N.rn::text, 6, '0') ELSE "
                                   "N.rn::text END");
  const QString sql = QStringLiteral(
                          "UPDATE CLIENTINFO SET AutoID = %1 FROM (SELECT ClientID, row_number() OVER (ORDER BY "
                          "%2, ClientID) AS rn FROM CLIENTINFO) AS N WHERE CLIENTINFO.ClientID = N.ClientID AND "
                          "(CLIENTINFO.AutoID IS NULL OR CLIENTINFO.AutoID = '')")
                          .arg(number, sortField);
  Run run;
  QElapsedTimer clock;
  clock.start();
  db.beginTransaction();
  QSqlQuery q(db.handle());
  if (!q.exec(sql)) qFatal("yardstick failed: %s", qPrintable(q.lastError().text()));
  const int written = q.numRowsAffected();
  db.commit();
  run.ms = clock.nsecsElapsed() / 1e6;
  run.longestGapMs = run.firstMs = run.stallMs = run.ms;
  if (written != customers) qFatal("yardstick wrote %d rows", written);
  return run;
}

// The two give the same numbers: the last in the order gets the highest.
void check(vm::Database& db, int customers, const QString& sortField) {
  const QString last =
      vm::QueryScalar(
          db, QStringLiteral("SELECT AutoID FROM CLIENTINFO ORDER BY %1 DESC, ClientID DESC LIMIT 1").arg(sortField))
          .toString();
  const QString expected = QStringLiteral("A%1").arg(customers, 6, 10, QLatin1Char('0'));
  if (last != expected) qFatal("last number %s, expected %s", qPrintable(last), qPrintable(expected));
}

void measure(const char* name, vm::DbEngine kind, int customers, int runs, const QString& stored,
             const QString& sortField) {
  std::unique_ptr<vmtest::TempDatabase> temp;
  std::unique_ptr<vm::Database> storedDb;
  if (stored.isEmpty()) {
    temp = std::make_unique<vmtest::TempDatabase>(kind);
    if (!temp->ok()) qFatal("no database: %s", qPrintable(temp->error()));
    vmtest::InstallDatabase(temp->db());
  } else {
    QString error;
    storedDb = vm::Database::open(vm::BenchSettings(kind, stored, stored), &error);
    if (!storedDb) qFatal("cannot open %s: %s", qPrintable(stored), qPrintable(error));
  }
  vm::Database& db = temp ? temp->db() : *storedDb;
  QElapsedTimer filling;
  filling.start();
  if (temp) {
    fill(db, customers);
    std::printf("%s: %d customers filled in %.1f s\n", name, customers, filling.elapsed() / 1000.0);
  } else {
    customers = vm::QueryScalar(db, QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")).toInt();
    std::printf("%s: %d stored customers of %s\n", name, customers, qPrintable(stored));
  }
  std::fflush(stdout);
  Run best{std::numeric_limits<double>::max()}, bestYard{std::numeric_limits<double>::max()};
  for (int r = 0; r < runs; ++r) {
    // Each goes first every other run.
    Run n, y;
    for (int turn = 0; turn < 2; ++turn) {
      clearNumbers(db);
      if ((turn + r) % 2 == 0)
        y = yardstick(db, customers, sortField);
      else
        n = numbering(db, customers, sortField);
      check(db, customers, sortField);
    }
    if (y.ms < bestYard.ms) bestYard = y;
    if (n.ms < best.ms) best = n;
    std::printf("  run %d: numbering %.0f ms, set statement %.0f ms\n", r + 1, n.ms, y.ms);
    std::fflush(stdout);
  }
  std::printf(
      "%s numbering %d customers: %.0f ms (%.0f records/s, order %s), set statement %.0f ms, ratio %.2f (goal <= 1.5); "
      "first progress after %.0f ms, longest between progress reports %.0f ms, longest stall of the "
      "window's thread %.1f ms (goal <= 50)\n",
      name, customers, best.ms, customers / (best.ms / 1000.0), qPrintable(sortField), bestYard.ms,
      best.ms / bestYard.ms, best.firstMs, best.longestGapMs, best.stallMs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int customers = argument(argc, argv, "customers", 100000);
  const int runs = std::max(1, argument(argc, argv, "runs", 3));
  // Each database is made and dropped inside measure(), while the
  // application and its SQL drivers still exist.
  QByteArray engine = "both";
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith("--engine=")) engine = QByteArray(argv[i]).mid(9);
  const QString file = textArgument(argc, argv, "db"), pgdb = textArgument(argc, argv, "pgdb");
  QString sortField = textArgument(argc, argv, "sort");
  if (sortField.isEmpty()) sortField = QStringLiteral("InputDate");
  if (engine != "postgresql") measure("SQLite", vm::DbEngine::SQLite, customers, runs, file, sortField);
  if (engine != "sqlite" && !qEnvironmentVariableIsEmpty("VOMARK_TEST_PG"))
    measure("PostgreSQL", vm::DbEngine::PostgreSQL, customers, runs, pgdb, sortField);
  return 0;
}

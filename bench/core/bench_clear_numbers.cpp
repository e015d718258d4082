// 删除编号 over every customer as the numbering dialog runs it (on a worker
// connection beside the event loop, in steps with progress), beside the
// same writes done the best way the engine can: one set UPDATE in one
// transaction. Figures by wall clock (medians), the first progress report
// and the longest stall of the GUI thread's event loop during the command
// (StallMeter). Goals: within 1.5 times the yardstick, no stall over 50 ms.
//
//   bench_clear_numbers [--customers 100000] [--runs R] [--engine sqlite|postgresql|both]
#include "bench/data/EngineOptions.h"
#include "bench/data/RawSql.h"
#include "bench/data/StallMeter.h"
#include "bench/data/WallRatios.h"
#include "core/numbering/CustomerNumbering.h"
#include "platform/database/Database.h"
#include "platform/database/StatementStop.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace vm;

namespace {

using Options = vmbench::EngineOptions;

const QString kNumbered = QStringLiteral("(AutoID IS NULL OR AutoID <> '')");

// Keys out of entry order, as GUID keys are.
QString keyOf(DbEngine e) {
  return e == DbEngine::PostgreSQL
             ? QStringLiteral("upper(lpad(to_hex((n::bigint * 2654435761) % 4294967296), 8, '0'))")
             : QStringLiteral("printf('%08X', (n * 2654435761) % 4294967296)");
}

void fill(Database& db, int customers) {
  const DbEngine e = db.engine();
  RawExec(db, QStringLiteral("BEGIN"));
  RawExec(db, QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, RangeEdit, IsPublic, AutoID) "
                             "SELECT %1, '客户' || n, 0, 0, 'A' || n FROM %2")
                  .arg(keyOf(e), RawNumbers(e, customers)));
  RawExec(db, QStringLiteral("COMMIT"));
}

// Every record numbered again; on PostgreSQL the old row versions are
// cleared away, so each run writes into a table of the same shape.
void renumber(Database& db) {
  RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET AutoID = 'A' || ClientID"));
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO"));
}

void measure(Database& db, const QString& prefix, int customers, int run) {
  const QString command = prefix + QStringLiteral(" 删除编号");
  const QString yardstick = command + QStringLiteral(": set UPDATE");
  for (int turn = 0; turn < 2; ++turn) {
    renumber(db);
    if ((turn + run) % 2 == 0) {
      WallTimer t(yardstick);
      RawExec(db, QStringLiteral("BEGIN"));
      RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET AutoID = '' WHERE %1").arg(kNumbered));
      RawExec(db, QStringLiteral("COMMIT"));
    } else {
      StallMeter stall;
      StatementStop stop;
      QElapsedTimer clock;
      double firstProgressMs = -1;
      StepsOutcome out;
      stall.start();
      clock.start();
      const auto progress = ProgressOnGui(QCoreApplication::instance(), [&](int, int) {
        if (firstProgressMs < 0) firstProgressMs = clock.nsecsElapsed() / 1e6;
      });
      {
        WallTimer t(command);
        RunBeside(db.settings(), &db, stop,
                  [&](Database& worker) { out = ClearNumbers(worker, NumberingTarget(), progress, &stop); });
      }
      WallTimes()[command + QStringLiteral(": stall")].push_back(stall.stopMs());
      WallTimes()[command + QStringLiteral(": first progress")].push_back(firstProgressMs);
      if (!out.ok() || out.written != customers) qFatal("删除编号 cleared %d: %s", out.written, qPrintable(out.error));
    }
    if (RawInt(db, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1").arg(kNumbered)) != 0)
      qFatal("numbers left");
  }
  std::printf("  run %d %-28s %9.0f ms, set UPDATE %9.0f ms\n", run + 1, qPrintable(command),
              WallTimes()[command].back(), WallTimes()[yardstick].back());
  std::fflush(stdout);
}

void runEngine(DbEngine engine, const Options& o) {
  const QString name = engine == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
  const QString prefix = QStringLiteral("%1 %2k").arg(name).arg(o.customers / 1000);
  vmtest::TempDatabase temp(engine);
  if (!temp.ok()) qFatal("no database: %s", qPrintable(temp.error()));
  Database& db = temp.db();
  vmtest::InstallDatabase(db);
  QElapsedTimer filling;
  filling.start();
  fill(db, o.customers);
  std::printf("%s: %d customers filled in %.1f s\n", qPrintable(prefix), o.customers, filling.elapsed() / 1000.0);
  for (int run = 0; run < o.runs; ++run) measure(db, prefix, o.customers, run);
  const QString command = prefix + QStringLiteral(" 删除编号");
  PrintWallRatio(command, command + QStringLiteral(": set UPDATE"), 1.5);
  std::printf("  %s: first progress after %.0f ms, longest stall %.1f ms (goal <= 50 ms)\n", qPrintable(command),
              MedianWallMs(command + QStringLiteral(": first progress")),
              MedianWallMs(command + QStringLiteral(": stall")));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  return vmbench::RunOnEngines(
      argc, argv, "bench_clear_numbers [--customers N] [--runs R] [--engine sqlite|postgresql|both]", runEngine);
}

// 批量修改 as the batch window runs it (on a worker connection beside the
// event loop, with progress), beside the same writes done the best way the
// engine can: one set UPDATE in one transaction, no GUI. Three scopes:
// every record (one field); the records of one group (half of them, a
// condition the command steps through; the yardstick picks them by a
// subquery); the grid's rows (the other half, by the grid's statement:
// the command marks them first, the yardstick updates by the statement's
// condition); the grid's selection (the first half's keys as the grid hands
// them over; the yardstick again by their condition). The count for the
// window's question comes before the command, outside its time, as in the
// window.
//
//   bench_batch_modify [--customers 100000,1000000] [--runs R] [--engine sqlite|postgresql|both]
//                      [--scopes all,group,rows,selection]
//
// Each size fills a throw-away database once (dropped when its figures are
// printed); runs alternate which of the two goes first. Figures by wall
// clock (medians), the first progress report and the longest stall of the
// GUI thread's event loop during the command (bench/data/StallMeter).
// Goals: within 1.5 times the yardstick, no stall over 50 ms, and no
// faster growth than linear from one size to the next.
#include "bench/data/RawSql.h"
#include "bench/data/StallMeter.h"
#include "bench/data/WallRatios.h"
#include "core/BatchModify.h"
#include "platform/Database.h"
#include "platform/StatementStop.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace vm;

namespace {

struct Options {
  QList<int> sizes{100000};
  int runs = 3;
  bool sqlite = true;
  bool postgres = true;
  QStringList scopes{QStringLiteral("all"), QStringLiteral("group"), QStringLiteral("rows"),
                     QStringLiteral("selection")};
};

// A key for number n that does not follow the numbers' order, as GUID keys
// do not follow the order of entry.
QString keyOf(DbEngine e) {
  return e == DbEngine::PostgreSQL
             ? QStringLiteral("upper(lpad(to_hex((n::bigint * 2654435761) % 4294967296), 8, '0'))")
             : QStringLiteral("printf('%08X', (n * 2654435761) % 4294967296)");
}

// On PostgreSQL the old row versions are cleared away, so each run writes
// into a table of the same shape.
void tidy(Database& db) {
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO, CLASSRECORD"));
}

// Customers in group 1 (odd numbers) and group 2 (even numbers).
void fill(Database& db, int customers) {
  const DbEngine e = db.engine();
  RawExec(db, QStringLiteral("INSERT INTO CLASS(ID,PID,Caption) VALUES(1,0,'客户')"));
  RawExec(db, QStringLiteral("INSERT INTO CLASS(ID,PID,Caption) VALUES(2,0,'供应商')"));
  RawExec(db, QStringLiteral("BEGIN"));
  RawExec(db, QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, RangeEdit, IsPublic, ClientGrade, Remark) "
                             "SELECT %1, '客户' || n, 0, 0, '普通', CASE WHEN n % 2 = 0 THEN '2' ELSE '1' END FROM %2")
                  .arg(keyOf(e), RawNumbers(e, customers)));
  RawExec(db, QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) SELECT CASE WHEN Remark = '2' THEN 2 ELSE 1 END, "
                             "ClientID FROM CLIENTINFO"));
  RawExec(db, QStringLiteral("COMMIT"));
  tidy(db);
}

struct Scope {
  const char* option;
  const char* name;
  BatchMarkRequest request;
  QString yardstickWhere;  // the same records as a condition
  int records;
};

// The keys of the records `where` holds for, in the table's order, as the
// grid hands its selected rows over.
QStringList keysWhere(Database& db, const QString& where) {
  QStringList keys;
  QSqlQuery q(db.handle());
  if (!q.exec(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1").arg(where)))
    qFatal("keys: %s", qPrintable(q.lastError().text()));
  while (q.next()) keys << q.value(0).toString();
  return keys;
}

void measure(Database& db, const QString& prefix, const Scope& scope, int run) {
  QString value;
  const QString command = prefix + QStringLiteral(" ") + QLatin1String(scope.name);
  const QString yardstick = command + QStringLiteral(": set UPDATE");
  const auto check = [&](const char* who) {
    const int changed =
        RawInt(db, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientGrade = '%1'").arg(value));
    if (changed != scope.records) qFatal("%s changed %d of %d records", who, changed, scope.records);
  };
  for (int turn = 0; turn < 2; ++turn) {
    value = QStringLiteral("%1-R%2-%3").arg(QLatin1String(scope.name)).arg(run).arg(turn);
    tidy(db);
    if ((turn + run) % 2 == 0) {
      WallTimer t(yardstick);
      RawExec(db, QStringLiteral("BEGIN"));
      RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = '%1' WHERE %2").arg(value, scope.yardstickWhere));
      RawExec(db, QStringLiteral("COMMIT"));
    } else {
      // The window counts the records for its question (beside its loop)
      // before the change and hands the count on as the gauge's end.
      QElapsedTimer counting;
      counting.start();
      const int counted = CountScope(db, scope.request);
      WallTimes()[command + QStringLiteral(": count")].push_back(counting.nsecsElapsed() / 1e6);
      StallMeter stall;
      StatementStop stop;
      QElapsedTimer clock;
      double firstProgressMs = -1, firstMoveMs = -1;
      QString error;
      stall.start();
      clock.start();
      const auto progress = ProgressOnGui(QCoreApplication::instance(), [&](int done, int) {
        if (firstProgressMs < 0) firstProgressMs = clock.nsecsElapsed() / 1e6;
        if (done > 0 && firstMoveMs < 0) firstMoveMs = clock.nsecsElapsed() / 1e6;
      });
      {
        WallTimer t(command);
        RunBeside(db.settings(), &db, stop, [&](Database& worker) {
          try {
            ApplySetClause(worker, scope.request, QStringLiteral("ClientGrade = '%1'").arg(value), progress, &stop,
                           counted);
          } catch (const DbError& e) {
            error = e.message();
          }
        });
      }
      WallTimes()[command + QStringLiteral(": stall")].push_back(stall.stopMs());
      WallTimes()[command + QStringLiteral(": first progress")].push_back(firstProgressMs);
      WallTimes()[command + QStringLiteral(": first move")].push_back(firstMoveMs);
      if (!error.isEmpty()) qFatal("batch change failed: %s", qPrintable(error));
    }
    check(turn == 0 ? "first" : "second");
  }
  std::printf("  run %d %-34s %9.0f ms, set UPDATE %9.0f ms\n", run + 1, qPrintable(command),
              WallTimes()[command].back(), WallTimes()[yardstick].back());
  std::fflush(stdout);
}

void runSize(DbEngine engine, int customers, const Options& o) {
  const QString name = engine == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
  const QString prefix = QStringLiteral("%1 %2k").arg(name).arg(customers / 1000);
  vmtest::TempDatabase temp(engine);
  if (!temp.ok()) qFatal("no database: %s", qPrintable(temp.error()));
  Database& db = temp.db();
  vmtest::InstallDatabase(db);
  QElapsedTimer filling;
  filling.start();
  fill(db, customers);
  std::printf("%s: %d customers filled in %.1f s\n", qPrintable(prefix), customers, filling.elapsed() / 1000.0);
  std::fflush(stdout);
  const Scope scopes[] = {
      {"all", "every record", BatchMarkRequest::all(), QStringLiteral("1 = 1"), customers},
      // Each engine's fastest form: PostgreSQL hashes the group's links;
      // SQLite looks each record's links up by their key index (kept off
      // the group index, which it would otherwise walk for every record).
      {"group", "one group", BatchMarkRequest::groups({2}),
       engine == DbEngine::PostgreSQL
           ? QStringLiteral("ClientID IN (SELECT CID FROM CLASSRECORD WHERE CLASSID = 2)")
           : QStringLiteral(
                 "EXISTS (SELECT 1 FROM CLASSRECORD C WHERE C.CID = CLIENTINFO.ClientID AND +C.CLASSID = 2)"),
       customers / 2},
      {"rows", "grid rows",
       BatchMarkRequest::view(true, QStringLiteral("SELECT ClientID, ClientName FROM CLIENTINFO WHERE Remark = '1' "
                                                   "ORDER BY ClientName")),
       QStringLiteral("Remark = '1'"), customers - customers / 2},
      {"selection", "grid selection", BatchMarkRequest::selected(keysWhere(db, QStringLiteral("Remark = '2'"))),
       QStringLiteral("Remark = '2'"), customers / 2},
  };
  for (int run = 0; run < o.runs; ++run)
    for (const Scope& s : scopes)
      if (o.scopes.contains(QLatin1String(s.option))) measure(db, prefix, s, run);
  std::printf("%s, medians of %d runs:\n", qPrintable(prefix), o.runs);
  for (const Scope& s : scopes) {
    if (!o.scopes.contains(QLatin1String(s.option))) continue;
    const QString command = prefix + QStringLiteral(" ") + QLatin1String(s.name);
    PrintWallRatio(command, command + QStringLiteral(": set UPDATE"), 1.5);
    std::printf("  %s: first progress after %.0f ms (the gauge first moves after %.0f ms), longest stall %.1f ms "
                "(goal <= 50 ms); the question's count %.0f ms\n",
                qPrintable(command), MedianWallMs(command + QStringLiteral(": first progress")),
                MedianWallMs(command + QStringLiteral(": first move")),
                MedianWallMs(command + QStringLiteral(": stall")), MedianWallMs(command + QStringLiteral(": count")));
  }
  std::fflush(stdout);
}

// Growth from one size to the next: the ratio of times over the ratio of sizes.
void printGrowth(const QString& engine, const Options& o) {
  for (qsizetype i = 1; i < o.sizes.size(); ++i)
    for (const char* scope : {"every record", "one group", "grid rows", "grid selection"}) {
      const auto ms = [&](int size, const QString& what) {
        return MedianWallMs(QStringLiteral("%1 %2k %3%4").arg(engine).arg(size / 1000).arg(QLatin1String(scope), what));
      };
      const int from = o.sizes[i - 1], to = o.sizes[i];
      if (!WallTimes().contains(QStringLiteral("%1 %2k %3").arg(engine).arg(to / 1000).arg(QLatin1String(scope))))
        continue;
      const double sizes = double(to) / from;
      std::printf("%s %s %dk -> %dk: command x%.2f, set UPDATE x%.2f for x%.1f records\n", qPrintable(engine), scope,
                  from / 1000, to / 1000, ms(to, QString()) / ms(from, QString()),
                  ms(to, QStringLiteral(": set UPDATE")) / ms(from, QStringLiteral(": set UPDATE")), sizes);
    }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--customers")) {
      o.sizes.clear();
      for (const QString& n : args[i + 1].split(QLatin1Char(','))) o.sizes << n.toInt();
    } else if (args[i] == QLatin1String("--runs")) {
      o.runs = args[i + 1].toInt();
    } else if (args[i] == QLatin1String("--engine")) {
      o.sqlite = args[i + 1] != QLatin1String("postgresql");
      o.postgres = args[i + 1] != QLatin1String("sqlite");
    } else if (args[i] == QLatin1String("--scopes")) {
      o.scopes = args[i + 1].split(QLatin1Char(','));
    }
  }
  if (o.sizes.contains(0) || o.sizes.isEmpty() || o.runs <= 0) {
    std::fprintf(stderr,
                 "usage: bench_batch_modify [--customers N[,N...]] [--runs R] [--engine sqlite|postgresql|both]\n"
                 "                         [--scopes all,group,rows,selection]\n");
    return 2;
  }
  const bool postgres = o.postgres && !qEnvironmentVariableIsEmpty("VOMARK_TEST_PG");
  // Each database is made and dropped inside runSize(), while the
  // application and its SQL drivers still exist.
  if (o.sqlite) {
    for (int size : o.sizes) runSize(DbEngine::SQLite, size, o);
    printGrowth(QStringLiteral("SQLite"), o);
  }
  if (postgres) {
    for (int size : o.sizes) runSize(DbEngine::PostgreSQL, size, o);
    printGrowth(QStringLiteral("PostgreSQL"), o);
  }
  return 0;
}

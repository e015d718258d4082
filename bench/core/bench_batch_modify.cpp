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
// The group row's change (--work groups) rewrites the scope's links: each
// record leaves its groups and joins its own group and a third one (every
// record only the third; their links are set back afterwards, outside the
// times), with the group text. Its yardstick: the same DELETE, INSERT per
// group and UPDATE as set statements by the records' condition in one
// transaction (a group's records, found through the links the rewrite
// replaces, collected into a temporary table first).
//
//   bench_batch_modify [--customers 100000,1000000] [--runs R] [--engine sqlite|postgresql|both]
//                      [--scopes all,group,rows,selection] [--work fields,groups] [--step N]
//
// --step sets the records of a step (row numbers on SQLite, keys on
// PostgreSQL) in place of the command's own.
// Each size fills a throw-away database once (dropped when its figures are
// printed); runs alternate which of the two goes first. Figures by wall
// clock (medians), the first progress report and the longest stall of the
// GUI thread's event loop during the command (bench/data/StallMeter).
// Goals: within 1.5 times the yardstick, no stall over 50 ms, and no
// faster growth than linear from one size to the next.
#include "bench/data/RawSql.h"
#include "bench/data/StallMeter.h"
#include "bench/data/WallRatios.h"
#include "core/records/BatchModify.h"
#include "platform/database/Database.h"
#include "platform/database/StatementStop.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <unistd.h>
#include <functional>

using namespace vm;

namespace {

struct Options {
  QList<int> sizes{100000};
  int runs = 3;
  bool sqlite = true;
  bool postgres = true;
  QStringList scopes{QStringLiteral("all"), QStringLiteral("group"), QStringLiteral("rows"),
                     QStringLiteral("selection")};
  QStringList work{QStringLiteral("fields"), QStringLiteral("groups")};
};

// What a run changes: one field, or the group row (the links and the text).
enum class Work { Fields, Groups };

// A key for number n that does not follow the numbers' order, as GUID keys
// do not follow the order of entry.
QString keyOf(DbEngine e) {
  return e == DbEngine::PostgreSQL
             ? QStringLiteral("upper(lpad(to_hex((n::bigint * 2654435761) % 4294967296), 8, '0'))")
             : QStringLiteral("printf('%08X', (n * 2654435761) % 4294967296)");
}

// On PostgreSQL the old row versions are cleared away, so each run writes
// into a table of the same shape; on both, what the turn before wrote is
// on the disk first: while the system still writes it out, whichever of
// the two comes next runs slower (a second of five at a million rows).
void tidy(Database& db) {
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO, CLASSRECORD"));
  ::sync();
}

// Each customer's links as filled: group 1 (odd numbers) or 2 (even).
void linkAsFilled(Database& db) {
  RawExec(db, QStringLiteral("BEGIN"));
  RawExec(db, QStringLiteral("DELETE FROM CLASSRECORD"));
  RawExec(db, QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) SELECT CASE WHEN Remark = '2' THEN 2 ELSE 1 END, "
                             "ClientID FROM CLIENTINFO"));
  RawExec(db, QStringLiteral("COMMIT"));
}

// Customers in group 1 (odd numbers) and group 2 (even numbers); group 3
// is empty.
void fill(Database& db, int customers) {
  const DbEngine e = db.engine();
  RawExec(db, QStringLiteral("INSERT INTO CLASS(ID,PID,Caption) VALUES(1,0,'客户')"));
  RawExec(db, QStringLiteral("INSERT INTO CLASS(ID,PID,Caption) VALUES(2,0,'供应商')"));
  RawExec(db, QStringLiteral("INSERT INTO CLASS(ID,PID,Caption) VALUES(3,0,'其他')"));
  RawExec(db, QStringLiteral("BEGIN"));
  RawExec(db, QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, RangeEdit, IsPublic, ClientGrade, Remark) "
                             "SELECT %1, '客户' || n, 0, 0, '普通', CASE WHEN n % 2 = 0 THEN '2' ELSE '1' END FROM %2")
                  .arg(keyOf(e), RawNumbers(e, customers)));
  RawExec(db, QStringLiteral("COMMIT"));
  linkAsFilled(db);
  tidy(db);
}

struct Scope {
  const char* option;
  const char* name;
  BatchMarkRequest request;
  QString yardstickWhere;  // the same records as a condition
  int records;
  QString fixedWhere;  // that condition without the links, which the group rewrite changes
  QList<int> groups;   // the group rewrite's groups: the records' own first, so scopes keep their records
};

// The time of one change as the batch window runs it: counted for the
// question first (outside the time), then run beside the event loop with
// its gauge. `change` throws DbError or returns a failure's message.
void measureCommand(Database& db, const QString& command, const BatchMarkRequest& request,
                    const std::function<QString(Database&, const ProgressFn&, const StatementStop*, int)>& change) {
  QElapsedTimer counting;
  counting.start();
  const int counted = CountScope(db, request);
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
        error = change(worker, progress, &stop, counted);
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

QString commandName(const QString& prefix, const char* scope, Work work) {
  return prefix + (work == Work::Groups ? QStringLiteral(" groups of ") : QStringLiteral(" ")) + QLatin1String(scope);
}

QString yardstickName(const QString& command, Work work) {
  return command + (work == Work::Groups ? QStringLiteral(": set statements") : QStringLiteral(": set UPDATE"));
}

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

void measureFields(Database& db, const QString& prefix, const Scope& scope, int run) {
  QString value;
  const QString command = commandName(prefix, scope.name, Work::Fields);
  const QString yardstick = yardstickName(command, Work::Fields);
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
      measureCommand(db, command, scope.request,
                     [&](Database& worker, const ProgressFn& progress, const StatementStop* stop, int counted) {
                       ApplySetClause(worker, scope.request, QStringLiteral("ClientGrade = '%1'").arg(value), progress,
                                      stop, counted);
                       return QString();
                     });
    }
    check(turn == 0 ? "first" : "second");
  }
  std::printf("  run %d %-44s %9.0f ms, set UPDATE %9.0f ms\n", run + 1, qPrintable(command),
              WallTimes()[command].back(), WallTimes()[yardstick].back());
  std::fflush(stdout);
}

void measureGroups(Database& db, const QString& prefix, const Scope& scope, int run) {
  QString caption;
  const QString command = commandName(prefix, scope.name, Work::Groups);
  const QString yardstick = yardstickName(command, Work::Groups);
  QStringList ids;
  for (int id : scope.groups) ids << QString::number(id);
  const auto check = [&](const char* who) {
    const int texts = RawInt(db, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClassView = '%1'").arg(caption));
    const int links = RawInt(db, QStringLiteral("SELECT count(*) FROM CLASSRECORD R WHERE R.CID IN (SELECT ClientID "
                                                "FROM CLIENTINFO WHERE %1)")
                                     .arg(scope.fixedWhere));
    const int kept =
        RawInt(db, QStringLiteral("SELECT count(*) FROM CLASSRECORD R WHERE R.CLASSID IN (%1) AND R.CID IN "
                                  "(SELECT ClientID FROM CLIENTINFO WHERE %2)")
                       .arg(ids.join(QLatin1Char(',')), scope.fixedWhere));
    const int wanted = scope.records * static_cast<int>(ids.size());
    if (texts != scope.records || links != wanted || kept != wanted)
      qFatal("%s: %d texts, %d links (%d in the groups) for %d records", who, texts, links, kept, scope.records);
  };
  for (int turn = 0; turn < 2; ++turn) {
    caption = QStringLiteral("分组-%1-R%2-%3").arg(QLatin1String(scope.option)).arg(run).arg(turn);
    tidy(db);
    if ((turn + run) % 2 == 0) {
      WallTimer t(yardstick);
      RawExec(db, QStringLiteral("BEGIN"));
      QString records = QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1").arg(scope.fixedWhere);
      QString where = scope.fixedWhere;
      // A group's records are found through the links the rewrite
      // replaces: collected once, first, as the command marks them.
      const bool byLinks = scope.yardstickWhere != scope.fixedWhere;
      if (byLinks) {
        const QString collect = QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1").arg(scope.yardstickWhere);
        if (db.engine() == DbEngine::SQLite) {
          RawExec(db, QStringLiteral("CREATE TEMP TABLE bench_scope (ClientID TEXT COLLATE NOCASE PRIMARY KEY)"));
          RawExec(db, QStringLiteral("INSERT INTO bench_scope %1").arg(collect));
        } else {
          RawExec(db, QStringLiteral("CREATE TEMP TABLE bench_scope AS %1").arg(collect));
          RawExec(db, QStringLiteral("ANALYZE bench_scope"));
        }
        records = QStringLiteral("SELECT ClientID FROM bench_scope");
        where = QStringLiteral("ClientID IN (SELECT ClientID FROM bench_scope)");
      }
      RawExec(db, QStringLiteral("DELETE FROM CLASSRECORD WHERE CID IN (%1)").arg(records));
      for (int id : scope.groups)
        RawExec(db, QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) SELECT %1, S.ClientID FROM (%2) S")
                        .arg(id)
                        .arg(records));
      RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET ClassView = '%1' WHERE %2").arg(caption, where));
      if (byLinks) RawExec(db, QStringLiteral("DROP TABLE bench_scope"));
      RawExec(db, QStringLiteral("COMMIT"));
    } else {
      measureCommand(db, command, scope.request,
                     [&](Database& worker, const ProgressFn& progress, const StatementStop* stop, int counted) {
                       QString error;
                       if (!RewriteGroupLinks(worker, scope.request, ids, caption, &error, progress, stop, counted))
                         return error.isEmpty() ? QStringLiteral("refused") : error;
                       return QString();
                     });
    }
    check(turn == 0 ? "first" : "second");
  }
  std::printf("  run %d %-44s %9.0f ms, set statements %9.0f ms\n", run + 1, qPrintable(command),
              WallTimes()[command].back(), WallTimes()[yardstick].back());
  std::fflush(stdout);
  // Every record left its own group: the scopes by group need them back.
  if (scope.request.scope == BatchScope::All) {
    linkAsFilled(db);
    tidy(db);
  }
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
  // The command writes with larger page caches on SQLite (its temporary
  // lists' too): so do the yardsticks.
  if (engine == DbEngine::SQLite) {
    RawExec(db, QStringLiteral("PRAGMA cache_size = -65536"));
    RawExec(db, QStringLiteral("PRAGMA temp.cache_size = -65536"));
  }
  std::printf("%s: %d customers filled in %.1f s\n", qPrintable(prefix), customers, filling.elapsed() / 1000.0);
  std::fflush(stdout);
  const Scope scopes[] = {
      {"all",
       "every record",
       BatchMarkRequest::all(),
       QStringLiteral("1 = 1"),
       customers,
       QStringLiteral("1 = 1"),
       {3}},
      // Each engine's fastest form: PostgreSQL hashes the group's links;
      // SQLite looks each record's links up by their key index (kept off
      // the group index, which it would otherwise walk for every record).
      {"group",
       "one group",
       BatchMarkRequest::groups({2}),
       engine == DbEngine::PostgreSQL
           ? QStringLiteral("ClientID IN (SELECT CID FROM CLASSRECORD WHERE CLASSID = 2)")
           : QStringLiteral(
                 "EXISTS (SELECT 1 FROM CLASSRECORD C WHERE C.CID = CLIENTINFO.ClientID AND +C.CLASSID = 2)"),
       customers / 2,
       QStringLiteral("Remark = '2'"),
       {2, 3}},
      {"rows",
       "grid rows",
       BatchMarkRequest::view(true, QStringLiteral("SELECT ClientID, ClientName FROM CLIENTINFO WHERE Remark = '1' "
                                                   "ORDER BY ClientName")),
       QStringLiteral("Remark = '1'"),
       customers - customers / 2,
       QStringLiteral("Remark = '1'"),
       {1, 3}},
      {"selection",
       "grid selection",
       BatchMarkRequest::selected(keysWhere(db, QStringLiteral("Remark = '2'"))),
       QStringLiteral("Remark = '2'"),
       customers / 2,
       QStringLiteral("Remark = '2'"),
       {2, 3}},
  };
  const bool fields = o.work.contains(QLatin1String("fields")), groups = o.work.contains(QLatin1String("groups"));
  for (int run = 0; run < o.runs; ++run)
    for (const Scope& s : scopes)
      if (o.scopes.contains(QLatin1String(s.option))) {
        if (fields) measureFields(db, prefix, s, run);
        if (groups) measureGroups(db, prefix, s, run);
      }
  std::printf("%s, medians of %d runs:\n", qPrintable(prefix), o.runs);
  for (const Work work : {Work::Fields, Work::Groups})
    for (const Scope& s : scopes) {
      if (!o.scopes.contains(QLatin1String(s.option)) || (work == Work::Fields ? !fields : !groups)) continue;
      const QString command = commandName(prefix, s.name, work);
      PrintWallRatio(command, yardstickName(command, work), 1.5);
      std::printf(
          "  %s: first progress after %.0f ms (the gauge first moves after %.0f ms), longest stall %.1f ms "
          "(goal <= 50 ms); the question's count %.0f ms\n",
          qPrintable(command), MedianWallMs(command + QStringLiteral(": first progress")),
          MedianWallMs(command + QStringLiteral(": first move")), MedianWallMs(command + QStringLiteral(": stall")),
          MedianWallMs(command + QStringLiteral(": count")));
    }
  std::fflush(stdout);
}

// Growth from one size to the next: the ratio of times over the ratio of sizes.
void printGrowth(const QString& engine, const Options& o) {
  for (qsizetype i = 1; i < o.sizes.size(); ++i)
    for (const Work work : {Work::Fields, Work::Groups})
      for (const char* scope : {"every record", "one group", "grid rows", "grid selection"}) {
        const int from = o.sizes[i - 1], to = o.sizes[i];
        const auto command = [&](int size) {
          return commandName(QStringLiteral("%1 %2k").arg(engine).arg(size / 1000), scope, work);
        };
        if (!WallTimes().contains(command(to)) || !WallTimes().contains(command(from))) continue;
        const auto growth = [&](const QString& to, const QString& from) {
          return MedianWallMs(to) / MedianWallMs(from);
        };
        std::printf("%s %dk -> %dk: command x%.2f, yardstick x%.2f for x%.1f records\n",
                    qPrintable(commandName(engine, scope, work)), from / 1000, to / 1000,
                    growth(command(to), command(from)),
                    growth(yardstickName(command(to), work), yardstickName(command(from), work)), double(to) / from);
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
    } else if (args[i] == QLatin1String("--step")) {
      SetBatchStepSize(args[i + 1].toInt());
    } else if (args[i] == QLatin1String("--work")) {
      o.work = args[i + 1].split(QLatin1Char(','));
    }
  }
  if (o.sizes.contains(0) || o.sizes.isEmpty() || o.runs <= 0) {
    std::fprintf(stderr,
                 "usage: bench_batch_modify [--customers N[,N...]] [--runs R] [--engine sqlite|postgresql|both]\n"
                 "                         [--scopes all,group,rows,selection] [--work fields,groups] [--step N]\n");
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

// The bulk data tools 检查首字拼音, 检查农历生日 and 删除编号 (all records) as
// the window runs them (beside its event loop, on a connection of their
// own, in steps), each beside the same writes done the best way the engine
// can, in one transaction, no GUI:
// - pinyin: the initials cannot be made by a server, so the names are read
//   in one pass, the initials made by voyin and written back: on SQLite one
//   prepared UPDATE per row through the C API, and also one set UPDATE
//   calling the initials as an engine function; on PostgreSQL sent by COPY
//   into a temporary table and written by one UPDATE … FROM (libpq);
// - lunar: the text of each distinct birthday made once into a temporary
//   table, then one set UPDATE from it;
// - clearing the numbers: one UPDATE of every record.
// Figures by wall clock, median of `--runs`, each measure going first
// every other run; the longest stall of the GUI thread's event loop during
// the command. Goals: each within 1.5 times its yardstick, no stall over
// 50 ms, and no faster than linear growth from 100,000 to 1,000,000
// customers (run both sizes and compare the records per second).
//
//   bench_data_tools [--customers N] [--runs R] [--engine sqlite|postgresql|both] [--rows-per-step N]
//                    [--db FILE] [--pgdb NAME] [--drop]
//
// Data: bench/data/CustomerGenerator with birthdays, made once into
// /tmp/vomark-bench-fills-N.db (SQLite) and database vmbench_fills_N on
// the server of VOMARK_TEST_PG (--db / --pgdb: FILE and NAME, e.g. copies
// of those), and reused while they hold N customers; --drop removes them
// at the end.
#include "bench/data/BenchDatabase.h"
#include "bench/data/CustomerGenerator.h"
#include "bench/data/RawSql.h"
#include "bench/data/StallMeter.h"
#include "bench/data/WallRatios.h"
#include "controls/calendar/ChineseCalendarDate.h"
#include "core/database/DatabaseHelpers.h"
#include "core/numbering/CustomerNumbering.h"
#include "core/records/PinyinCode.h"
#include "core/records/PinyinFill.h"
#include "core/reminders/LunarFill.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/InstalledDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace vm;

namespace {

struct Options {
  int customers = 100000;
  int runs = 3;
  bool sqlite = true;
  bool postgres = true;
  bool drop = false;
  int rowsPerStep = 0;  // 0: each tool's own
  QString file, pgName;  // in place of the shared data's names
};

sqlite3* sqliteHandle(Database& db) { return *static_cast<sqlite3* const*>(db.handle().driver()->handle().data()); }
PGconn* pgHandle(Database& db) { return *static_cast<PGconn* const*>(db.handle().driver()->handle().data()); }

void pgOk(PGresult* r, const char* what) {
  const ExecStatusType s = PQresultStatus(r);
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN)
    qFatal("%s: %s", what, PQresultErrorMessage(r));
}
void pgRun(PGconn* c, const char* sql) {
  PGresult* r = PQexec(c, sql);
  pgOk(r, sql);
  PQclear(r);
}

// Between the runs: the state each measure starts from, and on PostgreSQL
// the old row versions cleared away, so every run writes into a table of
// the same shape.
void settle(Database& db) {
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO"));
}
void emptyInitials(Database& db) {
  RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET ClientSName = ''"));
  settle(db);
}
void noLunarTexts(Database& db) {
  RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET CnBirthday = NULL"));
  settle(db);
}
void numbered(Database& db) {
  RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET AutoID = 'A' || substr(ClientID, 1, 8)"));
  settle(db);
}

QString lunarText(ChineseCalendarDate& cal, const QDate& birthday) {
  if (!SetDate(cal, birthday)) return {};
  return cal.GanZhiYear + birthday.toString(QStringLiteral("(yyyy)")) + cal.CnMonth + cal.CnDay;
}

// ------------------------------------------------------------ the data

ConnectionSettings settingsFor(DbEngine engine, const Options& o) {
  return BenchSettings(engine, o.file.isEmpty() ? QStringLiteral("/tmp/vomark-bench-fills-%1.db").arg(o.customers) : o.file,
                       o.pgName.isEmpty() ? QStringLiteral("vmbench_fills_%1").arg(o.customers) : o.pgName);
}

std::unique_ptr<Database> prepareDatabase(DbEngine engine, const Options& o) {
  const int customers = o.customers;
  const ConnectionSettings s = settingsFor(engine, o);
  QString error;
  std::unique_ptr<Database> db = Database::open(s, &error);
  if (db && BenchCustomerCount(*db) == customers) return db;
  db.reset();
  db = RecreateBenchDatabase(s);
  QElapsedTimer t;
  t.start();
  vmtest::InstallDatabase(*db);
  CustomerSpec spec;
  spec.customers = customers;
  GenerateCustomers(*db, spec);
  // Birthdays over 55 years, spread over the records by their keys.
  RawExec(*db, engine == DbEngine::SQLite
               ? QStringLiteral("UPDATE CLIENTINFO SET Birthday = date('1950-01-01', '+' || (abs((rowid * 7919) % "
                                "20000)) || ' days')")
               : QStringLiteral("UPDATE CLIENTINFO SET Birthday = date '1950-01-01' + abs(hashtext(ClientID) % 20000)"));
  settle(*db);
  std::printf("generated %d customers in %.1f s\n", customers, t.elapsed() / 1000.0);
  std::fflush(stdout);
  return db;
}

void dropDatabase(DbEngine engine, const Options& o) {
  const ConnectionSettings s = settingsFor(engine, o);
  if (engine == DbEngine::SQLite) {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(s.database + QLatin1String(suffix));
    return;
  }
  QString error;
  auto admin = Database::open(BenchPgSettings(QStringLiteral("postgres")), &error);
  if (admin) admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(s.database));
}

// ------------------------------------------------------- the commands

// A command as the window runs it; its outcome's count.
int beside(Database& db, const QString& name, const std::function<StepsOutcome(Database&, StatementStop&)>& work) {
  StallMeter stall;
  StatementStop stop;
  StepsOutcome out;
  stall.start();
  {
    WallTimer t(name);
    if (!RunBeside(db.settings(), &db, stop, [&](Database& worker) { out = work(worker, stop); }))
      qFatal("no worker connection");
  }
  WallTimes()[name + QStringLiteral(": stall")].push_back(stall.stopMs());
  if (!out.ok() || out.stopped) qFatal("%s failed: %s", qPrintable(name), qPrintable(out.error));
  return out.written;
}

// -------------------------------------------------------- yardsticks

void initialsFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const QByteArray code = GetPinyinCode(QString::fromUtf8(text ? text : ""), 3).toUtf8();
  sqlite3_result_text(ctx, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
}

void sqliteOk(sqlite3* h, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) qFatal("%s: %s", what, sqlite3_errmsg(h));
}

// The names in one pass, the initials made, one prepared UPDATE per row by
// row number: the C API, one transaction.
int pinyinSqliteRows(Database& db) {
  sqlite3* h = sqliteHandle(db);
  sqliteOk(h, sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr), "cache");
  sqliteOk(h, sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
  std::vector<std::pair<sqlite3_int64, QByteArray>> rows;
  sqlite3_stmt* read = nullptr;
  sqliteOk(h,
           sqlite3_prepare_v2(h, "SELECT rowid, ClientName FROM CLIENTINFO WHERE ClientSName IS NULL OR ClientSName = ''",
                              -1, &read, nullptr),
           "read");
  while (sqlite3_step(read) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
    rows.emplace_back(sqlite3_column_int64(read, 0), GetPinyinCode(QString::fromUtf8(name ? name : ""), 3).toUtf8());
  }
  sqlite3_finalize(read);
  sqlite3_stmt* write = nullptr;
  sqliteOk(h, sqlite3_prepare_v2(h, "UPDATE CLIENTINFO SET ClientSName = ? WHERE rowid = ?", -1, &write, nullptr),
           "write");
  for (const auto& [id, code] : rows) {
    sqlite3_bind_text(write, 1, code.constData(), static_cast<int>(code.size()), SQLITE_STATIC);
    sqlite3_bind_int64(write, 2, id);
    sqliteOk(h, sqlite3_step(write), "update");
    sqlite3_reset(write);
  }
  sqlite3_finalize(write);
  sqliteOk(h, sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), "commit");
  return static_cast<int>(rows.size());
}

// One set UPDATE, the initials made by a function of the engine.
int pinyinSqliteSet(Database& db) {
  sqlite3* h = sqliteHandle(db);
  sqlite3_create_function(h, "bench_initials", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, initialsFn, nullptr,
                          nullptr);
  sqliteOk(h, sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr), "cache");
  sqliteOk(h, sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
  sqliteOk(h,
           sqlite3_exec(h,
                        "UPDATE CLIENTINFO SET ClientSName = bench_initials(ClientName) WHERE ClientSName IS NULL OR "
                        "ClientSName = ''",
                        nullptr, nullptr, nullptr),
           "set update");
  const int written = sqlite3_changes(h);
  sqliteOk(h, sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), "commit");
  return written;
}

// The names in one pass, the initials made, COPY into a temporary table and
// one UPDATE … FROM: libpq, one transaction.
int pinyinPostgres(Database& db) {
  PGconn* c = pgHandle(db);
  pgRun(c, "BEGIN");
  PGresult* r = PQexec(c, "SELECT ClientID, ClientName FROM CLIENTINFO WHERE ClientSName IS NULL OR ClientSName = ''");
  pgOk(r, "read");
  const int n = PQntuples(r);
  QByteArray data;
  data.reserve(qsizetype(n) * 48);
  for (int i = 0; i < n; ++i) {
    data += PQgetvalue(r, i, 0);
    data += '\t';
    data += GetPinyinCode(QString::fromUtf8(PQgetvalue(r, i, 1)), 3).toUtf8();
    data += '\n';
  }
  PQclear(r);
  pgRun(c, "CREATE TEMP TABLE bench_initials (id citext, code citext) ON COMMIT DROP");
  r = PQexec(c, "COPY bench_initials FROM STDIN");
  pgOk(r, "copy");
  PQclear(r);
  if (PQputCopyData(c, data.constData(), static_cast<int>(data.size())) != 1 || PQputCopyEnd(c, nullptr) != 1)
    qFatal("copy: %s", PQerrorMessage(c));
  r = PQgetResult(c);
  pgOk(r, "copy end");
  PQclear(r);
  pgRun(c, "ANALYZE bench_initials");
  r = PQexec(c,
             "UPDATE CLIENTINFO SET ClientSName = b.code FROM bench_initials b WHERE CLIENTINFO.ClientID = b.id AND "
             "(CLIENTINFO.ClientSName IS NULL OR CLIENTINFO.ClientSName = '')");
  pgOk(r, "update");
  const int written = atoi(PQcmdTuples(r));
  PQclear(r);
  pgRun(c, "COMMIT");
  return written;
}

// The text of each distinct birthday made once into a temporary table, one
// set UPDATE from it; one transaction.
int lunarSet(Database& db) {
  if (db.engine() == DbEngine::SQLite) RawExec(db, QStringLiteral("PRAGMA cache_size = -65536"));
  db.beginTransaction();
  RawExec(db, QStringLiteral("CREATE TEMP TABLE bench_days AS SELECT DISTINCT Birthday AS Day FROM CLIENTINFO WHERE "
                         "Birthday IS NOT NULL AND CnBirthday IS NULL"));
  // The day's column as the table's, so the engine compares them alike.
  RawExec(db, QStringLiteral("CREATE TEMP TABLE bench_lunar AS SELECT Birthday AS Day, CnBirthday AS Txt FROM CLIENTINFO "
                         "WHERE 1 = 0"));
  QVariantList rows;
  {
    ChineseCalendarDate cal;
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT Day FROM bench_days"))) qFatal("days: %s", qPrintable(q.lastError().text()));
    while (q.next()) {
      const QVariant day = q.value(0);
      const QDate date = day.typeId() == QMetaType::QDateTime ? day.toDateTime().date()
                                                               : QDate::fromString(day.toString().left(10), Qt::ISODate);
      const QString text = lunarText(cal, date);
      if (!text.isEmpty()) rows << day << text;
    }
  }
  for (qsizetype from = 0; from < rows.size(); from += 1000) {
    const QVariantList part = rows.mid(from, 1000);
    QSqlQuery q(db.handle());
    q.prepare(QStringLiteral("INSERT INTO bench_lunar (Day, Txt) VALUES ") +
              QStringLiteral("(?,?),").repeated(part.size() / 2).chopped(1));
    for (int i = 0; i < part.size(); ++i) q.bindValue(i, part[i]);
    if (!q.exec()) qFatal("texts: %s", qPrintable(q.lastError().text()));
  }
  RawExec(db, QStringLiteral("CREATE INDEX bench_lunar_day ON bench_lunar (Day)"));
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("ANALYZE bench_lunar"));
  QSqlQuery q(db.handle());
  const QString update =
      db.engine() == DbEngine::SQLite
          ? QStringLiteral("UPDATE CLIENTINFO SET CnBirthday = (SELECT Txt FROM bench_lunar WHERE bench_lunar.Day = "
                           "CLIENTINFO.Birthday) WHERE CnBirthday IS NULL AND Birthday IN (SELECT Day FROM bench_lunar)")
          : QStringLiteral("UPDATE CLIENTINFO SET CnBirthday = bench_lunar.Txt FROM bench_lunar WHERE "
                           "bench_lunar.Day = CLIENTINFO.Birthday AND CLIENTINFO.CnBirthday IS NULL");
  if (!q.exec(update)) qFatal("lunar update: %s", qPrintable(q.lastError().text()));
  const int written = q.numRowsAffected();
  RawExec(db, QStringLiteral("DROP TABLE bench_days"));
  RawExec(db, QStringLiteral("DROP TABLE bench_lunar"));
  db.commit();
  return written;
}

int clearSet(Database& db) {
  if (db.engine() == DbEngine::SQLite) RawExec(db, QStringLiteral("PRAGMA cache_size = -65536"));
  db.beginTransaction();
  QSqlQuery q(db.handle());
  if (!q.exec(QStringLiteral("UPDATE CLIENTINFO SET AutoID = ''"))) qFatal("clear: %s", qPrintable(q.lastError().text()));
  const int written = q.numRowsAffected();
  db.commit();
  return written;
}

// ------------------------------------------------------------- a run

void check(bool ok, const char* what, int got, int expected) {
  if (!ok) qFatal("%s: %d records, expected %d", what, got, expected);
}

void runEngine(DbEngine engine, const Options& o) {
  const QString name = engine == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
  std::unique_ptr<Database> own = prepareDatabase(engine, o);
  Database& db = *own;
  const int n = o.customers;
  const int withBirthday = RawInt(db, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE Birthday IS NOT NULL"));
  std::printf("%s, %d customers (%d with a birthday)\n", qPrintable(name), n, withBirthday);
  std::fflush(stdout);
  const QString pinyin = name + QStringLiteral(" 检查首字拼音"), pinyinRows = name + QStringLiteral(" initials, row by row"),
                pinyinSet = name + QStringLiteral(" initials, set UPDATE");
  const QString lunar = name + QStringLiteral(" 检查农历生日"), lunarYard = name + QStringLiteral(" lunar, set UPDATE");
  const QString clear = name + QStringLiteral(" 删除编号 (all)"), clearYard = name + QStringLiteral(" clear, set UPDATE");
  for (int run = 0; run < o.runs; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool commandFirst = (run + turn) % 2 == 0;
      // Pinyin.
      emptyInitials(db);
      if (commandFirst) {
        const int w = beside(db, pinyin, [&o](Database& worker, StatementStop& stop) {
          return FillMissingInitials(worker, false, [](int, int) {}, &stop,
                                     o.rowsPerStep ? o.rowsPerStep : kInitialsRowsPerStep);
        });
        check(w == n, "pinyin command", w, n);
      } else if (engine == DbEngine::SQLite) {
        int w = 0;
        {
          WallTimer t(pinyinRows);
          w = pinyinSqliteRows(db);
        }
        check(w == n, "pinyin rows", w, n);
        emptyInitials(db);
        {
          WallTimer t(pinyinSet);
          w = pinyinSqliteSet(db);
        }
        check(w == n, "pinyin set", w, n);
      } else {
        int w = 0;
        {
          WallTimer t(pinyinRows);
          w = pinyinPostgres(db);
        }
        check(w == n, "pinyin copy", w, n);
      }
      // Lunar.
      noLunarTexts(db);
      int w = 0;
      if (commandFirst) {
        w = beside(db, lunar, [&o](Database& worker, StatementStop& stop) {
          ChineseCalendarDate cal;
          return FillLunarBirthdays(worker, [&cal](const QDate& d) { return lunarText(cal, d); }, [](int, int) {},
                                    &stop, o.rowsPerStep ? o.rowsPerStep : kLunarRowsPerStep);
        });
      } else {
        WallTimer t(lunarYard);
        w = lunarSet(db);
      }
      check(w == withBirthday, "lunar", w, withBirthday);
      // Clearing the numbers.
      numbered(db);
      if (commandFirst) {
        NumberingTarget all;
        w = beside(db, clear, [&all, &o](Database& worker, StatementStop& stop) {
          return ClearNumbers(worker, all, [](int, int) {}, &stop, o.rowsPerStep ? o.rowsPerStep : kClearRowsPerStep);
        });
      } else {
        WallTimer t(clearYard);
        w = clearSet(db);
      }
      check(w == n, "clear", w, n);
    }
    std::printf("run %d: pinyin %.0f ms (yardsticks %.0f / %.0f ms), lunar %.0f ms (%.0f ms), clear %.0f ms (%.0f ms)\n",
                run + 1, WallTimes()[pinyin].back(), WallTimes()[pinyinRows].back(),
                WallTimes().value(pinyinSet, {0.0}).back(), WallTimes()[lunar].back(), WallTimes()[lunarYard].back(),
                WallTimes()[clear].back(), WallTimes()[clearYard].back());
    std::fflush(stdout);
  }
  std::printf("medians of %d runs, %d customers:\n", o.runs, n);
  PrintWallRatio(pinyin, pinyinRows, 1.5);
  if (engine == DbEngine::SQLite) PrintWallRatio(pinyin, pinyinSet, 1.5);
  PrintWallRatio(lunar, lunarYard, 1.5);
  PrintWallRatio(clear, clearYard, 1.5);
  for (const QString& command : {pinyin, lunar, clear})
    std::printf("%-40s %10.0f records/s, longest stall %.1f ms (goal <= 50 ms)\n", qPrintable(command),
                (command == lunar ? withBirthday : n) / (MedianWallMs(command) / 1000.0),
                MedianWallMs(command + QStringLiteral(": stall")));
  std::fflush(stdout);
  own.reset();
  if (o.drop) dropDatabase(engine, o);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--drop")) {
      o.drop = true;
      continue;
    }
    if (i + 1 >= args.size()) break;
    if (args[i] == QLatin1String("--customers"))
      o.customers = args[++i].toInt();
    else if (args[i] == QLatin1String("--runs"))
      o.runs = args[++i].toInt();
    else if (args[i] == QLatin1String("--db"))
      o.file = args[++i];
    else if (args[i] == QLatin1String("--pgdb"))
      o.pgName = args[++i];
    else if (args[i] == QLatin1String("--rows-per-step"))
      o.rowsPerStep = args[++i].toInt();
    else if (args[i] == QLatin1String("--engine")) {
      o.sqlite = args[i + 1] != QLatin1String("postgresql");
      o.postgres = args[++i] != QLatin1String("sqlite");
    }
  }
  if (o.customers <= 0 || o.runs <= 0) {
    std::fprintf(stderr,
                 "usage: bench_data_tools [--customers N] [--runs R] [--engine sqlite|postgresql|both] "
                 "[--rows-per-step N] [--db FILE] [--pgdb NAME] [--drop]\n");
    return 2;
  }
  if (o.sqlite) runEngine(DbEngine::SQLite, o);
  if (o.postgres && !qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) runEngine(DbEngine::PostgreSQL, o);
  return 0;
}

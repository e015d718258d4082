// The reminders over 100,000 customers (VM_BENCH_CUSTOMERS to change it)
// and twice as many contact records: each of the five lists (opened as the
// reminder window opens them) beside one plain scan of the columns each
// reads, and the four counts of the main window's glyph, each beside the
// same COUNT statement run by the engine alone (SQLite through its own
// calls on the same connection, PostgreSQL with one row back from the
// server). "GlyphCounts" is what the glyph's worker does after a login:
// the counts on a connection of its own, opened while the window sets up,
// 1.5 s before them; beside the engine's counts after the same pause.
// "DayContactCheck": the window's share of the contact check's tick, now
// on a worker, beside the count it used to run itself. Goals: every list
// within twice its scan; every count and the glyph's within 1.2 times the
// engine's counts; the lunar marking within three times a scan of
// CnBirthday plus one UPDATE of the marked rows; the contact check's tick
// within 50 ms on the window's thread. Figures by wall clock, the ratios printed at
// the end. Both engines (PostgreSQL with VOMARK_TEST_PG).
#include "bench/data/BenchSize.h"
#include "bench/data/BenchTempDatabases.h"
#include "bench/data/WallRatios.h"
#include "core/database/DatabaseHelpers.h"
#include "core/reminders/LunarBirthday.h"
#include "core/reminders/ReminderQueries.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/SqliteRows.h"
#include "platform/database/Transaction.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <memory>

namespace {

const int kCustomers = qEnvironmentVariableIsEmpty("VM_BENCH_CUSTOMERS")
                           ? vmbench::BenchSize(100000, 300)
                           : qEnvironmentVariableIntValue("VM_BENCH_CUSTOMERS");
const int kContacts = 2 * kCustomers;
constexpr int kDays = 7;

const QDate kToday = QDate::currentDate();

vm::Session viewer() {
  vm::Session s;
  s.UserID = QStringLiteral("U1");
  s.Range = 10;
  s.UserFilter = QStringLiteral(" (UserID = 'U1') ");
  return s;
}

void fill(vm::Database& db) {
  QRandomGenerator rnd(20261214);
  db.beginTransaction();
  QSqlQuery info(db.handle()), main(db.handle()), contact(db.handle());
  info.prepare(db.translate(QStringLiteral(
      "INSERT INTO CLIENTINFO(ClientID,ClientName,COName,RangeEdit,IsPublic,UserID,Birthday,ComDay,CnBirthday,"
      "IsRmBday,IsRmCnBday) VALUES(?,?,?,?,?,?,?,?,?,?,?)")));
  main.prepare(db.translate(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, IsCnday, FaceIndex) VALUES(?, 0, 0)")));
  contact.prepare(db.translate(QStringLiteral(
      "INSERT INTO CONTACT(ContactID,ClientID,NextContactDate,NextTaskMatter,ContactContent,IsRemindOver) "
      "VALUES(?,?,?,?,?,?)")));
  QStringList clients;
  for (int i = 0; i < kCustomers; ++i) {
    const QString id = vm::NewGuidText();
    clients << id;
    const QDate birthday = QDate(1950, 1, 1).addDays(rnd.bounded(20000));
    const QDate comDay = QDate(2000, 1, 1).addDays(rnd.bounded(9000));
    const QVariantList values = {id,
                                 QStringLiteral("客户%1").arg(i),
                                 QStringLiteral("公司%1").arg(i % 5000),
                                 rnd.bounded(10),
                                 i % 7 == 0 ? 1 : 0,
                                 i % 3 == 0 ? QStringLiteral("U1") : QStringLiteral("U2"),
                                 birthday,
                                 comDay,
                                 QStringLiteral("%1年").arg(birthday.year()) + vm::LunarDateText(birthday),
                                 i % 10 == 0 ? 0 : 1,
                                 i % 10 == 1 ? 0 : 1};
    for (const QVariant& v : vm::ToEngineParams(values, db.engine())) info.addBindValue(v);
    if (!info.exec()) qFatal("fill failed: %s", qPrintable(info.lastError().text()));
    main.addBindValue(id);
    if (!main.exec()) qFatal("fill failed: %s", qPrintable(main.lastError().text()));
  }
  for (int i = 0; i < kContacts; ++i) {
    const QDateTime next(kToday.addDays(int(rnd.bounded(400)) - 200), QTime(rnd.bounded(24), rnd.bounded(60)));
    const QVariantList values = {
        vm::NewGuidText(), clients[i % kCustomers], next, QStringLiteral("回访"), QStringLiteral("第%1次联系").arg(i),
        i % 5 == 0 ? 1 : 0};
    for (const QVariant& v : vm::ToEngineParams(values, db.engine())) contact.addBindValue(v);
    if (!contact.exec()) qFatal("fill failed: %s", qPrintable(contact.lastError().text()));
  }
  db.commit();
  if (db.engine() == vm::DbEngine::PostgreSQL) db.execute(QStringLiteral("ANALYZE"));
}

vm::Database& engine(vm::DbEngine kind) {
  return vm::BenchTempDatabase(kind, [](vm::Database& db) {
           vmtest::InstallDatabase(db);
           fill(db);
         }).db();
}

QString engineName(vm::DbEngine kind) {
  return kind == vm::DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

int scan(vm::Database& db, const QString& sql) {
  QSqlQuery q(db.handle());
  q.setForwardOnly(true);
  if (!q.exec(db.translate(sql))) qFatal("scan failed: %s", qPrintable(q.lastError().text()));
  int rows = 0;
  while (q.next()) {
    for (int c = 0; c < 4 && c < q.record().count(); ++c) benchmark::DoNotOptimize(q.value(c));
    ++rows;
  }
  return rows;
}

// ---------------------------------------------------------------- scans

void ScanClientDates(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) scan(db, QStringLiteral("SELECT ClientID, Birthday, ComDay, IsRmBday FROM CLIENTINFO"));
}
void ScanContacts(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state)
    scan(db, QStringLiteral("SELECT ContactID, ClientID, NextContactDate, IsRemindOver FROM CONTACT"));
}
void ScanCnBirthday(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) scan(db, QStringLiteral("SELECT ClientID, CnBirthday, IsRmCnBday FROM CLIENTINFO"));
}
// The lunar yardstick: the scan plus one UPDATE of the rows marked.
void ScanCnBirthdayAndUpdate(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) {
    scan(db, QStringLiteral("SELECT ClientID, CnBirthday, IsRmCnBday FROM CLIENTINFO"));
    db.execute(QStringLiteral("UPDATE CLIENTMAIN SET FaceIndex = FaceIndex WHERE IsCnday = 1"));
  }
}

// ---------------------------------------------------------------- lists

void openList(vm::Database& db, const QString& sql) {
  vm::Dataset list;
  list.setDatabase(&db);
  list.setSql(sql);
  list.open();
  list.fetchAll();
  benchmark::DoNotOptimize(list.recordCount());
}

void ListBirthdays(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) openList(db, vm::BirthdayRemindSql(kDays, kToday, viewer()));
}
void ListAnniversaries(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) openList(db, vm::ComDayRemindSql(kDays, kToday, viewer()));
}
void ListContacts(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) openList(db, vm::ContactRemindSql(kDays, kToday, viewer()));
}
void ListDayContacts(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) openList(db, vm::DayContactRemindSql(60, QDateTime(kToday, QTime(12, 0)), viewer()));
}
void ListLunarBirthdays(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  vm::Transaction tx(db);
  vm::MarkLunarBirthdays(db, kDays, kToday);
  tx.commit();
  for (auto _ : state) openList(db, vm::LunarBirthdayRemindSql(viewer()));
}
void MarkLunar(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  int marked = 0;
  for (auto _ : state) {
    vm::Transaction tx(db);
    marked = vm::MarkLunarBirthdays(db, kDays, kToday);
    tx.commit();
  }
  state.counters["marked"] = marked;
}

// --------------------------------------------------------------- counts

int countBy(benchmark::State& state, vm::DbEngine kind, const char* name,
            int (*count)(vm::Database&, int, const QDate&, const vm::Session&)) {
  vm::Database& db = engine(kind);
  int n = 0;
  for (auto _ : state) {
    vm::WallTimer t(engineName(kind) + QLatin1Char('/') + QLatin1String(name));
    n = count(db, kDays, kToday, viewer());
  }
  state.counters["rows"] = n;
  return n;
}

void CountBirthdays(benchmark::State& state, vm::DbEngine kind) {
  countBy(state, kind, "CountBirthdays", vm::CountDueBirthdays);
}
void CountAnniversaries(benchmark::State& state, vm::DbEngine kind) {
  countBy(state, kind, "CountAnniversaries", vm::CountDueAnniversaries);
}
void CountContacts(benchmark::State& state, vm::DbEngine kind) {
  countBy(state, kind, "CountContacts", vm::CountDueContacts);
}
void CountLunarBirthdays(benchmark::State& state, vm::DbEngine kind) {
  countBy(state, kind, "CountLunarBirthdays", vm::CountDueLunarBirthdays);
}

// The glyph's worker after a login: its connection opened at the window's
// set-up, the first count handed to it when the glyph's timer asks (1.5 s
// later), timed from then until the counts are back.
constexpr int kGlyphFirstCountMs = 1500;

void GlyphCounts(benchmark::State& state, vm::DbEngine kind) {
  const vm::ConnectionSettings settings = engine(kind).settings();
  for (auto _ : state) {
    vm::ConnectionAhead ahead(settings);
    state.PauseTiming();
    QThread::msleep(kGlyphFirstCountMs);
    state.ResumeTiming();
    vm::WallTimer t(engineName(kind) + QStringLiteral("/GlyphCounts"));
    std::promise<int> total;
    ahead.run([&](vm::Database* worker, const QString& openError) {
      if (!worker) qFatal("no connection: %s", qPrintable(openError));
      QString error;
      const vm::ReminderCounts c = vm::CountReminders(*worker, kDays, kToday, viewer(), false, &error);
      if (!error.isEmpty()) qFatal("counts: %s", qPrintable(error));
      total.set_value(c.total());
    });
    benchmark::DoNotOptimize(total.get_future().get());
  }
}

// The same with the log-in after the timer's tick, as a count after a lost
// server does it.
void GlyphCountsLoggingIn(benchmark::State& state, vm::DbEngine kind) {
  const vm::ConnectionSettings settings = engine(kind).settings();
  for (auto _ : state) {
    vm::WallTimer t(engineName(kind) + QStringLiteral("/GlyphCountsLoggingIn"));
    QString error;
    std::unique_ptr<vm::Database> worker = vm::Database::open(settings, &error);
    if (!worker) qFatal("no connection: %s", qPrintable(error));
    const vm::ReminderCounts c = vm::CountReminders(*worker, kDays, kToday, viewer(), false, &error);
    if (!error.isEmpty()) qFatal("counts: %s", qPrintable(error));
    benchmark::DoNotOptimize(c.total());
  }
}

// The same COUNT by the engine alone: the statement as the engine takes it,
// stepped through SQLite's own calls, or one row back from the server.
int engineCount(vm::Database& db, const QString& sql) {
  const QString text = db.translate(sql);
  if (db.engine() == vm::DbEngine::SQLite) {
    vm::SqliteRows rows(db.handle(), text);
    if (!rows.next()) qFatal("count: %s", qPrintable(rows.error()));
    return rows.value(0).toInt();
  }
  QSqlQuery q(db.handle());
  q.setForwardOnly(true);
  if (!q.exec(text) || !q.next()) qFatal("count: %s", qPrintable(q.lastError().text()));
  return q.value(0).toInt();
}

QString (*const kCountSql[])(int, const QDate&, const vm::Session&) = {
    vm::DueBirthdaysCountSql, vm::DueAnniversariesCountSql, vm::DueContactsCountSql};
const char* const kEngineCountNames[] = {"EngineCountBirthdays", "EngineCountAnniversaries", "EngineCountContacts"};

void EngineCount(benchmark::State& state, vm::DbEngine kind, int which) {
  vm::Database& db = engine(kind);
  const QString sql = kCountSql[which](kDays, kToday, viewer());
  int n = 0;
  for (auto _ : state) {
    vm::WallTimer t(engineName(kind) + QLatin1Char('/') + QLatin1String(kEngineCountNames[which]));
    n = engineCount(db, sql);
  }
  state.counters["rows"] = n;
}
void EngineCountBirthdays(benchmark::State& state, vm::DbEngine kind) { EngineCount(state, kind, 0); }
void EngineCountAnniversaries(benchmark::State& state, vm::DbEngine kind) { EngineCount(state, kind, 1); }
void EngineCountContacts(benchmark::State& state, vm::DbEngine kind) { EngineCount(state, kind, 2); }
// The three together on the same open connection: the glyph's yardstick.
void engineCountsAll(benchmark::State& state, vm::DbEngine kind, const QString& name, int pauseMs) {
  vm::Database& db = engine(kind);
  QStringList sql;
  for (auto f : kCountSql) sql << f(kDays, kToday, viewer());
  for (auto _ : state) {
    if (pauseMs > 0) {
      state.PauseTiming();
      QThread::msleep(pauseMs);
      state.ResumeTiming();
    }
    vm::WallTimer t(engineName(kind) + QLatin1Char('/') + name);
    int total = 0;
    for (const QString& s : sql) total += engineCount(db, s);
    benchmark::DoNotOptimize(total);
  }
}
void EngineCountsAll(benchmark::State& state, vm::DbEngine kind) {
  engineCountsAll(state, kind, QStringLiteral("EngineCountsAll"), 0);
}
// After the same pause as the glyph's first count: work started on a
// machine left idle for a while runs slower at first (by a third here at
// 100,000 customers), whoever does it.
void EngineCountsAfterPause(benchmark::State& state, vm::DbEngine kind) {
  engineCountsAll(state, kind, QStringLiteral("EngineCountsAfterPause"), kGlyphFirstCountMs);
}

// The contact check of every 30 s: the count itself (what the window's
// thread used to wait for at each tick), and the window's share of a tick
// now, handing the count to a worker that logs in for it; the count comes
// back outside the window's figure, within "DayContactCheckBack".
const QDateTime kCheckNow(kToday, QTime(12, 0));
constexpr int kCheckMinutes = 5;

void CountDayContacts(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  int n = 0;
  for (auto _ : state) {
    vm::WallTimer t(engineName(kind) + QStringLiteral("/CountDayContacts"));
    n = vm::CountDueDayContacts(db, kCheckMinutes, kCheckNow, viewer());
  }
  state.counters["rows"] = n;
}

void DayContactCheckTick(benchmark::State& state, vm::DbEngine kind) {
  const vm::ConnectionSettings settings = engine(kind).settings();
  for (auto _ : state) {
    std::promise<int> due;
    QElapsedTimer back;
    back.start();
    {
      vm::WallTimer t(engineName(kind) + QStringLiteral("/DayContactCheckOnTheWindow"));
      vm::ConnectionAhead worker(settings);
      worker.run([&](vm::Database* conn, const QString& openError) {
        if (!conn) qFatal("no connection: %s", qPrintable(openError));
        due.set_value(vm::CountDueDayContacts(*conn, kCheckMinutes, kCheckNow, viewer()));
      });
    }
    benchmark::DoNotOptimize(due.get_future().get());
    vm::WallTimes()[engineName(kind) + QStringLiteral("/DayContactCheckBack")].push_back(back.nsecsElapsed() / 1e6);
  }
}

void printRatios(vm::DbEngine kind) {
  const QString e = engineName(kind) + QLatin1Char('/');
  vm::PrintWallRatio(e + QStringLiteral("CountBirthdays"), e + QStringLiteral("EngineCountBirthdays"), 1.2);
  vm::PrintWallRatio(e + QStringLiteral("CountAnniversaries"), e + QStringLiteral("EngineCountAnniversaries"), 1.2);
  vm::PrintWallRatio(e + QStringLiteral("CountContacts"), e + QStringLiteral("EngineCountContacts"), 1.2);
  vm::PrintWallRatio(e + QStringLiteral("GlyphCounts"), e + QStringLiteral("EngineCountsAfterPause"), 1.2);
  vm::PrintWallRatio(e + QStringLiteral("GlyphCountsLoggingIn"), e + QStringLiteral("EngineCountsAll"), 1.2);
  const double window = vm::MedianWallMs(e + QStringLiteral("DayContactCheckOnTheWindow"));
  std::printf("%-40s %10.3f ms on the window's thread (goal <= 50 ms: %s); before: the count there, %.1f ms; "
              "the count back after %.1f ms\n",
              qPrintable(e + QStringLiteral("DayContactCheck")), window, window <= 50 ? "met" : "not met",
              vm::MedianWallMs(e + QStringLiteral("CountDayContacts")),
              vm::MedianWallMs(e + QStringLiteral("DayContactCheckBack")));
}

void add(const char* engineName, vm::DbEngine kind) {
  const auto reg = [&](const char* name, void (*fn)(benchmark::State&, vm::DbEngine)) {
    benchmark::RegisterBenchmark((QByteArray(engineName) + '/' + name).constData(), fn, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  };
  reg("ScanClientDates", ScanClientDates);
  reg("ScanContacts", ScanContacts);
  reg("ScanCnBirthday", ScanCnBirthday);
  reg("ScanCnBirthdayAndUpdate", ScanCnBirthdayAndUpdate);
  reg("ListBirthdays", ListBirthdays);
  reg("ListAnniversaries", ListAnniversaries);
  reg("ListContacts", ListContacts);
  reg("ListDayContacts", ListDayContacts);
  reg("ListLunarBirthdays", ListLunarBirthdays);
  reg("CountBirthdays", CountBirthdays);
  reg("CountAnniversaries", CountAnniversaries);
  reg("CountContacts", CountContacts);
  reg("CountLunarBirthdays", CountLunarBirthdays);
  reg("EngineCountBirthdays", EngineCountBirthdays);
  reg("EngineCountAnniversaries", EngineCountAnniversaries);
  reg("EngineCountContacts", EngineCountContacts);
  reg("EngineCountsAll", EngineCountsAll);
  reg("EngineCountsAfterPause", EngineCountsAfterPause);
  reg("GlyphCounts", GlyphCounts);
  reg("GlyphCountsLoggingIn", GlyphCountsLoggingIn);
  reg("CountDayContacts", CountDayContacts);
  reg("DayContactCheckTick", DayContactCheckTick);
  reg("MarkLunar", MarkLunar);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  add("SQLite", vm::DbEngine::SQLite);
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) add("PostgreSQL", vm::DbEngine::PostgreSQL);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("wall clock, medians:\n");
  printRatios(vm::DbEngine::SQLite);
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) printRatios(vm::DbEngine::PostgreSQL);
  return 0;
}

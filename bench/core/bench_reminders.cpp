// The reminders over 100,000 customers and 200,000 contact records: each of
// the five lists (opened as the reminder window opens them) and the four
// counts of the main window, beside one plain scan of the columns each
// reads. Goals: every list and count within twice its scan; the lunar
// marking within three times a scan of CnBirthday plus one UPDATE of the
// marked rows. Both engines (PostgreSQL with VOMARK_TEST_PG).
#include "core/DbHelpers.h"
#include "core/LunarBirthday.h"
#include "core/ReminderQueries.h"
#include "platform/Database.h"
#include "platform/Dataset.h"
#include "platform/Transaction.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kCustomers = 100000;
constexpr int kContacts = 200000;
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

std::unique_ptr<vmtest::TempDatabase> engines[2];

vm::Database& engine(vm::DbEngine kind) {
  auto& temp = engines[kind == vm::DbEngine::SQLite ? 0 : 1];
  if (!temp) {
    temp = std::make_unique<vmtest::TempDatabase>(kind);
    if (!temp->ok()) qFatal("no database: %s", qPrintable(temp->error()));
    vmtest::InstallDatabase(temp->db());
    fill(temp->db());
  }
  return temp->db();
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

void CountBirthdays(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) benchmark::DoNotOptimize(vm::CountDueBirthdays(db, kDays, kToday, viewer()));
}
void CountAnniversaries(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) benchmark::DoNotOptimize(vm::CountDueAnniversaries(db, kDays, kToday, viewer()));
}
void CountContacts(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) benchmark::DoNotOptimize(vm::CountDueContacts(db, kDays, kToday, viewer()));
}
void CountLunarBirthdays(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind);
  for (auto _ : state) benchmark::DoNotOptimize(vm::CountDueLunarBirthdays(db, kDays, kToday, viewer()));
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
  for (auto& e : engines) e.reset();
  return 0;
}

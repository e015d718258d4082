// Numbering 100,000 unnumbered customers (all records, sorted by entry
// date), as the numbering dialog does it, beside one bound UPDATE per row
// by key, prepared once, in a single transaction on the same connection.
// The goal: the numbering at no less than half the speed of the plain
// updates, on each engine.
#include "core/CustomerNumbering.h"
#include "core/DbHelpers.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kCustomers = 100000;

struct Engine {
  std::unique_ptr<vmtest::TempDatabase> temp;
  QStringList ids;
};

Engine& engine(vm::DbEngine kind) {
  static Engine engines[2];
  Engine& e = engines[kind == vm::DbEngine::SQLite ? 0 : 1];
  if (!e.temp) {
    e.temp = std::make_unique<vmtest::TempDatabase>(kind);
    if (!e.temp->ok()) qFatal("no database: %s", qPrintable(e.temp->error()));
    vm::Database& db = e.temp->db();
    vmtest::InstallDatabase(db);
    db.beginTransaction();
    QSqlQuery info(db.handle());
    info.prepare(
        QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,InputDate,RangeEdit,IsPublic) VALUES(?,?,?,0,0)"));
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
    for (int i = 0; i < kCustomers; ++i) {
      const QString id = vm::NewGuidText();
      e.ids << id;
      info.addBindValue(id);
      info.addBindValue(QStringLiteral("客户%1").arg(i));
      info.addBindValue(vm::SqlDateTimeText(start.addSecs(i * 60)));
      if (!info.exec()) qFatal("fill failed");
    }
    db.commit();
  }
  return e;
}

void clearNumbers(vm::Database& db) { db.execute(QStringLiteral("UPDATE CLIENTINFO SET AutoID = ''")); }

void Numbering(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind).temp->db();
  vm::NumberingTarget target;
  target.scope = vm::NumberingScope::All;
  target.sortField = QStringLiteral("InputDate");
  const QString sql = vm::NumberingSelectSql(target);
  for (auto _ : state) {
    state.PauseTiming();
    clearNumbers(db);
    state.ResumeTiming();
    const vm::NumberingOutcome out = vm::NumberRecords(
        db, sql, QStringLiteral("A%.6d"), 0, true, [](int, int, const QString&) {});
    if (!out.ok() || out.given != kCustomers) qFatal("numbering failed: %s", qPrintable(out.error));
  }
  state.counters["records"] = kCustomers;
}

// The yardstick: the same numbers written by key, prepared once, in one
// transaction.
void PlainUpdatesByKey(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  vm::Database& db = e.temp->db();
  for (auto _ : state) {
    state.PauseTiming();
    clearNumbers(db);
    state.ResumeTiming();
    db.beginTransaction();
    {
      QSqlQuery q(db.handle());
      q.prepare(QStringLiteral("UPDATE CLIENTINFO SET AutoID = ? WHERE ClientID = ?"));
      int n = 0;
      for (const QString& id : e.ids) {
        q.addBindValue(QStringLiteral("A%1").arg(++n, 6, 10, QLatin1Char('0')));
        q.addBindValue(id);
        if (!q.exec()) qFatal("update failed");
      }
    }
    db.commit();
  }
  state.counters["records"] = kCustomers;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::RegisterBenchmark("SQLite/Numbering", Numbering, vm::DbEngine::SQLite)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("SQLite/PlainUpdatesByKey", PlainUpdatesByKey, vm::DbEngine::SQLite)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) {
    benchmark::RegisterBenchmark("PostgreSQL/Numbering", Numbering, vm::DbEngine::PostgreSQL)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("PostgreSQL/PlainUpdatesByKey", PlainUpdatesByKey, vm::DbEngine::PostgreSQL)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

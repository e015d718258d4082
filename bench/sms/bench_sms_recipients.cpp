// The SMS page's two bulk recipient commands beside their yardsticks:
// "添加全部记录" over 100,000 customers against reading the same two
// columns through Query (goal: at least half its speed), and "删除重号" over
// 20,000 rows against sorting and de-duplicating the same numbers in a plain
// vector (goal: at least half its speed).
#include "bench/data/BenchSize.h"
#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "sms/SmsNumbers.h"
#include "sms/SmsRecords.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

const int kCustomers = vmbench::BenchSize(100000, 300);
const int kRows = vmbench::BenchSize(20000, 200);
// Both recipient commands are handed the same prefix list.
const QString kPrefixes = QStringLiteral("134,135,136,137,138,139,150,151,152,157,158,159,182,183,187,188,147");

// Freed before the application object, which their connections need.
std::unique_ptr<vmtest::TempDatabase> temps[2];

// Creates one database per engine on first use, fills it once, and shares it between that engine's
// two benchmarks.
vmtest::TempDatabase& database(vm::DbEngine kind) {
  // Slot 0 holds SQLite and slot 1 any other engine.
  auto& temp = temps[kind == vm::DbEngine::SQLite ? 0 : 1];
  if (!temp) {
    temp = std::make_unique<vmtest::TempDatabase>(kind);
    if (!temp->ok()) qFatal("no database: %s", qPrintable(temp->error()));
    vmtest::InstallDatabase(temp->db());
    vm::Database& db = temp->db();
    db.beginTransaction();
    QSqlQuery insert(db.handle());
    insert.prepare(
        QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,MobileTel,RangeEdit,IsPublic) VALUES(?,?,?,?,0)"));
    for (int i = 0; i < kCustomers; ++i) {
      insert.addBindValue(vm::NewGuidText());
      insert.addBindValue(QStringLiteral("客户%1").arg(i));
      // The number is "13" plus nine digits of i*7919 mod 10^9, so i = 1 gives "13000007919".
      // Below 126,000 customers the product never wraps, so every number is distinct, which the
      // exact count check in AddAllRecords depends on.
      insert.addBindValue(QStringLiteral("13%1").arg(i * 7919 % 1000000000, 9, 10, QLatin1Char('0')));
      // RangeEdit cycles through 0, 1 and 2.
      insert.addBindValue(i % 3);
      if (!insert.exec()) qFatal("fill failed");
    }
    db.commit();
    // One read before any timing, so neither side pays for a cold cache.
    vm::Query warm(db);
    warm.open(vm::AddAllStatement(5));
    while (warm.next()) {
    }
  }
  return *temp;
}

void AddAllRecords(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = database(kind).db();
  for (auto _ : state) {
    vm::RecipientList list;
    // Any count other than kCustomers aborts, so a command that drops rows cannot report a time.
    const int added = vm::AddNumbersFromQuery(db, vm::AddAllStatement(5), kPrefixes, list);
    if (added != kCustomers) qFatal("added %d", added);
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = kCustomers;
}

void QueryReadsTheRows(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = database(kind).db();
  for (auto _ : state) {
    vm::Query query(db);
    query.open(vm::AddAllStatement(5));
    std::vector<std::pair<QString, QString>> rows;
    while (query.next()) rows.emplace_back(query.value(1).toString(), query.value(0).toString());
    if (rows.size() != kCustomers) qFatal("read %zu", rows.size());
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = kCustomers;
}

// Half the rows repeat an earlier number, in no order.
QStringList Numbers() {
  QStringList numbers;
  // i % (kRows/2) gives each number twice. With 20,000 rows, i = 3 and i = 10003 both give
  // "13800000003". The fixed seed keeps the shuffled order the same on every run.
  for (int i = 0; i < kRows; ++i) numbers << QStringLiteral("1380000%1").arg(i % (kRows / 2), 4, 10, QLatin1Char('0'));
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
  return numbers;
}

void DeleteSame(benchmark::State& state) {
  vm::RecipientList filled;
  for (const QString& number : Numbers()) filled.AddNumberNode(number, kPrefixes);
  for (auto _ : state) {
    // Copying the filled list is left out of the timing so that only DeleteSame is measured.
    state.PauseTiming();
    vm::RecipientList list = filled;
    state.ResumeTiming();
    // The result must equal kRows/2, the number of repeated rows Numbers puts in.
    if (list.DeleteSame() != kRows / 2) qFatal("wrong count");
  }
  state.counters["rows"] = kRows;
}

void SortAndUnique(benchmark::State& state) {
  const QStringList numbers = Numbers();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<QString> plain(numbers.begin(), numbers.end());
    state.ResumeTiming();
    std::sort(plain.begin(), plain.end());
    plain.erase(std::unique(plain.begin(), plain.end()), plain.end());
    // After unique, each of the kRows/2 distinct numbers remains once.
    if (plain.size() != kRows / 2) qFatal("wrong count");
  }
  state.counters["rows"] = kRows;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (const vm::DbEngine kind : {vm::DbEngine::SQLite, vm::DbEngine::PostgreSQL}) {
    // PostgreSQL runs only when VOMARK_TEST_PG is set.
    if (kind == vm::DbEngine::PostgreSQL && qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) continue;
    const QString name = kind == vm::DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    benchmark::RegisterBenchmark((name + QStringLiteral("/AddAllRecords")).toStdString().c_str(), AddAllRecords, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark((name + QStringLiteral("/QueryReadsTheRows")).toStdString().c_str(), QueryReadsTheRows,
                                 kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  }
  benchmark::RegisterBenchmark("DeleteSame", DeleteSame)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("SortAndUnique", SortAndUnique)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto& temp : temps) temp.reset();
  return 0;
}

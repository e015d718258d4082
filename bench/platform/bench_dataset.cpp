// Opening the customer view: a Dataset over 100,000 customer rows against
// the same work done through QSqlQuery and through the SQLite C API.
#include "bench/data/BenchSize.h"
#include "platform/database/Dataset.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

// Used both as the number of rows inserted and as the row limit of the read-all benchmark, so the
// read-all cases always cover the whole table.
const int kRows = vmbench::BenchSize(100000, 300);
constexpr int kShown = 100;  // rows a grid shows after opening
// Every benchmark runs this same query, so the raw SQLite, QSqlQuery and Dataset timings all read
// the same ten columns.
const QString kSelect = QStringLiteral("SELECT * FROM CLIENTINFO");

// Owns the temporary folder, the open database and the file path; it lives from its first use
// until main deletes it.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<vm::Database> db;
  QString path;
};

Fixture& fixture() {
  // The lambda runs once, on the first call, so the table is built and filled a single time for
  // all benchmarks.
  static Fixture* f = [] {
    auto* fx = new Fixture;
    fx->path = fx->dir.filePath(QStringLiteral("bench.db"));
    vm::ConnectionSettings s;
    s.database = fx->path;
    QString error;
    fx->db = vm::Database::open(s, &error);
    // qFatal aborts the run, so no benchmark ever sees a missing database.
    if (!fx->db) qFatal("cannot open the database: %s", qPrintable(error));
    fx->db->execute(QStringLiteral(
        "CREATE TABLE CLIENTINFO ([ClientID] [nvarchar] (40) NOT NULL PRIMARY KEY, [ClientName] [nvarchar] (50) NULL,"
        "[ClientSName] [nvarchar] (20) NULL, [COName] [nvarchar] (100) NULL, [MobileTel] [nvarchar] (30) NULL,"
        "[Address] [nvarchar] (200) NULL, [Email] [nvarchar] (100) NULL, [Remark] [ntext] NULL,"
        "[IsPublic] [bit] NULL, [InputDate] [smalldatetime] NULL)"));
    // One transaction around all inserts, committed at the end, so the file is complete before the
    // read-only connection below opens it.
    fx->db->beginTransaction();
    QSqlQuery q(fx->db->handle());
    // Prepared once and executed per row; the ten addBindValue calls bind in column order.
    q.prepare(QStringLiteral("INSERT INTO CLIENTINFO VALUES(?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < kRows; ++i) {
      // A fresh upper-case UUID per row keeps the ClientID primary key unique.
      q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
      q.addBindValue(QStringLiteral("客户%1").arg(i));
      q.addBindValue(QStringLiteral("KH%1").arg(i));
      q.addBindValue(QStringLiteral("某某贸易有限公司 %1").arg(i % 997));
      q.addBindValue(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
      q.addBindValue(QStringLiteral("北京市海淀区中关村大街%1号").arg(i % 300));
      q.addBindValue(QStringLiteral("c%1@example.com").arg(i));
      q.addBindValue(QStringLiteral("备注 %1").arg(i));
      q.addBindValue(i % 2);
      q.addBindValue(QStringLiteral("2020-01-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
      if (!q.exec()) qFatal("insert failed");
    }
    fx->db->commit();
    return fx;
  }();
  return *f;
}

void RawSqlite_OpenFirst100(benchmark::State& state) {
  sqlite3* handle = nullptr;
  // A second, read-only connection on the same file, so the C API path shares nothing with the Qt
  // connection.
  sqlite3_open_v2(fixture().path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
  const QByteArray sql = kSelect.toUtf8();
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    // Prepared, stepped and finalized inside each iteration, so the prepare cost is part of every
    // measured open.
    sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    size_t bytes = 0;
    for (int r = 0; r < kShown && sqlite3_step(stmt) == SQLITE_ROW; ++r)
      for (int c = 0; c < columns; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        // Summing the lengths makes the text reads observable, so they cannot be dropped.
        bytes += sqlite3_column_bytes(stmt, c);
      }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_close(handle);
}

void readRows(benchmark::State& state, int rows) {
  vm::Database& db = *fixture().db;
  for (auto _ : state) {
    QSqlQuery q(db.handle());
    // Forward-only, so QSqlQuery need not keep rows behind the cursor.
    q.setForwardOnly(true);
    q.exec(kSelect);
    const int columns = q.record().count();
    // Stops at `rows` or at the end of the result, whichever comes first; with kRows it reads
    // every row.
    for (int r = 0; r < rows && q.next(); ++r)
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(q.value(c));
  }
}

void QSqlQuery_OpenFirst100(benchmark::State& state) { readRows(state, kShown); }
void QSqlQuery_OpenAll100k(benchmark::State& state) { readRows(state, kRows); }

void Dataset_OpenFirst100(benchmark::State& state) {
  vm::Dataset ds;
  ds.setDatabase(fixture().db.get());
  ds.setSql(kSelect);
  for (auto _ : state) {
    // Opened and closed in every iteration, so each timing includes the open itself.
    ds.open();
    const int columns = ds.fieldCount();
    for (int r = 0; r < kShown && !ds.eof(); ++r, ds.next())
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(ds.value(c));
    ds.close();
  }
}

// What a grid does: the first screens of rows as display texts.
void Dataset_OpenFirst100AsText(benchmark::State& state) {
  vm::Dataset ds;
  ds.setDatabase(fixture().db.get());
  ds.setSql(kSelect);
  for (auto _ : state) {
    ds.open();
    const int columns = ds.fieldCount();
    // Asks for the rows still missing up to kShown; for example, with 40 already loaded it asks
    // for 60.
    ds.fetchMore(kShown - ds.loadedRowCount());
    // The second bound stops early if fewer than kShown rows were loaded.
    for (int r = 0; r < kShown && r < ds.loadedRowCount(); ++r)
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(ds.displayTextAt(r, c));
    ds.close();
  }
}

// Opening and asking the record count, as the view's status line does.
void Dataset_OpenAndCount100k(benchmark::State& state) {
  vm::Dataset ds;
  ds.setDatabase(fixture().db.get());
  ds.setSql(kSelect);
  for (auto _ : state) {
    ds.open();
    // DoNotOptimize keeps the count call from being dropped.
    benchmark::DoNotOptimize(ds.recordCount());
    ds.close();
  }
}

// Every row in memory (a loop over the whole view, an export).
void Dataset_OpenReadAll100k(benchmark::State& state) {
  vm::Dataset ds;
  ds.setDatabase(fixture().db.get());
  ds.setSql(kSelect);
  for (auto _ : state) {
    ds.open();
    ds.fetchAll();
    benchmark::DoNotOptimize(ds.loadedRowCount());
    ds.close();
  }
}

BENCHMARK(RawSqlite_OpenFirst100)->Unit(benchmark::kMicrosecond);
BENCHMARK(QSqlQuery_OpenFirst100)->Unit(benchmark::kMicrosecond);
BENCHMARK(Dataset_OpenFirst100)->Unit(benchmark::kMicrosecond);
BENCHMARK(Dataset_OpenFirst100AsText)->Unit(benchmark::kMicrosecond);
BENCHMARK(QSqlQuery_OpenAll100k)->Unit(benchmark::kMillisecond);
BENCHMARK(Dataset_OpenAndCount100k)->Unit(benchmark::kMillisecond);
BENCHMARK(Dataset_OpenReadAll100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Created before any Qt SQL work, since the fixture opens the database through Qt.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Unknown command-line arguments end the run with exit code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Building the fixture here keeps the table fill out of the first benchmark's timing.
  Fixture& data = fixture();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete &data;  // closes the database and removes its folder
  return 0;
}

// The import on an installed SQLite database: 100,000 rows from .xlsx and
// from .csv (reading the file included) against a plain bulk insert of the
// same rows (bound parameters, one transaction) on the same connection, and
// the duplicate check of 10,000 imported rows against 100,000 stored ones
// against reading the eleven stored columns it needs.
//
// Goals: each import at least half the speed of the bulk insert; the
// duplicate check within three times the read. The ratios are printed at
// the end, by wall and by CPU time (CPU time counts every thread).
#include "core/ImportDuplicates.h"
#include "core/ImportMapping.h"
#include "core/ImportRun.h"
#include "core/ImportTable.h"
#include "core/Schema.h"
#include "initdb/InstallerSchema.h"
#include "platform/Gbk.h"
#include "platform/Query.h"
#include "platform/SpreadsheetWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kImported = 10000;
const QStringList kHeader = {QStringLiteral("姓名"),     QStringLiteral("手机"),     QStringLiteral("办公电话"),
                             QStringLiteral("电子邮件"), QStringLiteral("单位名称"), QStringLiteral("单位地址"),
                             QStringLiteral("隶属分组"), QStringLiteral("个人备注"), QStringLiteral("生日")};
const QStringList kColumns = {QStringLiteral("ClientName"), QStringLiteral("MobileTel"), QStringLiteral("COTel"),
                              QStringLiteral("Email"),      QStringLiteral("COName"),    QStringLiteral("COAddress"),
                              QStringLiteral("ClassView"),  QStringLiteral("Remark"),    QStringLiteral("Birthday")};

QStringList Row(int i) {
  return {QStringLiteral("客户%1").arg(i),
          QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
          QStringLiteral("0571-8%1").arg(i, 7, 10, QLatin1Char('0')),
          QStringLiteral("c%1@example.com").arg(i),
          QStringLiteral("某某贸易有限公司 %1").arg(i % 997),
          QStringLiteral("北京市海淀区中关村大街%1号").arg(i % 300),
          QStringLiteral("分组%1").arg(i % 20),
          QStringLiteral("备注 %1").arg(i),
          QStringLiteral("1980-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))};
}

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<vm::Database> db;
  QString xlsx, csv;
  vm::Session session;
};

// Made on first use; main() frees it, which removes its folder.
std::unique_ptr<Fixture> g_fixture;

Fixture& fixture() {
  if (g_fixture) return *g_fixture;
  g_fixture.reset([] {
    auto* fx = new Fixture;
    vm::ConnectionSettings s;
    s.database = fx->dir.filePath(QStringLiteral("bench.db"));
    QString error;
    fx->db = vm::Database::open(s, &error);
    if (!fx->db) qFatal("cannot open the database: %s", qPrintable(error));
    vm::InstallTables(*fx->db);
    vm::UpgradeDatabase(*fx->db, vm::CreateMissingTables(*fx->db));
    fx->session.UserID = QStringLiteral("U-BENCH");
    fx->session.Range = 5;
    fx->session.UserFilter = QStringLiteral(" (UserID = 'U-BENCH') ");

    fx->xlsx = fx->dir.filePath(QStringLiteral("in.xlsx"));
    vm::SpreadsheetWriter w;
    if (!w.open(fx->xlsx)) qFatal("cannot write the workbook");
    w.writeRow(QVariantList(kHeader.begin(), kHeader.end()), true);
    QByteArray csv = vm::ToGbk(kHeader.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
    for (int i = 0; i < kRows; ++i) {
      const QStringList r = Row(i);
      w.writeRow(QVariantList(r.begin(), r.end()));
      csv += vm::ToGbk(r.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
    }
    if (!w.close()) qFatal("cannot write the workbook");
    fx->csv = fx->dir.filePath(QStringLiteral("in.csv"));
    QFile file(fx->csv);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size()) qFatal("cannot write the text file");
    return fx;
  }());
  return *g_fixture;
}

void Empty(vm::Database& db) { db.execute(QStringLiteral("DELETE FROM CLIENTINFO")); }

void Import(benchmark::State& state, vm::ImportFileKind kind) {
  Fixture& fx = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    Empty(*fx.db);
    state.ResumeTiming();
    vm::ImportPlan plan;
    QString error;
    if (!vm::ReadImportFile(kind == vm::ImportFileKind::CommaText ? fx.csv : fx.xlsx, kind, &plan.table, &error))
      qFatal("%s", qPrintable(error));
    plan.mapping.reset(vm::HeaderFields(plan.table), vm::LoadImportFields(*fx.db));
    plan.mapping.autoMap();
    for (int r = 1; r < plan.table.rowCount(); ++r) plan.newRows << r;
    vm::ImportRun run(*fx.db, fx.session, std::move(plan));
    while (run.step()) {
    }
    if (run.failed() || run.added() != kRows) qFatal("import failed: %s", qPrintable(run.errorString()));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Read(benchmark::State& state, vm::ImportFileKind kind) {
  Fixture& fx = fixture();
  for (auto _ : state) {
    vm::ImportTable table;
    QString error;
    if (!vm::ReadImportFile(kind == vm::ImportFileKind::CommaText ? fx.csv : fx.xlsx, kind, &table, &error))
      qFatal("%s", qPrintable(error));
    benchmark::DoNotOptimize(table.rows.size());
  }
}
void BM_ReadXlsx(benchmark::State& state) { Read(state, vm::ImportFileKind::Spreadsheet); }
void BM_ReadCsv(benchmark::State& state) { Read(state, vm::ImportFileKind::CommaText); }

void BM_ImportXlsx(benchmark::State& state) { Import(state, vm::ImportFileKind::Spreadsheet); }
void BM_ImportCsv(benchmark::State& state) { Import(state, vm::ImportFileKind::CommaText); }

// The same rows with the same columns and bound values, in transactions
// of `chunk` rows (0: one transaction, the goal's baseline).
void BulkInsert(benchmark::State& state, int chunk) {
  Fixture& fx = fixture();
  QList<QStringList> rows;
  for (int i = 0; i < kRows; ++i) rows << Row(i);
  for (auto _ : state) {
    state.PauseTiming();
    Empty(*fx.db);
    state.ResumeTiming();
    fx.db->beginTransaction();
    int inTransaction = 0;
    QSqlQuery q(fx.db->handle());
    q.prepare(QStringLiteral("INSERT INTO CLIENTINFO (ClientID,InputDate,IsSelect,RangeEdit,IsPublic,UserID,") +
              kColumns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const QStringList& r : rows) {
      int i = 0;
      q.bindValue(i++, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
      q.bindValue(i++, QStringLiteral("2026-12-13"));
      q.bindValue(i++, 1);
      q.bindValue(i++, 0);
      q.bindValue(i++, 0);
      q.bindValue(i++, fx.session.UserID);
      for (const QString& v : r) q.bindValue(i++, v);
      if (!q.exec()) qFatal("insert failed: %s", qPrintable(q.lastError().text()));
      if (chunk > 0 && ++inTransaction == chunk) {
        fx.db->commit();
        fx.db->beginTransaction();
        inTransaction = 0;
      }
    }
    fx.db->commit();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BulkInsertBaseline(benchmark::State& state) { BulkInsert(state, 0); }
// The same in the import's transactions, to tell their cost from the rest.
void BM_BulkInsertInImportTransactions(benchmark::State& state) {
  BulkInsert(state, vm::ImportRun::RowsPerTransaction(vm::DbEngine::SQLite));
}

// 100,000 stored rows for the duplicate check and its baseline.
void StoreRows(Fixture& fx) {
  if (vm::QueryScalar(*fx.db, QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")).toInt() == kRows) return;
  Empty(*fx.db);
  vm::ImportPlan plan;
  QString error;
  if (!vm::ReadImportFile(fx.csv, vm::ImportFileKind::CommaText, &plan.table, &error)) qFatal("%s", qPrintable(error));
  plan.mapping.reset(vm::HeaderFields(plan.table), vm::LoadImportFields(*fx.db));
  plan.mapping.autoMap();
  for (int r = 1; r < plan.table.rowCount(); ++r) plan.newRows << r;
  vm::ImportRun run(*fx.db, fx.session, std::move(plan));
  while (run.step()) {
  }
}

void BM_DuplicateCheck(benchmark::State& state) {
  Fixture& fx = fixture();
  StoreRows(fx);
  // Every tenth imported row repeats a stored one, the others are new.
  vm::ImportTable table;
  table.kind = vm::ImportFileKind::Spreadsheet;
  table.rows << kHeader;
  for (int i = 0; i < kImported; ++i) table.rows << Row(i % 10 == 0 ? i * 7 : kRows + i);
  table.columnCount = static_cast<int>(kHeader.size());
  vm::ImportMapping mapping;
  mapping.reset(vm::HeaderFields(table), vm::LoadImportFields(*fx.db));
  mapping.autoMap();
  // Company names and addresses repeat across the generated rows; the
  // rules that tell the rows apart are ticked.
  vm::DuplicateRules rules;
  for (vm::DuplicateRule r : {vm::RuleName, vm::RuleTel, vm::RuleMobile, vm::RuleEmail}) rules.on[r] = true;
  for (auto _ : state) {
    vm::DuplicateResult result;
    if (!vm::CheckDuplicates(*fx.db, fx.session, table, mapping, rules, &result)) qFatal("no name");
    if (result.duplicates.size() != kImported / 10) qFatal("wrong duplicates: %d", int(result.duplicates.size()));
  }
  state.SetItemsProcessed(state.iterations() * kImported);
}

// Reading the eleven columns the check needs, every value converted once.
void BM_ReadStoredColumnsBaseline(benchmark::State& state) {
  Fixture& fx = fixture();
  StoreRows(fx);
  for (auto _ : state) {
    vm::Query q(*fx.db);
    q.open(QStringLiteral("SELECT ClientName,COTel,Email,MobileTel,COName,COAddress,COFax,HomeTel,HomeFax,MobileTel2,"
                          "MoveTel FROM CLIENTINFO WHERE (RangeEdit < ?) AND (UserID = ?)"),
           {fx.session.Range, fx.session.UserID});
    qsizetype chars = 0;
    while (q.next())
      for (int c = 0; c < 11; ++c) chars += q.value(c).toString().size();
    benchmark::DoNotOptimize(chars);
  }
}

// Keeps each benchmark's wall and CPU time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so the output reads well in a log.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  struct Times {
    double wall = 0, cpu = 0;
  };
  std::map<std::string, Times> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0 || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find('/'));
      times[name] = {run.real_accumulated_time / double(run.iterations),
                     run.cpu_accumulated_time / double(run.iterations)};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // fast / slow: the speed of `slow` as a share of the speed of `fast`.
  void printRatio(const char* what, const std::string& fast, const std::string& slow, double goal) const {
    const auto f = times.find(fast);
    const auto s = times.find(slow);
    if (f == times.end() || s == times.end() || s->second.wall <= 0 || s->second.cpu <= 0) return;
    const double wall = f->second.wall / s->second.wall;
    const double cpu = f->second.cpu / s->second.cpu;
    std::printf("%s: %.0f%% by wall time, %.0f%% by CPU time (goal >= %.0f%%) %s\n", what, wall * 100, cpu * 100,
                goal * 100, wall >= goal ? "met" : "NOT MET");
  }
};

}  // namespace

BENCHMARK(BM_BulkInsertBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkInsertInImportTransactions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadStoredColumnsBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DuplicateCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printRatio("import .xlsx speed / bulk insert speed", "BM_BulkInsertBaseline", "BM_ImportXlsx", 0.5);
  reporter.printRatio("import .csv speed / bulk insert speed", "BM_BulkInsertBaseline", "BM_ImportCsv", 0.5);
  reporter.printRatio("duplicate check speed / column read speed", "BM_ReadStoredColumnsBaseline", "BM_DuplicateCheck",
                      1.0 / 3);
  g_fixture.reset();
  return 0;
}

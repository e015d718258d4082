// The export on an installed database with 100,000 customers and 20
// fields (SQLite; --engine=postgresql on the server VOMARK_TEST_PG names):
// comma text against reading the same rows and fields through
// Query, and the workbook against the engine's own interface (sqlite3_step,
// libpq's rows one at a time) feeding libxlsxwriter directly, every cell as
// text in a text-formatted column: the fastest the engine and the library
// do the same work. The writer of the program from memory is printed too.
// Each export reports the process's peak resident memory, which stays flat
// from the first run to the last (the baseline that holds every row runs
// last).
//
// Goals: the workbook within 1.5 times the engine feeding libxlsxwriter;
// comma text at least half the speed of reading the rows.
#include "bench/data/BenchSize.h"
#include "bench/data/BenchTempDatabases.h"
#include "core/export/ExportRecords.h"
#include "core/export/ExportRun.h"
#include "platform/database/Query.h"
#include "platform/files/SpreadsheetWriter.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <sys/resource.h>

#include <cstring>
#include <memory>

namespace {

vm::DbEngine g_engine = vm::DbEngine::SQLite;

const int kRows = vmbench::BenchSize(100000, 300);
const QStringList kFields = {QStringLiteral("ClientName"),  QStringLiteral("ClientSex"), QStringLiteral("COName"),
                             QStringLiteral("COHeadship"),  QStringLiteral("COTel"),     QStringLiteral("COFax"),
                             QStringLiteral("COAddress"),   QStringLiteral("COPost"),    QStringLiteral("MobileTel"),
                             QStringLiteral("Email"),       QStringLiteral("QQ"),        QStringLiteral("HomeTel"),
                             QStringLiteral("HomeAddress"), QStringLiteral("IDNumber"),  QStringLiteral("Remark"),
                             QStringLiteral("Birthday"),    QStringLiteral("InputDate"), QStringLiteral("ClassView"),
                             QStringLiteral("Item1"),       QStringLiteral("CORemark")};

struct Fixture {
  QTemporaryDir dir;  // the exports' files
  vm::Database* db = nullptr;
  vm::Session session;
};

// Made on first use; main() frees it, which removes its folder.
std::unique_ptr<Fixture> g_fixture;

Fixture& fixture() {
  if (g_fixture) return *g_fixture;
  g_fixture.reset([] {
    auto* fx = new Fixture;
    fx->db = &vm::BenchTempDatabase(g_engine, [](vm::Database& d) { vmtest::InstallDatabase(d); }).db();
    fx->db->execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D-BENCH', '销售部')"));
    fx->db->execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('U-BENCH', '员工', 'D-BENCH')"));
    fx->session.UserID = QStringLiteral("U-BENCH");
    fx->session.Range = 5;
    fx->session.UserFilter = QStringLiteral(" (UserID = 'U-BENCH') ");

    fx->db->beginTransaction();
    QSqlQuery q(fx->db->handle());
    QStringList marks;
    for (int i = 0; i < kFields.size() + 3; ++i) marks << QStringLiteral("?");
    q.prepare(QStringLiteral("INSERT INTO CLIENTINFO (ClientID,UserID,RangeEdit,") + kFields.join(QLatin1Char(',')) +
              QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QStringLiteral(")"));
    for (int i = 0; i < kRows; ++i) {
      int c = 0;
      q.bindValue(c++, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
      q.bindValue(c++, QStringLiteral("U-BENCH"));
      q.bindValue(c++, 0);
      for (const QString& field : kFields) {
        if (field == QLatin1String("Birthday"))
          q.bindValue(c++, QStringLiteral("1980-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        else if (field == QLatin1String("InputDate"))
          q.bindValue(c++, QStringLiteral("2026-12-13 09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
        else if (field == QLatin1String("Remark"))
          q.bindValue(c++, QStringLiteral("备注 \"%1\"\r\n第二行").arg(i));
        else
          q.bindValue(c++, QStringLiteral("%1 值,%2").arg(field).arg(i));
      }
      if (!q.exec()) qFatal("insert failed: %s", qPrintable(q.lastError().text()));
    }
    fx->db->commit();
    return fx;
  }());
  return *g_fixture;
}

void ReportMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QList<vm::ExportField> Fields() {
  QList<vm::ExportField> fields;
  for (const QString& f : kFields) fields.append({f, f, true});
  return fields;
}

void Export(benchmark::State& state, vm::ExportKind kind) {
  Fixture& fx = fixture();
  for (auto _ : state) {
    vm::ExportPlan plan;
    plan.kind = kind;
    plan.selection.session = fx.session;
    plan.fields = Fields();
    plan.path =
        fx.dir.filePath(kind == vm::ExportKind::Workbook ? QStringLiteral("out.xlsx") : QStringLiteral("out.csv"));
    vm::ExportRun run(*fx.db, std::move(plan));
    if (!run.start()) qFatal("%s", qPrintable(run.errorString()));
    while (run.step()) {
    }
    if (!run.finish() || run.written() != kRows) qFatal("export failed: %s", qPrintable(run.errorString()));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  ReportMemory(state);
}

void BM_ExportCommaText(benchmark::State& state) { Export(state, vm::ExportKind::CommaText); }
void BM_ExportWorkbook(benchmark::State& state) { Export(state, vm::ExportKind::Workbook); }

// The same rows and fields read through Query, every value as text.
void BM_ReadRowsBaseline(benchmark::State& state) {
  Fixture& fx = fixture();
  for (auto _ : state) {
    vm::Query q(*fx.db);
    q.open(vm::ExportRecords::VisibleRecordsSql(*fx.db, fx.session));
    std::vector<int> columns;
    for (const QString& f : kFields) columns.push_back(q.columnIndex(f));
    qsizetype chars = 0;
    while (q.next())
      for (int c : columns) chars += q.value(c).toString().size();
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  ReportMemory(state);
}

// The same cells written from memory.
void BM_WriteWorkbookBaseline(benchmark::State& state) {
  Fixture& fx = fixture();
  QList<QVariantList> rows;
  {
    vm::Query q(*fx.db);
    q.open(QStringLiteral("SELECT ") + kFields.join(QLatin1Char(',')) + QStringLiteral(" FROM CLIENTINFO"));
    while (q.next()) {
      QVariantList row;
      for (int c = 0; c < kFields.size(); ++c) row << q.value(c).toString();
      rows << row;
    }
  }
  const QVariantList header(kFields.cbegin(), kFields.cend());
  for (auto _ : state) {
    vm::SpreadsheetWriter w;
    if (!w.open(fx.dir.filePath(QStringLiteral("base.xlsx"))) || !w.setTextMode(static_cast<int>(kFields.size())))
      qFatal("cannot open the workbook");
    w.writeRow(header);
    for (const QVariantList& r : rows) w.writeRow(r);
    if (!w.close()) qFatal("%s", qPrintable(w.errorString()));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The yardstick of the workbook: the same statement run by the engine's own
// interface, each row's values handed to libxlsxwriter as they arrive
// (constant memory, as the program's writer), every cell text in a column
// formatted as text.
void BM_WriteWorkbookFromEngine(benchmark::State& state) {
  Fixture& fx = fixture();
  const QString sql =
      fx.db->translate(QStringLiteral("SELECT ") + kFields.join(QLatin1Char(',')) + QStringLiteral(" FROM (") +
                       vm::ExportRecords::VisibleRecordsSql(*fx.db, fx.session) + QStringLiteral(") vm_e"));
  const QByteArray text = sql.toUtf8();
  const QByteArray path = QFile::encodeName(fx.dir.filePath(QStringLiteral("engine.xlsx")));
  const QVariant handle = fx.db->handle().driver()->handle();
  const int columns = static_cast<int>(kFields.size());
  for (auto _ : state) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* asText = workbook_add_format(book);
    format_set_num_format(asText, "@");
    worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(columns - 1), LXW_DEF_COL_WIDTH, asText);
    for (int c = 0; c < columns; ++c) worksheet_write_string(sheet, 0, c, kFields[c].toUtf8().constData(), asText);
    lxw_row_t row = 0;
    const auto cell = [&](int c, const char* value) {
      if (value && *value) worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), value, asText);
    };
    if (g_engine == vm::DbEngine::SQLite) {
      sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr) != SQLITE_OK) qFatal("%s", sqlite3_errmsg(h));
      while (sqlite3_step(st) == SQLITE_ROW) {
        ++row;
        for (int c = 0; c < columns; ++c) cell(c, reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      }
      sqlite3_finalize(st);
    } else {
      PGconn* pg = *static_cast<PGconn* const*>(handle.constData());
      if (!PQsendQuery(pg, text.constData()) || !PQsetSingleRowMode(pg)) qFatal("%s", PQerrorMessage(pg));
      while (PGresult* r = PQgetResult(pg)) {
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
          ++row;
          for (int c = 0; c < columns; ++c) cell(c, PQgetisnull(r, 0, c) ? nullptr : PQgetvalue(r, 0, c));
        } else if (PQresultStatus(r) != PGRES_TUPLES_OK) {
          qFatal("%s", PQresultErrorMessage(r));
        }
        PQclear(r);
      }
    }
    if (workbook_close(book) != LXW_NO_ERROR || row != kRows) qFatal("the yardstick's workbook failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  ReportMemory(state);
}

}  // namespace

BENCHMARK(BM_ReadRowsBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCommaText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteWorkbookFromEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
// Last: it holds every row in memory, which would hide the exports' peak.
BENCHMARK(BM_WriteWorkbookBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--engine=postgresql") == 0) g_engine = vm::DbEngine::PostgreSQL;
  if (g_engine == vm::DbEngine::PostgreSQL && qEnvironmentVariableIsEmpty("VOMARK_TEST_PG"))
    qFatal("PostgreSQL needs VOMARK_TEST_PG");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_fixture.reset();
  return 0;
}

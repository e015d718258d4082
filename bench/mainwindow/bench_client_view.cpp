// The customer view on 100,000 customers, 2,000 groups and 20 owners in an
// embedded database: opening the all-records node, a key-word search over
// the searched fields and a pinyin tab, each beside the engine running the
// same statement through its C API.
#include "core/AppState.h"
#include "core/ClientQuery.h"
#include "core/DataModule.h"
#include "core/ProgramOptions.h"
#include "core/Schema.h"
#include "core/ViewQuery.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/ClientView.h"
#include "platform/Dataset.h"

#include <QApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

using namespace vm;

constexpr int kCustomers = 100000;
constexpr int kGroups = 2000;
constexpr int kOwners = 20;
constexpr int kScreenRows = 40;  // rows a grid shows after opening
const char* const kSurnames[] = {"张", "王", "李", "赵", "白", "包", "陈", "刘", "杨", "黄"};
const char* const kInitials[] = {"Z", "W", "L", "Z", "B", "B", "C", "L", "Y", "H"};
const QString kKeyword = QStringLiteral("客户4242");

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<ClientView> view;
  sqlite3* handle = nullptr;
};

void fill(Database& db) {
  InstallTables(db);
  UpgradeDatabase(db, CreateMissingTables(db));
  db.beginTransaction();
  db.execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
  QString filter;
  for (int o = 0; o < kOwners; ++o) {
    const QString id = QStringLiteral("E%1").arg(o);
    db.execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, 'd1')"),
               {id, QStringLiteral("员工%1").arg(o)});
    filter += QStringLiteral(" (UserID = '%1') or ").arg(id);
  }
  filter.chop(4);
  CurrentUserFilter = filter;
  QSqlQuery g(db.handle());
  g.prepare(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer, RCount) VALUES(?,?,?,?,0,0)"));
  for (int i = 1; i <= kGroups; ++i) {
    g.addBindValue(i);
    g.addBindValue(i <= 100 ? 0 : 1 + i % 100);
    g.addBindValue(QStringLiteral("分组%1").arg(i));
    g.addBindValue(i);
    g.exec();
  }
  QSqlQuery c(db.handle());
  c.prepare(
      QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, ClientSex, COName, MobileTel, "
                     "COTel, Email, COAddress, UserID, RangeEdit, IsPublic, TextColor, InputDate) "
                     "VALUES(?,?,?,?,?,?,?,?,?,?,0,?,16777215,?)"));
  QSqlQuery r(db.handle());
  r.prepare(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?,?)"));
  for (int i = 0; i < kCustomers; ++i) {
    const QString id =
        QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 16, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
    const int s = i % 10;
    c.addBindValue(id);
    c.addBindValue(QString::fromUtf8(kSurnames[s]) + QStringLiteral("客户%1").arg(i));
    c.addBindValue(QString::fromLatin1(kInitials[s]) + QStringLiteral("KH"));
    c.addBindValue(i % 2 ? QStringLiteral("女") : QStringLiteral("男"));
    c.addBindValue(QStringLiteral("某某贸易有限公司%1").arg(i % 997));
    c.addBindValue(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
    c.addBindValue(QStringLiteral("010-6%1").arg(i, 7, 10, QLatin1Char('0')));
    c.addBindValue(QStringLiteral("c%1@example.com").arg(i));
    c.addBindValue(QStringLiteral("北京市海淀区中关村大街%1号").arg(i % 300));
    c.addBindValue(QStringLiteral("E%1").arg(i % kOwners));
    c.addBindValue(i % 5 == 0 ? 1 : 0);
    c.addBindValue(QStringLiteral("2020-01-%1 00:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
    if (!c.exec()) qFatal("insert failed");
    r.addBindValue(1 + i % kGroups);
    r.addBindValue(id);
    r.exec();
  }
  db.commit();
}

Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    ConnectionSettings s;
    s.database = fx->dir.filePath(QStringLiteral("bench.db"));
    QString error;
    std::unique_ptr<Database> db = Database::open(s, &error);
    if (!db) qFatal("cannot open the database: %s", qPrintable(error));
    fill(*db);
    fx->dm = std::make_unique<TDM>();
    fx->dm->attach(std::move(db));
    DM = fx->dm.get();
    CurrentUserIsSystem = true;
    CurrentRange = 10;
    ProgramOptions.IsSortSeach = false;
    fx->view = std::make_unique<ClientView>(fx->dm.get());
    fx->view->resize(1000, 700);
    fx->view->OpenClientView();
    fx->view->SetSortTerms(QStringLiteral("ClientSName"));
    fx->handle = *static_cast<sqlite3**>(fx->dm->ADOCM->handle().driver()->handle().data());
    return fx;
  }();
  return *f;
}

rCatalogData allRecords() {
  rCatalogData d;
  d.IsSystem = 1;
  d.Kind = KindAllRecords;
  return d;
}

// The engine alone: prepare, count the rows and step through `rows` of them
// (all when negative), reading every column as text.
int RawRun(const QString& sql, int rows) {
  Fixture& f = fixture();
  const QByteArray text = f.dm->ADOCM->translate(sql).toUtf8();
  sqlite3_stmt* count = nullptr;
  int total = 0;
  if (rows >= 0) {
    const QByteArray countSql = "SELECT count(*) FROM (" + text + ") t";
    sqlite3_prepare_v2(f.handle, countSql.constData(), -1, &count, nullptr);
    if (sqlite3_step(count) == SQLITE_ROW) total = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(f.handle, text.constData(), -1, &st, nullptr) != SQLITE_OK) qFatal("prepare failed");
  int read = 0;
  while ((rows < 0 || read < rows) && sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    ++read;
  }
  sqlite3_finalize(st);
  return rows < 0 ? read : total;
}

void ReportRows(benchmark::State& state, int rows) { state.counters["rows"] = rows; }

void BM_View_OpenAllRecordsNode(benchmark::State& state) {
  Fixture& f = fixture();
  int count = 0;
  for (auto _ : state) count = f.view->OpenNode(allRecords());
  ReportRows(state, count);
  state.counters["loaded"] = f.dm->QryViewClient->loadedRowCount();
}

void BM_Raw_AllRecordsCountAndFirstScreen(benchmark::State& state) {
  fixture().view->OpenNode(allRecords());
  const QString sql = CurrentViewSql + CurrentOrderBy;
  int count = 0;
  for (auto _ : state) count = RawRun(sql, kScreenRows);
  ReportRows(state, count);
}

void BM_Raw_AllRecordsEveryRow(benchmark::State& state) {
  fixture().view->OpenNode(allRecords());
  const QString sql = CurrentViewSql + CurrentOrderBy;
  int count = 0;
  for (auto _ : state) count = RawRun(sql, -1);
  ReportRows(state, count);
}

KeywordSearch keywordSearch() {
  KeywordSearch s;
  s.keyword = kKeyword;
  s.fields = ReadSearchFields(*fixture().dm->ADOCM);
  s.orderBy = CurrentOrderBy;
  return s;
}

void BM_View_KeywordSearch(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.view->BuildViewSql(f.dm->QryViewClient, kKeyword);
  ReportRows(state, f.dm->QryViewClient->recordCount());
}

void BM_Raw_KeywordSearch(benchmark::State& state) {
  const QString sql = KeywordStatement(keywordSearch(), CurrentSession);
  int count = 0;
  for (auto _ : state) count = RawRun(sql, kScreenRows);
  ReportRows(state, count);
}

void BM_Raw_KeywordSearchEveryRow(benchmark::State& state) {
  const QString sql = KeywordStatement(keywordSearch(), CurrentSession);
  int count = 0;
  for (auto _ : state) count = RawRun(sql, -1);
  ReportRows(state, count);
}

void BM_View_PinyinTab(benchmark::State& state) {
  Fixture& f = fixture();
  f.view->OpenNode(allRecords());
  for (auto _ : state) f.view->FilterByInitial(QStringLiteral("B"));
  ReportRows(state, f.dm->QryViewClient->recordCount());
}

void BM_Raw_PinyinTab(benchmark::State& state) {
  fixture().view->OpenNode(allRecords());
  const QString sql = InitialFilterStatement(CurrentViewSql, QStringLiteral("B"), CurrentOrderBy);
  int count = 0;
  for (auto _ : state) count = RawRun(sql, kScreenRows);
  ReportRows(state, count);
}

BENCHMARK(BM_View_OpenAllRecordsNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_AllRecordsCountAndFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_AllRecordsEveryRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_KeywordSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_KeywordSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_KeywordSearchEveryRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_PinyinTab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_PinyinTab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

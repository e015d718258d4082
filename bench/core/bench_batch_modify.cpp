// Batch changes over 100,000 customers, each beside the plain statements
// that change the same rows on the same connection: marking every record,
// marking the grid's rows (half the table, picked by the node statement
// in both),
// changing one field of every marked record, and rewriting the groups of
// 10,000 records (against a DELETE and an INSERT per record and group in
// one transaction; the rewrite also reads the marks and writes the records'
// group texts, a pass over the table each, which that yardstick does not).
// The goal: each at least half the speed of its yardstick.
#include "core/BatchModify.h"
#include "core/DbHelpers.h"
#include "core/ExportRecords.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kCustomers = 100000;
constexpr int kRegrouped = 10000;
const QString kOwner = QStringLiteral("E-OWNER");

struct Engine {
  std::unique_ptr<vmtest::TempDatabase> temp;
  QString viewSql;
  QString viewIds;  // "SELECT ClientID FROM (<viewSql without its order>) V"
  QStringList firstIds;  // the records whose groups are rewritten
};

Engine engines[2];

// Every second record has a known owner, so the node statement shows half.
Engine& engine(vm::DbEngine kind) {
  Engine& e = engines[kind == vm::DbEngine::SQLite ? 0 : 1];
  if (e.temp) return e;
  e.temp = std::make_unique<vmtest::TempDatabase>(kind);
  if (!e.temp->ok()) qFatal("no database: %s", qPrintable(e.temp->error()));
  vm::Database& db = e.temp->db();
  vmtest::InstallDatabase(db);
  db.execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D1', '销售部')"));
  db.execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, '张三', 'D1')"), {kOwner});
  db.execute(QStringLiteral("INSERT INTO CLASS(ID,PID,Caption,ClassSort) VALUES(1,0,'客户',1)"));
  db.execute(QStringLiteral("INSERT INTO CLASS(ID,PID,Caption,ClassSort) VALUES(2,0,'供应商',2)"));
  db.beginTransaction();
  QSqlQuery info(db.handle()), link(db.handle());
  info.prepare(QStringLiteral(
      "INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,RangeEdit,IsPublic,IsSelect,ClassView) VALUES(?,?,?,0,0,0,?)"));
  link.prepare(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(1,?)"));
  for (int i = 0; i < kCustomers; ++i) {
    const QString id = vm::NewGuidText();
    if (i < kRegrouped) e.firstIds << id;
    info.addBindValue(id);
    info.addBindValue(QStringLiteral("客户%1").arg(i));
    info.addBindValue(i % 2 ? QString() : kOwner);
    info.addBindValue(QStringLiteral("客户"));
    link.addBindValue(id);
    if (!info.exec() || !link.exec()) qFatal("fill failed");
  }
  db.commit();
  vm::Session viewer;
  viewer.Range = 5;
  viewer.UserFilter = QStringLiteral("1 = 1");
  const QString node = vm::ExportRecords::VisibleRecordsSql(db, viewer);
  e.viewSql = node + QStringLiteral(" ORDER BY ClientName ASC");
  e.viewIds = QStringLiteral("SELECT ClientID FROM (") + node + QStringLiteral(") V");
  return e;
}

void exec(vm::Database& db, const QString& sql) { db.execute(sql); }

// Marking is part of each change's transaction; counting a scope marks it
// in a transaction that is then undone.
void MarkAll(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  for (auto _ : state)
    if (vm::CountScope(e.temp->db(), vm::BatchMarkRequest::all()) != kCustomers) qFatal("mark failed");
  state.counters["records"] = kCustomers;
}

void PlainMarkAll(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind).temp->db();
  for (auto _ : state) {
    db.beginTransaction();
    exec(db, QStringLiteral("UPDATE CLIENTINFO SET IsSelect = 0"));
    exec(db, QStringLiteral("UPDATE CLIENTINFO SET IsSelect = 1"));
    db.commit();
  }
  state.counters["records"] = kCustomers;
}

void MarkGridRows(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  for (auto _ : state)
    if (vm::CountScope(e.temp->db(), vm::BatchMarkRequest::view(true, e.viewSql)) != kCustomers / 2)
      qFatal("marked the wrong rows");
  state.counters["records"] = kCustomers / 2;
}

// The node's rows picked by the node's statement, as a plain statement.
void PlainMarkSameRows(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  vm::Database& db = e.temp->db();
  for (auto _ : state) {
    db.beginTransaction();
    exec(db, QStringLiteral("UPDATE CLIENTINFO SET IsSelect = 0"));
    exec(db, QStringLiteral("UPDATE CLIENTINFO SET IsSelect = 1 WHERE ClientID IN (%1)").arg(e.viewIds));
    db.commit();
  }
  state.counters["records"] = kCustomers / 2;
}

void ChangeOneField(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  vm::Database& db = e.temp->db();
  const int grade =
      vm::QueryScalar(db, QStringLiteral("SELECT FieldID FROM VIEWCFG WHERE OldFieldName = 'ClientGrade'")).toInt();
  int round = 0;
  for (auto _ : state) {
    vm::SetClause clause;
    QString error;
    if (!vm::BuildSetClause(db, {{grade, QStringLiteral("VIP%1").arg(++round)}}, &clause, &error))
      qFatal("clause refused");
    if (vm::ApplySetClause(db, vm::BatchMarkRequest::all(), clause.assignments) != kCustomers) qFatal("change failed");
  }
  state.counters["records"] = kCustomers;
}

void PlainChangeOneField(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind).temp->db();
  int round = 0;
  for (auto _ : state) exec(db, QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = 'W%1'").arg(++round));
  state.counters["records"] = kCustomers;
}

void RewriteGroups(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  for (auto _ : state) {
    QString error;
    if (!vm::RewriteGroupLinks(e.temp->db(), vm::BatchMarkRequest::selected(e.firstIds),
                               {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("客户/供应商"), &error))
      qFatal("rewrite failed: %s", qPrintable(error));
  }
  state.counters["records"] = kRegrouped;
}

// The yardstick: per record one DELETE and one INSERT per group, prepared
// once, in one transaction.
void PlainDeleteAndInsert(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  vm::Database& db = e.temp->db();
  for (auto _ : state) {
    db.beginTransaction();
    {
      QSqlQuery del(db.handle()), ins(db.handle());
      del.prepare(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID = ?"));
      ins.prepare(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?,?)"));
      for (const QString& id : e.firstIds) {
        del.addBindValue(id);
        if (!del.exec()) qFatal("delete failed");
        for (int group : {1, 2}) {
          ins.addBindValue(group);
          ins.addBindValue(id);
          if (!ins.exec()) qFatal("insert failed");
        }
      }
    }
    db.commit();
  }
  state.counters["records"] = kRegrouped;
}

void registerFor(const char* prefix, vm::DbEngine kind) {
  const struct {
    const char* name;
    void (*run)(benchmark::State&, vm::DbEngine);
  } runs[] = {{"MarkAll", MarkAll},
              {"PlainMarkAll", PlainMarkAll},
              {"MarkGridRows", MarkGridRows},
              {"PlainMarkSameRows", PlainMarkSameRows},
              {"ChangeOneField", ChangeOneField},
              {"PlainChangeOneField", PlainChangeOneField},
              {"RewriteGroups", RewriteGroups},
              {"PlainDeleteAndInsert", PlainDeleteAndInsert}};
  for (const auto& r : runs)
    benchmark::RegisterBenchmark((std::string(prefix) + "/" + r.name).c_str(), r.run, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  registerFor("SQLite", vm::DbEngine::SQLite);
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) registerFor("PostgreSQL", vm::DbEngine::PostgreSQL);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The databases go while the application still runs.
  for (Engine& e : engines) e.temp.reset();
  return 0;
}

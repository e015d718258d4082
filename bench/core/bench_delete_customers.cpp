// Deleting 10,000 selected customers with their groups, bookkeeping rows,
// contacts and attachments, as the editor's delete command does it, beside
// the same DELETE statements run by key in one transaction on the same
// connection. The goal: the command within three times the plain
// statements, on each engine.
#include "core/DbHelpers.h"
#include "core/RecordEditorStore.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/Transaction.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kCustomers = 10000;

// Fresh customers with one group link, a bookkeeping row, a contact and an
// attachment each; returns their keys.
QStringList fill(vm::Database& db, int group) {
  QStringList ids;
  ids.reserve(kCustomers);
  db.beginTransaction();
  QSqlQuery info(db.handle()), main(db.handle()), link(db.handle()), contact(db.handle()), att(db.handle());
  info.prepare(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,RangeEdit,IsPublic) VALUES(?,?,0,0)"));
  main.prepare(QStringLiteral("INSERT INTO CLIENTMAIN(CMID,Frequency) VALUES(?,1)"));
  link.prepare(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?,?)"));
  contact.prepare(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID) VALUES(?,?)"));
  att.prepare(QStringLiteral("INSERT INTO ATTACHMENT(ClientID) VALUES(?)"));
  for (int i = 0; i < kCustomers; ++i) {
    const QString id = vm::NewGuidText();
    ids << id;
    info.addBindValue(id);
    info.addBindValue(QStringLiteral("客户%1").arg(i));
    main.addBindValue(id);
    link.addBindValue(group);
    link.addBindValue(id);
    contact.addBindValue(vm::NewGuidText());
    contact.addBindValue(id);
    att.addBindValue(id);
    if (!info.exec() || !main.exec() || !link.exec() || !contact.exec() || !att.exec()) qFatal("fill failed");
  }
  db.commit();
  return ids;
}

struct Engine {
  std::unique_ptr<vmtest::TempDatabase> temp;
};

Engine& engine(vm::DbEngine kind) {
  static Engine engines[2];
  Engine& e = engines[kind == vm::DbEngine::SQLite ? 0 : 1];
  if (!e.temp) {
    e.temp = std::make_unique<vmtest::TempDatabase>(kind);
    if (!e.temp->ok()) qFatal("no database: %s", qPrintable(e.temp->error()));
    vmtest::InstallDatabase(e.temp->db());
    e.temp->db().execute(QStringLiteral("INSERT INTO CLASS(ID,PID,Caption) VALUES(1,0,'客户')"));
  }
  return e;
}

// The editor's path: the batch delete in transactions of 500 records.
void EditorDelete(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind).temp->db();
  for (auto _ : state) {
    state.PauseTiming();
    const QStringList ids = fill(db, 1);
    state.ResumeTiming();
    const vm::DeleteOutcome out = vm::DeleteClientRecordsBatch(
        db, ids, [](int, int) {}, 500);
    if (!out.ok() || out.deleted != kCustomers) qFatal("delete failed: %s", qPrintable(out.error));
  }
  state.counters["records"] = kCustomers;
}

// The yardstick: the same DELETE statements by key, prepared once, in one
// transaction.
void PlainDeletesByKey(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind).temp->db();
  static const char* const kOwned[][2] = {{"CLASSRECORD", "CID"},
                                          {"CLIENTMAIN", "CMID"},
                                          {"CLIENTINFO", "ClientID"},
                                          {"CONTACT", "ClientID"},
                                          {"ATTACHMENT", "ClientID"}};
  for (auto _ : state) {
    state.PauseTiming();
    const QStringList ids = fill(db, 1);
    state.ResumeTiming();
    db.beginTransaction();
    QList<std::shared_ptr<QSqlQuery>> statements;
    for (const auto& owned : kOwned) {
      auto q = std::make_shared<QSqlQuery>(db.handle());
      q->prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(owned[0]), QLatin1String(owned[1])));
      statements << q;
    }
    for (const QString& id : ids)
      for (const auto& q : statements) {
        q->addBindValue(id);
        if (!q->exec()) qFatal("delete failed");
      }
    statements.clear();
    db.commit();
  }
  state.counters["records"] = kCustomers;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::RegisterBenchmark("SQLite/EditorDelete", EditorDelete, vm::DbEngine::SQLite)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("SQLite/PlainDeletesByKey", PlainDeletesByKey, vm::DbEngine::SQLite)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) {
    benchmark::RegisterBenchmark("PostgreSQL/EditorDelete", EditorDelete, vm::DbEngine::PostgreSQL)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("PostgreSQL/PlainDeletesByKey", PlainDeletesByKey, vm::DbEngine::PostgreSQL)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

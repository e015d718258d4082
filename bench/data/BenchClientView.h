#pragma once
// What the benchmarks over one engine's generated customer base share: their
// common options, the installed database holding the customers, and the
// customer window as an administrator opens it.

#include "bench/data/BenchDatabase.h"
#include "bench/data/CustomerGenerator.h"
#include "bench/data/RawSql.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/users/Session.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/view/CustomerView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSize>
#include <QStringList>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace vm {

struct CustomerBenchOptions {
  DbEngine engine = DbEngine::SQLite;
  CustomerSpec spec;
  QString file;
  QString pgName;

  // Reads "--engine sqlite|postgresql", "--customers N", "--db FILE",
  // "--pgdb NAME" and what `own` takes: given an argument and the next,
  // it returns how many it used (0: not its own, 1: a flag, 2: an option
  // and its value). Anything else fails. Unnamed databases get `fileFormat`
  // and `pgFormat` with the count for %1.
  bool parse(const QStringList& args, const std::function<int(const QString&, const QString&)>& own = {},
             const QString& fileFormat = QStringLiteral("/tmp/vomark-bench-%1.db"),
             const QString& pgFormat = QStringLiteral("vmbench_%1")) {
    for (int i = 1; i < args.size();) {
      const QString a = args[i], v = args.value(i + 1);
      if (const int used = own ? own(a, v) : 0) {
        i += used;
        continue;
      }
      if (a == QLatin1String("--engine") && (v == QLatin1String("sqlite") || v == QLatin1String("postgresql")))
        engine = v == QLatin1String("sqlite") ? DbEngine::SQLite : DbEngine::PostgreSQL;
      else if (a == QLatin1String("--customers"))
        spec.customers = v.toInt();
      else if (a == QLatin1String("--db"))
        file = v;
      else if (a == QLatin1String("--pgdb"))
        pgName = v;
      else
        return false;
      i += 2;
    }
    if (file.isEmpty()) file = fileFormat.arg(spec.customers);
    if (pgName.isEmpty()) pgName = pgFormat.arg(spec.customers);
    return spec.customers > 0;
  }

  const char* engineName() const { return engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL"; }
};

// An installed database holding the generated customers: the one named when
// it holds that many (and `ready` agrees), else made again, with `addWork`
// run after the customers are generated.
inline std::unique_ptr<Database> GeneratedCustomerDatabase(const CustomerBenchOptions& o,
                                                           const std::function<bool(Database&)>& ready = {},
                                                           const std::function<void(Database&)>& addWork = {}) {
  const ConnectionSettings s = BenchSettings(o.engine, o.file, o.pgName);
  QString error;
  std::unique_ptr<Database> db = Database::open(s, &error);
  if (db && BenchCustomerCount(*db) == o.spec.customers && (!ready || ready(*db))) return db;
  db.reset();
  // Made without the program's answer limit: at a million customers on a
  // busy server one statement of the generation takes longer than that.
  const AnswerLimitScope noLimit(kNoAnswerLimitMs);
  db = RecreateBenchDatabase(s);
  QElapsedTimer t;
  t.start();
  InstallTables(*db);
  UpgradeDatabase(*db, CreateMissingTables(*db));
  GenerateCustomers(*db, o.spec);
  if (addWork) addWork(*db);
  std::printf("generated %d customers in %.1f s\n", o.spec.customers, t.elapsed() / 1000.0);
  return db;
}

// The tree's 所有记录 node.
inline CatalogRow AllRecordsNode() {
  CatalogRow d;
  d.IsSystem = 1;
  d.Kind = KindAllRecords;
  d.Caption = QStringLiteral("所有记录");
  return d;
}

// The customer window of an administrator who sees every generated owner,
// sorted by name as "所有记录" opens with it, shown at `size` over the data
// module holding the database.
struct AdminClientView {
  std::unique_ptr<DataModule> dm;
  std::unique_ptr<CustomerView> view;

  // False when the window was not shown within 5 s.
  bool open(std::unique_ptr<Database> db, const CustomerSpec& spec, const QSize& size) {
    CurrentSession.IsSystem = true;
    CurrentSession.Range = 10;
    CurrentSession.UserFilter = OwnerFilter(spec);
    ProgramOptions.IsSortSeach = false;
    dm = std::make_unique<DataModule>();
    dm->attach(std::move(db));
    DM = dm.get();
    view = std::make_unique<CustomerView>(dm.get());
    view->resize(size);
    view->show();
    QElapsedTimer t;
    t.start();
    while (!(view->windowHandle() && view->windowHandle()->isExposed()) && t.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!view->windowHandle() || !view->windowHandle()->isExposed()) return false;
    view->OpenClientView();
    view->SetSortTerms(QStringLiteral("ClientSName"));
    return true;
  }
};

}  // namespace vm

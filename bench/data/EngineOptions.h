#pragma once
// The options most benchmarks take: how many customers, how many runs, and
// which engines ("--engine sqlite|postgresql|both"; PostgreSQL only where
// VOMARK_TEST_PG names a server).

#include "bench/data/BenchSize.h"
#include "platform/database/Database.h"

#include <QApplication>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <functional>

namespace vmbench {

struct EngineOptions {
  int customers = BenchSize(100000, 300);
  int runs = BenchSize(3, 1);
  bool sqlite = true;
  bool postgres = true;

  // Reads "--customers N", "--runs R" and "--engine E" pairs from the
  // program's arguments; false when a count is not positive.
  bool parse(const QStringList& args) {
    for (int i = 1; i + 1 < args.size(); i += 2) {
      if (args[i] == QLatin1String("--customers")) {
        customers = args[i + 1].toInt();
      } else if (args[i] == QLatin1String("--runs")) {
        runs = args[i + 1].toInt();
      } else if (args[i] == QLatin1String("--engine")) {
        sqlite = args[i + 1] != QLatin1String("postgresql");
        postgres = args[i + 1] != QLatin1String("sqlite");
      }
    }
    return customers > 0 && runs > 0;
  }
  bool runsPostgres() const { return postgres && !qEnvironmentVariableIsEmpty("VOMARK_TEST_PG"); }
};

// The main of a benchmark over these options: offscreen unless told
// otherwise, the application, the options (`usage` on a fault) and
// runEngine for each engine asked. Each engine's databases are made and
// dropped inside runEngine, while the application and its SQL drivers
// still exist.
inline int RunOnEngines(int argc, char** argv, const char* usage,
                        const std::function<void(vm::DbEngine, const EngineOptions&)>& runEngine) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  EngineOptions o;
  if (!o.parse(app.arguments())) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  if (o.sqlite) runEngine(vm::DbEngine::SQLite, o);
  if (o.runsPostgres()) runEngine(vm::DbEngine::PostgreSQL, o);
  return 0;
}

}  // namespace vmbench

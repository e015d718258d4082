#pragma once
// The options most benchmarks take: how many customers, how many runs, and
// which engines ("--engine sqlite|postgresql|both"; PostgreSQL only where
// VOMARK_TEST_PG names a server).

#include <QStringList>
#include <QtGlobal>

namespace vmbench {

struct EngineOptions {
  int customers = 100000;
  int runs = 3;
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

}  // namespace vmbench

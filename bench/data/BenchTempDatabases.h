#pragma once
// The throw-away databases of a benchmark program, one per engine, made at
// first use and kept for the whole run. They are dropped by a post routine
// of the application object, while Qt's SQL layer is still there: a
// function-local static would be destroyed after the application object
// and crash in the driver's teardown, leaving the PostgreSQL database
// behind on the server.

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace vm {

// The database of `engine`, made and passed to `setup` at the first call
// (a QCoreApplication must exist by then). Stops the program when the
// database cannot be made.
inline vmtest::TempDatabase& BenchTempDatabase(DbEngine engine,
                                               const std::function<void(Database&)>& setup = {}) {
  // Never destroyed by the runtime: the post routine empties it.
  static auto* const held = new std::unique_ptr<vmtest::TempDatabase>[2];
  static bool routineAdded = false;
  if (!routineAdded) {
    routineAdded = true;
    qAddPostRoutine([] {
      held[0].reset();
      held[1].reset();
    });
  }
  std::unique_ptr<vmtest::TempDatabase>& temp = held[engine == DbEngine::SQLite ? 0 : 1];
  if (!temp) {
    temp = std::make_unique<vmtest::TempDatabase>(engine);
    if (!temp->ok()) qFatal("no database: %s", qPrintable(temp->error()));
    if (setup) setup(temp->db());
  }
  return *temp;
}

}  // namespace vm

#pragma once
// Whether a database answers: the connection wizard's "测试连接" and the
// main window's connection state.

#include "platform/SqlText.h"

#include <QString>

namespace vm {

class Database;
struct ConnectionSettings;

struct ConnectionProbe {
  bool serverReached = false;
  bool databaseExists = false;
};

// Tries the settings' database. A PostgreSQL server that answers "no such
// database" counts as reached, so nothing else is opened there; for SQL
// Server `maintenanceDatabase` (always present) tells a server that answers
// from one that does not. An SQLite file is never created: a missing file
// is a missing database in a reachable folder.
ConnectionProbe ProbeConnection(const ConnectionSettings& target, const QString& maintenanceDatabase);

// True when the connection still answers a read of the program's smallest
// table; else false with the engine's message.
bool DatabaseAnswers(Database& conn, QString* error);

}  // namespace vm

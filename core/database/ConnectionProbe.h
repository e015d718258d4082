#pragma once
// Whether a database answers: the connection wizard's "测试连接" and the
// main window's connection state.

#include "platform/sql/SqlText.h"

#include <QString>

namespace vm {

class Database;
struct ConnectionSettings;

struct ConnectionProbe {
  bool serverReached = false;
  bool databaseExists = false;
  QString refused;  // why the file named may not be a database; nothing was tried
};

// Tries the settings' database. A PostgreSQL server that answers "no such
// database" counts as reached, so nothing else is opened there; for SQL
// Server `maintenanceDatabase` (always present) tells a server that answers
// from one that does not. An SQLite file is only read: a missing file is a
// missing database in a reachable folder, and nothing is created or
// changed. The side files of a database the program has open and the
// program's own data files (ProgramFiles.h) are refused unread.
ConnectionProbe ProbeConnection(const ConnectionSettings& target, const QString& maintenanceDatabase);

// True when the connection still answers a read of the program's smallest
// table; else false with the engine's message.
bool DatabaseAnswers(Database& conn, QString* error);

}  // namespace vm

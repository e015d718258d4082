#pragma once
// SQL Server functions the program's statements call (year, month, day,
// getdate, len), provided on the engines that lack them, so statements can
// stay as written.

#include <QSqlDatabase>

namespace vm {
class Database;

void RegisterSqliteFunctions(const QSqlDatabase& db);
void EnsurePostgresFunctions(Database& db);
}  // namespace vm

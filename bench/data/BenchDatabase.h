#pragma once
// The database a benchmark program works on: an SQLite file, or a
// database on the PostgreSQL server named by VOMARK_TEST_PG ("host=...;
// port=...;user=...;password=...", as scripts/test exports it). Benchmarks
// keep it between runs while it holds what they need and make it anew
// otherwise.

#include "platform/database/Database.h"

#include <memory>

namespace vm {

// The server of VOMARK_TEST_PG, database `name`.
ConnectionSettings BenchPgSettings(const QString& name);
// `file` on SQLite, `pgName` on PostgreSQL (which needs VOMARK_TEST_PG).
ConnectionSettings BenchSettings(DbEngine engine, const QString& file, const QString& pgName);
// An empty database in place of the one `settings` name (the file
// removed; the PostgreSQL database dropped and created), opened.
std::unique_ptr<Database> RecreateBenchDatabase(const ConnectionSettings& settings);
// The customers the database holds; -1 when it has no customer table yet
// (or it cannot be read), so the benchmark makes its data.
int BenchCustomerCount(Database& db);

}  // namespace vm

#pragma once
// Realistic customer data for the benchmarks: owners in departments, a
// two-level group tree, and customers with Chinese names, their pinyin
// initials, companies, phones, addresses, levels and registration dates,
// each in one group. The same seed gives the same data on every engine.

#include <QString>

namespace vm {

class Database;

struct CustomerSpec {
  int customers = 100000;
  int groups = 2000;
  int owners = 20;
};

// Fills an installed database (tables and schema step done) in one
// transaction through one prepared multi-row insert per table, then makes
// the view's indexes (dropped for the load, which is faster without them)
// and lets PostgreSQL gather its statistics, as its autovacuum would.
// Throws DbError.
void GenerateCustomers(Database& db, const CustomerSpec& spec);
// The visibility filter of an administrator who sees every owner.
QString OwnerFilter(const CustomerSpec& spec);

}  // namespace vm

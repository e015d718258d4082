#pragma once
// The indexes behind every order and join the customer view runs: one per
// column of the sort commands (ClientSName also serves the pinyin-initial
// tabs, which filter on its first letter), the group and record join keys
// and the group tree's parent key. Without them each first screen of the
// view sorts the whole customer table.

#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

class Database;

struct TableIndex {
  QString name;  // unique in the database (and per schema on PostgreSQL)
  QString table;
  QString column;
};

// Every index the program relies on, in creation order.
const QList<TableIndex>& ViewIndexes();

// Creates the indexes of ViewIndexes() that are missing, on tables and
// columns that exist (an older database gets them once its columns are
// there). Returns how many it made. Throws DbError, or with `failures`
// notes each index the engine refused there and goes on with the next.
int CreateMissingIndexes(Database& conn, QStringList* failures = nullptr);

}  // namespace vm

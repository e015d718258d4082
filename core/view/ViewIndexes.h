#pragma once
// The indexes behind every order and join the customer view runs: one per
// column of the sort commands, with the key after it as every order the
// view asks for ends in the key (ClientSName also serves the pinyin-initial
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
  QString then;  // a second column, or empty
};

// Every index the program relies on, in creation order.
const QList<TableIndex>& ViewIndexes();

// Indexes an older database has that ViewIndexes() replaced (the sort
// columns' indexes without the key).
const QStringList& SupersededIndexes();

// Creates the indexes of ViewIndexes() that are missing, on tables and
// columns that exist (an older database gets them once its columns are
// there), and drops the superseded ones present. Returns how many it made. Throws DbError, or with `failures`
// notes each index the engine refused there and goes on with the next.
int CreateMissingIndexes(Database& conn, QStringList* failures = nullptr);

}  // namespace vm

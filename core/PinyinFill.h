#pragma once
// Pinyin initials (ClientSName) for customers that have none, made from
// their names. Used by "检查首字拼音" (after an import only for the records
// this session's last import added, SessionMarks.h) and by the database
// repair.

#include <QList>
#include <QString>

#include <functional>

namespace vm {

class Database;

struct NameWithoutInitials {
  QString clientId;
  QString clientName;
};

// Customers whose ClientSName is empty; only those of the session's last
// import when onlyMarked. Throws DbError.
QList<NameWithoutInitials> ReadNamesWithoutInitials(Database& conn, bool onlyMarked);

// Writes the initials of rows[begin, end) in one transaction. Throws DbError
// (nothing of the chunk is then written).
void WriteInitials(Database& conn, const QList<NameWithoutInitials>& rows, qsizetype begin, qsizetype end);

// Both steps in chunks; progress(done, total) after each chunk. Returns the
// number of records given initials. Throws DbError.
int FillMissingInitials(Database& conn, bool onlyMarked, const std::function<void(int done, int total)>& progress = {});

}  // namespace vm

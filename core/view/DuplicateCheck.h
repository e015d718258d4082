#pragma once
// The duplicate finder of the main window: counts the records whose value
// of one field occurs in more than one record, among the records of the
// current view or of the whole table, and gives the statement that shows
// them. That statement stands on its own (no marks): the grid reads it on a
// connection of its own, and no other workstation's command can change
// what it shows.

#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class Database;

// The fields the finder checks: ClientName, MobileTel, COTel, Email, COName,
// HomeAddress, COAddress. The name goes into the statements as written, so
// nothing else is accepted.
const QStringList& DuplicateCheckFields();

enum class DuplicateStage {
  Reading,  // the field's values are read into the list (done/total: rows)
  Marking,  // the list is gone through (done/total: list entries)
};

// Called between steps; returning false stops the check.
using DuplicateStepFn = std::function<bool(DuplicateStage stage, int done, int total)>;

struct DuplicateCheckResult {
  bool stopped = false;
  // Records whose value occurs in more than one record.
  int count = 0;
};

// Reads the field of every record of viewSql (the records of CLIENTINFO
// when it is empty) and counts the records whose non-empty value occurs
// more than once. Values compare without regard to case, as the text
// columns do. Changes nothing. Throws DbError, and std::invalid_argument
// for another field.
DuplicateCheckResult CheckDuplicates(Database& conn, const QString& fieldName, const QString& viewSql,
                                     const DuplicateStepFn& step = {});

// The view of the records CheckDuplicates counts (viewSql as given to it),
// ordered by the checked field (one of DuplicateCheckFields), so equal
// values stand together.
QString DuplicateRecordsSql(const QString& fieldName, const QString& viewSql);

}  // namespace vm

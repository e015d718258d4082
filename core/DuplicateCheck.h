#pragma once
// The duplicate finder of the main window: marks (IsSelect = 1) every
// record whose value of one field occurs in more than one record, among the
// records of the current view or of the whole table. IsSelect is one mark
// shared by all workstations: a check resets the marks an import or a check
// on another workstation may still be using.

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
  Marking,  // the marks are reset and set (done/total: list entries)
};

// Called between steps; returning false stops the check.
using DuplicateStepFn = std::function<bool(DuplicateStage stage, int done, int total)>;

struct DuplicateCheckResult {
  bool stopped = false;
  // Records whose value occurs in more than one record; each is marked.
  int count = 0;
};

// Reads the field of every record of viewSql (the records of CLIENTINFO
// when it is empty), then resets every mark and marks the records whose
// non-empty value occurs more than once. Values compare as the text columns
// do (without regard to case). A stop leaves the marks as they were.
// Throws DbError, and std::invalid_argument for another field.
DuplicateCheckResult CheckDuplicates(Database& conn, const QString& fieldName, const QString& viewSql,
                                     const DuplicateStepFn& step = {});

// The view of the marked records ordered by the checked field (one of
// DuplicateCheckFields), so equal values stand together.
QString MarkedRecordsSql(const QString& fieldName);

}  // namespace vm

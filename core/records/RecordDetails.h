#pragma once
// What the details window reads of one customer record (summary, owner,
// the text listing of its fields, the modifiable fields) and the two writes
// it makes: the owner and the public flag.
//
// Error rule: the readers throw DbError; the writers return false with the
// engine's message in *error.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vm {

class Database;
struct Session;

struct RecordSummary {
  bool found = false;
  QString COName, ClientName, MobileTel, COTel, InputDate, ClassView, RangeEdit, AutoID, UserID;
  bool IsPublic = false;
  QByteArray Photo;        // empty when there is none
  QString LastModifyDate;  // CLIENTMAIN's, empty without its row
};
// The record as the details window heads it; not found when there is no
// such record or the user may not read it (Visibility.h).
RecordSummary ReadRecordSummary(Database& conn, const Session& session, const QString& clientId);

struct RecordOwner {
  bool found = false;
  QString DeptID, Name, DeptName;
};
// The employee with his department; not found when either is missing.
RecordOwner ReadRecordOwner(Database& conn, const QString& userId);

// "<caption> : <value>" for each listed field (IsDetail = 0, in ViewSort
// order) that has a value; dates as yyyy-MM-dd. Empty when the record, its
// owner or the owner's department is not found, or the user may not read
// the record.
QStringList BuildDetailLines(Database& conn, const Session& session, const QString& clientId);

// A value as the details window shows it: dates (also as SQLite's text) as
// yyyy-MM-dd, with the time when it is not midnight and `withTime`.
QString DetailValueText(const QString& field, const QVariant& value, bool withTime = true);
bool IsDetailDateField(const QString& field);

bool SetRecordOwner(Database& conn, const QString& clientId, const QString& userId, QString* error);
bool SetRecordPublic(Database& conn, const QString& clientId, bool isPublic, QString* error);

}  // namespace vm

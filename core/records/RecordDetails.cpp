/*
 * Reads what the details window shows of one customer and makes its two writes. Values are turned
 * into text through DetailValueText, which recognises dates whether they arrive typed or as text;
 * ReadRecordSummary and BuildDetailLines add the user's visibility condition, so an unreadable
 * record looks missing. The readers drain each result before the next statement opens, and the
 * writers turn DbError into false with a message.
 */
#include "core/records/RecordDetails.h"

#include "core/app/PersonName.h"
#include "core/rights/Visibility.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QDateTime>

namespace vm {

namespace {

// Tries ISO with milliseconds, plain ISO, "yyyy-MM-dd hh:mm:ss", then the first ten characters as
// a date at midnight; an invalid QDateTime when none fits.
QDateTime AsDateTime(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  if (value.typeId() == QMetaType::QDate) return value.toDate().startOfDay();
  const QString text = value.toString().trimmed();
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  if (!t.isValid()) {
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    if (d.isValid()) t = d.startOfDay();
  }
  return t;
}

// Driver column kinds show whether a text column holds a date, as on SQLite where dates arrive as
// text.
bool IsDateValue(const Query& q, int column) {
  const std::vector<Database::ColumnKind> kinds = q.columnKinds();
  if (column < 0 || column >= static_cast<int>(kinds.size())) return false;
  return kinds[column] == Database::ColumnKind::DateText || kinds[column] == Database::ColumnKind::DateTimeText;
}

QString ColumnText(const Query& q, const QString& column) {
  const int i = q.columnIndex(column);
  if (i < 0) return {};
  const QVariant v = q.value(i);
  if (v.isNull()) return {};
  if (IsDateValue(q, i) || v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
    return DetailValueText(QStringLiteral("InputDate"), v);
  return v.toString();
}

bool Fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool IsDetailDateField(const QString& field) {
  return field.compare(QLatin1String("InputDate"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("Birthday"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("ComDay"), Qt::CaseInsensitive) == 0;
}

QString DetailValueText(const QString& field, const QVariant& value, bool withTime) {
  // Binary values such as Photo and nulls give empty text, so BuildDetailLines leaves them out.
  if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QByteArray) return {};
  const bool dateType = value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate;
  if (dateType || IsDetailDateField(field)) {
    const QDateTime t = AsDateTime(value);
    // Text in a date field that no format reads comes back unchanged.
    if (!t.isValid()) return value.toString();
    // Midnight, or withTime false, gives the date alone.
    if (withTime && t.time() != QTime(0, 0)) return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return t.toString(QStringLiteral("yyyy-MM-dd"));
  }
  return value.toString();
}

RecordSummary ReadRecordSummary(Database& conn, const Session& session, const QString& clientId) {
  RecordSummary s;
  {
    Query q(conn);
    // The visibility condition makes a record the user may not read come back as not found.
    q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE ") + AndReadable(QStringLiteral("(ClientID = ?)"), session),
           {clientId});
    if (q.next()) {
      s.found = true;
      s.COName = ColumnText(q, QStringLiteral("COName"));
      s.ClientName = ColumnText(q, QStringLiteral("ClientName"));
      s.MobileTel = ColumnText(q, QStringLiteral("MobileTel"));
      s.COTel = ColumnText(q, QStringLiteral("COTel"));
      s.InputDate = ColumnText(q, QStringLiteral("InputDate"));
      s.ClassView = ColumnText(q, QStringLiteral("ClassView"));
      s.RangeEdit = ColumnText(q, QStringLiteral("RangeEdit"));
      s.AutoID = ColumnText(q, QStringLiteral("AutoID"));
      s.UserID = ColumnText(q, QStringLiteral("UserID"));
      s.IsPublic = q.value(QStringLiteral("IsPublic")).toInt() != 0;
      const QVariant photo = q.value(QStringLiteral("Photo"));
      if (!photo.isNull()) s.Photo = photo.toByteArray();
      // Reading to the end finishes the result before CLIENTMAIN is queried.
      while (q.next()) {
      }
    }
  }
  Query m(conn);
  m.open(QStringLiteral("SELECT LastModifyDate FROM CLIENTMAIN WHERE CMID = ?"), {clientId});
  // Only the first CLIENTMAIN row is used; its date is formatted through ColumnText.
  if (m.next()) s.LastModifyDate = ColumnText(m, QStringLiteral("LastModifyDate"));
  while (m.next()) {
  }
  return s;
}

RecordOwner ReadRecordOwner(Database& conn, const QString& userId) {
  RecordOwner o;
  Query q(conn);
  // The inner join finds nothing when the employee or his department is missing, so found stays
  // false.
  q.open(QStringLiteral("select Dept.DeptID,Name,DeptName from Employee,Dept where (Dept.DeptID = Employee.DeptID) "
                        "and (Employee.ID = ?)"),
         {userId});
  if (q.next()) {
    o.found = true;
    o.DeptID = q.text(QStringLiteral("DeptID"));
    o.Name = q.text(QStringLiteral("Name"));
    o.DeptName = q.text(QStringLiteral("DeptName"));
  }
  while (q.next()) {
  }
  return o;
}

QStringList BuildDetailLines(Database& conn, const Session& session, const QString& clientId) {
  QStringList lines;
  // The captions first: a statement opened while the record's result is
  // pending would end it on a server connection.
  QList<QPair<QString, QString>> fields;
  {
    Query f(conn);
    f.open(QStringLiteral("SELECT OldFieldName,DisplayName FROM VIEWCFG WHERE (IsDetail = 0) and (TableName = "
                          "'CLIENTINFO') ORDER BY ViewSort ASC"));
    while (f.next()) fields.append({f.text(QStringLiteral("OldFieldName")), f.text(QStringLiteral("DisplayName"))});
  }
  Query q(conn);
  q.open(QStringLiteral("SELECT CI.*,Employee.Name,Dept.DeptName FROM CLIENTINFO AS CI,Employee,Dept WHERE "
                        "((CI.UserID = Employee.ID) and (Employee.DeptID = Dept.DeptID) and ") +
             AndReadable(QStringLiteral("(CI.ClientID = ?)"), session, QStringLiteral("CI.")) + QLatin1Char(')'),
         {clientId});
  // A missing record, owner or department, or an unreadable record, gives no joined row and an
  // empty list.
  if (!q.next()) return lines;
  for (const auto& [field, caption] : fields) {
    const int column = q.columnIndex(field);
    // VIEWCFG fields that the joined row does not have are skipped.
    if (column < 0) continue;
    const QVariant value = q.value(column);
    const bool date = IsDetailDateField(field);
    // The three date fields lose their time; other date values keep it unless it is midnight.
    const QString text = DetailValueText(field, value, !date);
    if (text.isEmpty()) continue;
    lines << PadPersonName(caption) + QStringLiteral(" : ") + text;
  }
  while (q.next()) {
  }
  return lines;
}

bool SetRecordOwner(Database& conn, const QString& clientId, const QString& userId, QString* error) {
  try {
    // No matching record is no error: the UPDATE changes nothing and true is returned.
    conn.execute(QStringLiteral("UPDATE CLIENTINFO SET UserID = ? WHERE (ClientID = ?)"), {userId, clientId});
    return true;
  } catch (const DbError& e) {
    return Fail(error, e.message());
  }
}

bool SetRecordPublic(Database& conn, const QString& clientId, bool isPublic, QString* error) {
  try {
    // The flag is stored as 1 or 0.
    conn.execute(QStringLiteral("UPDATE CLIENTINFO SET IsPublic = ? WHERE (ClientID = ?)"),
                 {isPublic ? 1 : 0, clientId});
    return true;
  } catch (const DbError& e) {
    return Fail(error, e.message());
  }
}

}  // namespace vm

/*
 * Reads and writes departments and employees. It also checks names for duplicates and field texts
 * for their declared lengths. A department is deleted only when no employee refers to it. An
 * employee is deleted inside a transaction, and any login of that employee is removed in the same
 * transaction. Reads fill caller-provided records and return false when no row matches; in that
 * case the record is left untouched.
 */
#include "core/users/EmployeeStore.h"

#include "core/database/DatabaseHelpers.h"
#include "core/users/LoginStore.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

#include <QList>

namespace vm {

namespace {

// A date stored as text is read from its first 10 characters as an ISO date, so "1990-05-17
// 00:00:00" gives 17 May 1990. A NULL gives an invalid date.
QDate dateOf(const Query& q, const QString& field) {
  const QVariant v = q.value(field);
  if (v.isNull()) return {};
  if (v.metaType().id() == QMetaType::QString) return QDate::fromString(v.toString().left(10), Qt::ISODate);
  return v.toDate();
}

// A row counts as existing when QueryScalar returns a valid value.
bool exists(Database& conn, const QString& sql, const QVariantList& params) {
  return QueryScalar(conn, sql, params).isValid();
}

}  // namespace

bool ReadDept(Database& conn, const QString& deptId, DeptRecord* out) {
  Query q(conn);
  q.open(QStringLiteral("select * from Dept where (DeptID = ?)"), {deptId});
  if (!q.next()) return false;
  out->DeptID = q.text(QStringLiteral("DeptID"));
  out->DeptName = q.text(QStringLiteral("DeptName"));
  out->Phone = q.text(QStringLiteral("Phone"));
  out->Address = q.text(QStringLiteral("Address"));
  return true;
}

bool DeptNameExists(Database& conn, const QString& name, const QString& exceptDeptId) {
  return ValueExists(conn, QStringLiteral("Dept"), QStringLiteral("DeptName"), name, QStringLiteral("DeptID"),
                     exceptDeptId);
}

QString AddDept(Database& conn, const QString& name, const QString& phone, const QString& address) {
  // A fresh GUID text is used as the key and returned, so the caller can find the new row.
  const QString id = NewGuidText();
  conn.execute(QStringLiteral("Insert into Dept(DeptID,DeptName,Phone,Address) values(?,?,?,?)"),
               {id, name, phone, address});
  return id;
}

void UpdateDept(Database& conn, const DeptRecord& dept) {
  conn.execute(QStringLiteral("update Dept set DeptName = ?,Phone = ?,Address = ? where (DeptID = ?)"),
               {dept.DeptName, dept.Phone, dept.Address, dept.DeptID});
}

bool DeleteDept(Database& conn, const QString& deptId) {
  Transaction tx(conn);
  // No employee is left without his department by another workstation
  // adding one meanwhile.
  HoldTableAgainstWriters(conn, QStringLiteral("Employee"));
  conn.execute(QStringLiteral("delete from Dept where (DeptID = ?) and not exists "
                              "(select ID from Employee where (DeptID = ?))"),
               {deptId, deptId});
  // Also true when the department was already gone, for example because another workstation
  // deleted it first. It is false only when employees still refer to the department.
  const bool deleted =
      conn.rowsAffected() > 0 || !exists(conn, QStringLiteral("select DeptID from Dept where (DeptID = ?)"), {deptId});
  tx.commit();
  return deleted;
}

QString SystemDeptName() { return QStringLiteral("系统管理部"); }

QString EmployeesOfDeptSql(const QString& deptId) {
  // SqlQuote escapes the ID before it is placed inside the quoted literal.
  return QStringLiteral("Select * from Employee where (DeptID = '%1')").arg(SqlQuote(deptId));
}

QString AllEmployeesSql() { return QStringLiteral("SELECT * FROM Employee"); }

QList<DeptRecord> ReadDepts(Database& conn) {
  QList<DeptRecord> out;
  Query q(conn);
  q.open(QStringLiteral("select * from Dept"));
  while (q.next()) out.append({q.text(QStringLiteral("DeptID")), q.text(QStringLiteral("DeptName")), {}, {}});
  return out;
}

QVariant DateOrNull(const QDate& date) {
  // An invalid date becomes a NULL of date type, so the parameter is bound as a NULL date.
  return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
}

bool ReadEmployee(Database& conn, const QString& employeeId, EmployeeRecord* out) {
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM Employee WHERE ID = ?"), {employeeId});
  if (!q.next()) return false;
  const auto t = [&q](const char* f) { return q.text(QString::fromLatin1(f)); };
  out->ID = t("ID");
  out->DeptID = t("DeptID");
  out->Name = t("Name");
  out->Duty = t("Duty");
  out->Mobile = t("Mobile");
  out->Address = t("Address");
  out->Remark = t("Remark");
  out->Email = t("Email");
  out->IDNumber = t("IDNumber");
  out->HomePhone = t("HomePhone");
  out->Sex = t("Sex");
  out->Birthday = dateOf(q, QStringLiteral("Birthday"));
  out->InDate = dateOf(q, QStringLiteral("InDate"));
  out->OutDate = dateOf(q, QStringLiteral("OutDate"));
  return true;
}

std::optional<OverlongText> FindOverlongEmployeeText(const EmployeeRecord& e) {
  const std::pair<const char*, const QString*> texts[] = {
      {"DeptID", &e.DeptID},       {"Name", &e.Name},     {"Duty", &e.Duty},   {"Mobile", &e.Mobile},
      {"Address", &e.Address},     {"Remark", &e.Remark}, {"Email", &e.Email}, {"IDNumber", &e.IDNumber},
      {"HomePhone", &e.HomePhone}, {"Sex", &e.Sex},
  };
  for (const auto& [field, text] : texts) {
    const QString name = QString::fromLatin1(field);
    const int limit = DeclaredTextLength(QStringLiteral("Employee"), name);
    // Reports the first field, in list order, that is too long. A limit of 0 or less is not
    // checked. For example, a 25-character Name against a limit of 20 gives {Name, 20, 25}. Dates
    // are never checked.
    if (limit > 0 && text->size() > limit) return OverlongText{name, limit, static_cast<int>(text->size())};
  }
  return std::nullopt;
}

bool EmployeeNameExists(Database& conn, const QString& name, const QString& exceptEmployeeId) {
  return ValueExists(conn, QStringLiteral("Employee"), QStringLiteral("Name"), name, QStringLiteral("ID"),
                     exceptEmployeeId);
}

void UpdateEmployee(Database& conn, const EmployeeRecord& e) {
  conn.execute(QStringLiteral("UPDATE Employee SET DeptID = ?, Name = ?, Duty = ?, Mobile = ?, Address = ?, "
                              "Remark = ?, Email = ?, IDNumber = ?, HomePhone = ?, Sex = ?, Birthday = ?, "
                              "InDate = ?, OutDate = ? WHERE ID = ?"),
               {e.DeptID, e.Name, e.Duty, e.Mobile, e.Address, e.Remark, e.Email, e.IDNumber, e.HomePhone, e.Sex,
                DateOrNull(e.Birthday), DateOrNull(e.InDate), DateOrNull(e.OutDate), e.ID});
}

bool EmployeeIsSystem(Database& conn, const QString& employeeId) {
  // An unknown employee gives an invalid value; toInt turns that into 0, so the result is false.
  return QueryScalar(conn, QStringLiteral("SELECT IsSystem FROM Employee WHERE ID = ?"), {employeeId}).toInt() != 0;
}

bool EmployeeOwnsRecords(Database& conn, const QString& employeeId) {
  return UserIdInUse(conn, employeeId, QStringLiteral("CLIENTINFO"));
}

bool EmployeeHasLogin(Database& conn, const QString& employeeId) {
  return UserIdInUse(conn, employeeId, QStringLiteral("RightUser"));
}

bool DeleteEmployee(Dataset& employees, const QString& actorUserId, QString* error) {
  Database& conn = *employees.database();
  const auto fail = [error](const QString& message) {
    if (error) *error = message;
    return false;
  };
  try {
    Transaction tx(conn);
    const QString id = employees.text(QStringLiteral("ID"));
    // Returning before commit leaves the transaction uncommitted, so nothing is written.
    if (EmployeeIsSystem(conn, id)) return fail(kSystemUserMessage);
    // The login goes with its employee, under the rules of deleting it alone.
    if (EmployeeHasLogin(conn, id)) {
      // The actor's own rights decide whether the login may go. A non-empty refusal message stops
      // the whole deletion.
      const QString refusal = LoginDeleteRefusal(conn, id, actorUserId);
      if (!refusal.isEmpty()) return fail(refusal);
      conn.execute(QStringLiteral("delete from RightUser where (UserID = ?)"), {id});
    }
    // The login row is removed before the employee record, and both are committed together.
    employees.deleteRecord();
    tx.commit();
    return true;
  } catch (const DbError& e) {
    // Only database errors become a message; other exceptions reach the caller.
    return fail(e.message());
  }
}

}  // namespace vm

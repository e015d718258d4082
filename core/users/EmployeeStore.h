#pragma once
// Departments and employees as the employee browser keeps them. Every
// function throws DbError when the database refuses; the windows show the
// engine's message.

#include "core/database/ColumnLengths.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace vm {

class Database;
class Dataset;

struct DeptRecord {
  QString DeptID;
  QString DeptName;
  QString Phone;
  QString Address;
};

// The department's row; false when there is none.
bool ReadDept(Database& conn, const QString& deptId, DeptRecord* out);
// A department of that name other than `exceptDeptId`. Names compare as
// typed (blanks count).
bool DeptNameExists(Database& conn, const QString& name, const QString& exceptDeptId = {});
// Writes a new department with a new key; returns the key.
QString AddDept(Database& conn, const QString& name, const QString& phone, const QString& address);
void UpdateDept(Database& conn, const DeptRecord& dept);
// Deletes the department unless employees still belong to it (false:
// nothing deleted). A department already gone counts as deleted.
bool DeleteDept(Database& conn, const QString& deptId);

// The caption of the department that can be deleted but not edited.
QString SystemDeptName();

struct EmployeeRecord {
  QString ID;
  QString DeptID;
  QString Name, Duty, Mobile, Address, Remark, Email, IDNumber, HomePhone, Sex;
  QDate Birthday, InDate, OutDate;  // null: no date
};

// The statements the employee grid opens.
QString EmployeesOfDeptSql(const QString& deptId);
QString AllEmployeesSql();
// Every department (DeptID, DeptName) in the order the server returns them.
QList<DeptRecord> ReadDepts(Database& conn);

// A date editor's value as stored: the date, or null when none is set.
QVariant DateOrNull(const QDate& date);

bool ReadEmployee(Database& conn, const QString& employeeId, EmployeeRecord* out);
// The first of the employee's texts that is longer than its Employee column
// takes (a server database refuses it, SQLite would keep it); its `field`
// is the column's name as EmployeeRecord spells it.
std::optional<OverlongText> FindOverlongEmployeeText(const EmployeeRecord& e);
bool EmployeeNameExists(Database& conn, const QString& name, const QString& exceptEmployeeId = {});
// Writes the employee's own fields (all but the key, Age and IsSystem);
// dates without time, null when not set.
void UpdateEmployee(Database& conn, const EmployeeRecord& e);
bool EmployeeIsSystem(Database& conn, const QString& employeeId);
bool EmployeeOwnsRecords(Database& conn, const QString& employeeId);
bool EmployeeHasLogin(Database& conn, const QString& employeeId);
// Deletes the current employee of `employees` (a dataset over Employee)
// with his login, if he has one, in one transaction, for the logged-in user
// `actorUserId`. Refused (false, the message in *error, nothing changed)
// for the system default user and for a login its own delete would refuse
// (LoginDeleteRefusal, core/users/LoginStore.h); an engine's error is given the
// same way.
bool DeleteEmployee(Dataset& employees, const QString& actorUserId, QString* error);

}  // namespace vm

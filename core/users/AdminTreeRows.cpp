/*
 * Turns database rows into a flat list of tree rows. In this list every row points to its parent
 * by index, and each parent comes before its children. ReadAdminTree picks one of two builders.
 * readFlat makes a root row with one group row below it for each query row. readPeople makes
 * department rows with their employees below them; in the query-rights tree it also marks the
 * employees who belong to a rights group. Database errors and the caller's stop request end the
 * reading early, and the rows already read are kept.
 */
#include "core/users/AdminTreeRows.h"

#include "platform/database/Query.h"

#include <QSet>

namespace vm {

namespace {

// Returns the index of the row just added, which children store in their parent field.
int add(AdminTreeRows& out, AdminTreeRow row) {
  out.rows.push_back(std::move(row));
  return static_cast<int>(out.rows.size()) - 1;
}

AdminTreeRow root(const QString& caption) {
  AdminTreeRow r;
  r.Caption = caption;
  r.ImageIndex = 0;
  r.Kind = AdminKindRoot;
  return r;
}

// Root and one row per department or rights group below it.
void readFlat(Database& conn, AdminTreeRows& out, const QString& rootCaption, const QString& sql,
              const QString& idField, const QString& nameField) {
  // The root's index becomes the parent of every row read below it.
  const int top = add(out, root(rootCaption));
  Query q(conn);
  q.open(sql);
  while (q.next()) {
    AdminTreeRow r;
    r.ID = q.text(idField);
    r.Caption = q.text(nameField);
    r.ImageIndex = 1;
    r.Kind = AdminKindGroup;
    r.parent = top;
    add(out, r);
  }
}

struct Department {
  QString id;
  QString name;
};

// Departments on top, each with its employees; members of `moduleId`
// marked when `members` is set.
void readPeople(Database& conn, AdminTreeRows& out, bool queryRights, const QString& moduleId,
                const std::function<bool()>& stopped) {
  // All departments are collected before any employee query runs, so the Dept query is finished
  // first.
  std::vector<Department> depts;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT * FROM Dept order by DeptName DESC"));
    while (q.next()) depts.push_back({q.text(QStringLiteral("DeptID")), q.text(QStringLiteral("DeptName"))});
  }
  // The group's members are read once: the same rows as asking per employee.
  QSet<QString> members;
  if (queryRights) {
    Query q(conn);
    q.open(QStringLiteral("select UserID from RightQuery where (ModuleID = ?)"), {moduleId});
    while (q.next()) members.insert(q.text(QStringLiteral("UserID")));
  }
  for (const Department& d : depts) {
    // Stopping between departments keeps the departments finished so far. ReadAdminTree then
    // reports the result as not complete.
    if (stopped()) return;
    AdminTreeRow dept;
    dept.ID = d.id;
    dept.Caption = d.name;
    dept.Kind = AdminKindGroup;
    // Departments get a tri-state box only in the query-rights tree; in the owner tree they have
    // no check control.
    dept.CheckType = queryRights ? AdminCheckType::TriStateCheckBox : AdminCheckType::None;
    const int deptRow = add(out, dept);
    Query q(conn);
    q.open(QStringLiteral("select ID,Name from Employee where (DeptID = ?) "), {d.id});
    while (q.next()) {
      AdminTreeRow e;
      e.ID = q.text(QStringLiteral("ID"));
      e.Caption = q.text(QStringLiteral("Name"));
      e.Kind = AdminKindEmployee;
      e.CheckType = queryRights ? AdminCheckType::CheckBox : AdminCheckType::RadioButton;
      // Member is 1 only when the employee's ID is one of the UserID rows of `moduleId`. It is
      // always 0 in the owner tree.
      e.Member = queryRights && members.contains(e.ID) ? 1 : 0;
      e.parent = deptRow;
      add(out, e);
    }
  }
}

}  // namespace

AdminTreeRows ReadAdminTree(Database& conn, AdminTreeKind kind, const QString& moduleId,
                            const std::function<bool()>& stop) {
  AdminTreeRows out;
  // An empty stop function means the reading is never stopped.
  const auto stopped = [&stop] { return stop && stop(); };
  try {
    switch (kind) {
      case AdminTreeKind::Departments:
        readFlat(conn, out, QStringLiteral("所有部门"), QStringLiteral("SELECT * FROM Dept order by DeptName DESC"),
                 QStringLiteral("DeptID"), QStringLiteral("DeptName"));
        break;
      case AdminTreeKind::RightGroups:
        readFlat(conn, out, QStringLiteral("权限组"), QStringLiteral("SELECT * FROM RightModule order by ModuleName"),
                 QStringLiteral("ModuleID"), QStringLiteral("ModuleName"));
        break;
      case AdminTreeKind::QueryRights:
        readPeople(conn, out, true, moduleId, stopped);
        break;
      case AdminTreeKind::Owners:
        readPeople(conn, out, false, moduleId, stopped);
        break;
    }
    // Stop is asked once more here, so a stop requested just after the last statement still marks
    // the rows as incomplete.
    out.complete = !stopped();
  } catch (const DbError& e) {
    // The rows read before the error stay in `out`, and complete stays false.
    out.error = e.message();
  }
  return out;
}

}  // namespace vm

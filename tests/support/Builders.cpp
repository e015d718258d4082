/*
 * Writes test fixture rows straight into the database with parameterized SQL. CustomerBuilder
 * gathers column/value pairs and, on insert, writes one CLIENTINFO row, a matching CLIENTMAIN row
 * and a CLASSRECORD row per group. GroupBuilder and UserBuilder fill in defaults (next ID,
 * caption, department, rights module) by querying before they insert. AddRightsGroup makes a
 * non-system RightModule with one RightGroup row per category.
 */
#include "tests/support/Builders.h"

#include "core/database/DatabaseHelpers.h"
#include "core/users/LoginPassword.h"
#include "platform/database/Query.h"

namespace vmtest {

namespace {

// Gives the first column of the first row, or a null QVariant when there is no row, which callers
// turn into an empty string or 0.
QVariant scalar(vm::Database& db, const QString& sql, const QVariantList& values = {}) {
  vm::Query q(db);
  q.open(sql, values);
  return q.next() ? q.value(0) : QVariant();
}

}  // namespace

// A case-insensitive match replaces the value in place, so the range(0) set by the constructor is
// overwritten by a later range(2) rather than duplicated.
CustomerBuilder& CustomerBuilder::field(const QString& column, const QVariant& value) {
  for (auto& f : m_fields) {
    if (f.first.compare(column, Qt::CaseInsensitive) == 0) {
      f.second = value;
      return *this;
    }
  }
  m_fields.append({column, value});
  return *this;
}

QString CustomerBuilder::insert() {
  const QString id = m_id.isEmpty() ? vm::NewGuidText() : m_id;
  QStringList columns{QStringLiteral("ClientID")};
  QVariantList values{id};
  bool hasClassView = false;
  for (const auto& [column, value] : m_fields) {
    columns << column;
    values << value;
    // An explicit ClassView field wins over the caption of the first group.
    hasClassView |= column.compare(QLatin1String("ClassView"), Qt::CaseInsensitive) == 0;
  }
  if (!hasClassView && !m_groups.isEmpty()) {
    columns << QStringLiteral("ClassView");
    // If the group has no CLASS row, an empty string is written.
    values << scalar(m_db, QStringLiteral("SELECT Caption FROM CLASS WHERE ID = ?"), {m_groups.first()}).toString();
  }
  // One placeholder per column: 4 columns give "?,?,?,?," and chopping gives "?,?,?,?".
  const QString marks = QStringLiteral("?,").repeated(columns.size()).chopped(1);
  m_db.execute(QStringLiteral("INSERT INTO CLIENTINFO(") + columns.join(QLatin1Char(',')) +
                   QStringLiteral(") VALUES(") + marks + QLatin1Char(')'),
               values);
  m_db.execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID) VALUES(?)"), {id});
  for (int group : m_groups)
    m_db.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, ?)"), {group, id});
  return id;
}

int GroupBuilder::insert() {
  // COALESCE makes an empty table yield 1; a highest ID of 7 yields 8.
  const int id = m_id >= 0 ? m_id : scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM CLASS")).toInt();
  const QString caption = m_caption.isEmpty() ? QStringLiteral("组") + QString::number(id) : m_caption;
  m_db.execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?, ?, ?, ?, ?)"),
               {id, m_parent, caption, m_sort >= 0 ? m_sort : id, m_range});
  return id;
}

QString UserBuilder::insert() {
  QString deptId = scalar(m_db, QStringLiteral("SELECT DeptID FROM Dept WHERE DeptName = ?"), {m_dept}).toString();
  // A missing department is created, so later users with the same name reuse it.
  if (deptId.isEmpty()) {
    deptId = vm::NewGuidText();
    m_db.execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES(?, ?)"), {deptId, m_dept});
  }
  QString module = m_module;
  if (module.isEmpty())
    module = scalar(m_db, QStringLiteral("SELECT ModuleID FROM RightModule WHERE IsSystem = 1")).toString();
  const QString id = vm::NewGuidText();
  m_db.execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID, IsSystem) VALUES(?, ?, ?, ?)"),
               {id, m_name, deptId, m_system ? 1 : 0});
  m_db.execute(QStringLiteral("INSERT INTO RightUser(UserID, RightModuleID, UserPassWord, RangeRefer, IsForbid) "
                              "VALUES(?, ?, ?, ?, ?)"),
               {id, module, vm::HashLoginPassword(m_password), m_range, m_forbidden ? 1 : 0});
  return id;
}

QString AddRightsGroup(vm::Database& db, const QString& name, const QList<int>& categories) {
  const QString module = vm::NewGuidText();
  db.execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, IsSystem) VALUES(?, ?, 0)"), {module, name});
  // Each category becomes its own RightGroup row with a fresh GUID, stored as text.
  for (int category : categories)
    db.execute(QStringLiteral("INSERT INTO RightGroup(GroupID, ModuleID, CategoryID) VALUES(?, ?, ?)"),
               {vm::NewGuidText(), module, QString::number(category)});
  return module;
}

}  // namespace vmtest

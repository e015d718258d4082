#pragma once
// Fixture builders: customers, groups and login users written straight into
// an installed database, with only the fields a test cares about.
//
//   const QString id = CustomerBuilder(db()).name("张三").owner(user).inGroup(7).insert();
//   const int group = GroupBuilder(db()).caption("客户").under(parent).insert();
//   const QString user = UserBuilder(db()).name("李四").rightsGroup(module).range(3).insert();

#include "platform/database/Database.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace vmtest {

class CustomerBuilder {
 public:
  // A new record has view level 0 and is not public, as the editor makes it.
  explicit CustomerBuilder(vm::Database& db) : m_db(db) { range(0).publicRecord(false); }

  CustomerBuilder& id(const QString& id) {
    m_id = id;
    return *this;
  }
  CustomerBuilder& name(const QString& name) { return field(QStringLiteral("ClientName"), name); }
  CustomerBuilder& owner(const QString& employeeId) { return field(QStringLiteral("UserID"), employeeId); }
  CustomerBuilder& range(int level) { return field(QStringLiteral("RangeEdit"), level); }
  CustomerBuilder& publicRecord(bool on = true) { return field(QStringLiteral("IsPublic"), on ? 1 : 0); }
  // Links the record to a group; the first group also gives its ClassView.
  CustomerBuilder& inGroup(int groupId) {
    m_groups << groupId;
    return *this;
  }
  // Any other CLIENTINFO column.
  CustomerBuilder& field(const QString& column, const QVariant& value);

  // Writes the CLIENTINFO row, its CLIENTMAIN row and the group links;
  // returns the ClientID (a new GUID text unless id() gave one).
  QString insert();

 private:
  vm::Database& m_db;
  QString m_id;
  QList<QPair<QString, QVariant>> m_fields;
  QList<int> m_groups;
};

class GroupBuilder {
 public:
  explicit GroupBuilder(vm::Database& db) : m_db(db) {}

  GroupBuilder& id(int id) {
    m_id = id;
    return *this;
  }
  GroupBuilder& caption(const QString& caption) {
    m_caption = caption;
    return *this;
  }
  GroupBuilder& under(int parentId) {
    m_parent = parentId;
    return *this;
  }
  GroupBuilder& range(int level) {
    m_range = level;
    return *this;
  }
  GroupBuilder& sort(int order) {
    m_sort = order;
    return *this;
  }

  // Writes the CLASS row; returns its ID (one above the highest unless id()
  // gave one). The caption defaults to "组<ID>", the sort order to the ID.
  int insert();

 private:
  vm::Database& m_db;
  int m_id = -1;
  int m_parent = 0;
  int m_range = 0;
  int m_sort = -1;
  QString m_caption;
};

class UserBuilder {
 public:
  explicit UserBuilder(vm::Database& db) : m_db(db) {}

  UserBuilder& name(const QString& name) {
    m_name = name;
    return *this;
  }
  // The department by name; made when missing.
  UserBuilder& department(const QString& deptName) {
    m_dept = deptName;
    return *this;
  }
  // The rights group (RightModule.ModuleID); the seeded administrators'
  // group unless given.
  UserBuilder& rightsGroup(const QString& moduleId) {
    m_module = moduleId;
    return *this;
  }
  UserBuilder& password(const QString& password) {
    m_password = password;
    return *this;
  }
  UserBuilder& range(int level) {
    m_range = level;
    return *this;
  }
  UserBuilder& system(bool on = true) {
    m_system = on;
    return *this;
  }
  UserBuilder& forbidden(bool on = true) {
    m_forbidden = on;
    return *this;
  }

  // Writes Employee and RightUser rows (the password hashed as a login
  // would store it); returns the employee ID.
  QString insert();

 private:
  vm::Database& m_db;
  QString m_name = QStringLiteral("测试员");
  QString m_dept = QStringLiteral("销售部");
  QString m_module;
  QString m_password;
  int m_range = 0;
  bool m_system = false;
  bool m_forbidden = false;
};

// A rights group with the given permission categories; returns its ModuleID.
QString AddRightsGroup(vm::Database& db, const QString& name, const QList<int>& categories);

}  // namespace vmtest

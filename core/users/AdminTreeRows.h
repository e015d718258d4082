#pragma once
// The rows of the four administration trees: departments (employee
// browser), rights groups (rights window), departments with employees and
// their membership of one rights group (query-rights editor), and
// departments with employees to pick an owner from (owner picker).
//
// The rows are read off the GUI thread on a connection of their own (see
// dialogs/users/AdminTreeFill.h); the GUI thread then builds the tree from them.

#include "platform/database/Database.h"

#include <functional>
#include <vector>

namespace vm {

enum class AdminTreeKind {
  Departments,  // root "所有部门", every department below it, names descending
  RightGroups,  // root "权限组", every rights group below it, names ascending
  QueryRights,  // departments (tri-state boxes), their employees (boxes) with Member
  Owners,       // departments, their employees (radio buttons)
};

// Node kinds as the windows test them.
enum AdminNodeKind {
  AdminKindGroup = 0,     // department or rights group (department, trees of people)
  AdminKindRoot = 1,      // root of the department and rights-group trees
  AdminKindEmployee = 1,  // employee, trees of people
};

enum class AdminCheckType { None, CheckBox, TriStateCheckBox, RadioButton };

struct AdminTreeRow {
  QString ID;       // DeptID, ModuleID or Employee.ID; empty for a root
  QString Caption;  // the name shown
  int ImageIndex = 0;
  int Kind = 0;
  int Member = 0;  // query rights: the employee is in the group's RightQuery rows
  AdminCheckType CheckType = AdminCheckType::None;
  int parent = -1;  // index of the parent row; -1 for a top row
};

struct AdminTreeRows {
  std::vector<AdminTreeRow> rows;  // parents before their children
  bool complete = false;           // false: stopped, or a database error ended the reading
  QString error;                   // the engine's message of that error
};

// Reads one tree. `moduleId` is the rights group whose members the
// query-rights tree marks. A database error ends the reading with the rows
// read so far; `stop` is asked between statements.
AdminTreeRows ReadAdminTree(Database& conn, AdminTreeKind kind, const QString& moduleId = {},
                            const std::function<bool()>& stop = {});

}  // namespace vm

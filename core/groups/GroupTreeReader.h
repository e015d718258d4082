#pragma once
// Reading the group tree for a fill: the three roots, the visible groups
// under "所有记录" and again under "公共信息", and the owners under
// "所属人员". The reading happens off the GUI thread on a connection of its
// own (see mainwindow/grouptree/FillTreeThread.h) and yields a tree that is not yet
// in any GroupTree, which the GUI thread then adds in one piece.

#include "core/groups/GroupTree.h"
#include "platform/database/Database.h"

#include <functional>
#include <vector>

namespace vm {

// What a fill reads, fixed when the fill starts.
struct FillTreeParams {
  ConnectionSettings connection;  // the worker opens its own connection with these
  bool counts = false;            // CurrentUserIsSystem: groups carry CLASS.RCount
  int level = 0;                  // CurrentRange: groups below it are shown
  QString userName;               // CurrentUserName: caption of the own owner node
  QString rightModule;            // CurrentRightModule: selects the RightQuery rows
  QString userId;                 // CurrentUserID
};

// A tree read from the database: nodes in depth-first order, each naming
// its parent by index (-1: a top node).
struct PreparedNode {
  CatalogRow data;
  int parent = -1;
};

struct PreparedTree {
  std::vector<PreparedNode> nodes;
  bool complete = false;  // false: a database error ended the reading early
  QString error;
};

// Reads the whole tree. A database error ends the reading with the nodes
// read so far (and its message in error). `stop` is asked between
// statements; true ends the reading (incomplete, no error).
PreparedTree ReadGroupTree(Database& conn, const FillTreeParams& params, const std::function<bool()>& stop = {});

// Adds the prepared nodes below the tree's invisible root.
void AddPreparedTree(GroupTree& tree, const PreparedTree& prepared);

}  // namespace vm

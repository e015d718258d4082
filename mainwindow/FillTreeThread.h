#pragma once
// The group-tree fill: reads the groups and owners on a worker thread with a
// connection of its own and hands the finished tree to the GUI thread in one
// piece, so the tree never shows half a fill and the window stays responsive.

#include "core/GroupTree.h"
#include "platform/Database.h"

#include <QMetaType>
#include <QThread>

#include <functional>
#include <vector>

namespace vm {

// What a fill reads, fixed when the thread is made.
struct FillTreeParams {
  ConnectionSettings connection;  // the worker opens its own connection with these
  bool counts = false;            // CurrentUserIsSystem: groups carry CLASS.RCount
  int level = 0;                  // CurrentRange: groups below it are shown
  QString userName;               // CurrentUserName: caption of the own owner node
  QString rightModule;            // CurrentRightModule: selects the RightQuery rows
  QString userId;                 // CurrentUserID
};

// A tree read from the database, not yet in any GroupTree: nodes in
// depth-first order, each naming its parent by index (-1: a top node).
struct PreparedNode {
  rCatalogData data;
  int parent = -1;
};

struct PreparedTree {
  std::vector<PreparedNode> nodes;
  bool complete = false;  // false: a database error ended the reading early
  QString error;
};

// Reads the whole tree: the three roots, the visible groups under
// "所有记录" and again under "公共信息", the owners under "所属人员".
// A database error ends the reading with the nodes read so far. `stop`
// is asked between statements; true ends the reading (incomplete, no error).
PreparedTree ReadGroupTree(Database& conn, const FillTreeParams& params, const std::function<bool()>& stop = {});

// Adds the prepared nodes below the tree's invisible root.
void AddPreparedTree(GroupTree& tree, const PreparedTree& prepared);

class TFillTreeThrd : public QThread {
  Q_OBJECT
 public:
  // `generation` comes back with the result so that the owner can tell the
  // result of its latest fill from that of one it has given up.
  TFillTreeThrd(FillTreeParams params, int generation, QObject* parent = nullptr);

 signals:
  // Emitted on the worker thread once, when the reading is done.
  void treeRead(int generation, vm::PreparedTree tree);

 protected:
  void run() override;

 private:
  FillTreeParams m_params;
  int m_generation;
};

}  // namespace vm

Q_DECLARE_METATYPE(vm::PreparedTree)

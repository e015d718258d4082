#pragma once
// The group-tree fill: reads the groups and owners (ReadGroupTree) on a
// worker thread with a connection of its own and hands the finished tree to
// the GUI thread in one piece, so the tree never shows half a fill and the
// window stays responsive.

#include "core/groups/GroupTreeReader.h"

#include <QMetaType>
#include <QThread>

namespace vm {

class FillTreeThread : public QThread {
  Q_OBJECT
 public:
  // `generation` comes back with the result so that the owner can tell the
  // result of its latest fill from that of one it has given up.
  FillTreeThread(FillTreeParams params, int generation, QObject* parent = nullptr);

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

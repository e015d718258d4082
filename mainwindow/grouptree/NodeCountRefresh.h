#pragma once
// After records were added, deleted or put into a group, the group-tree
// captions whose count may have changed are counted again: every node that
// shows a count, the parents of the focused node, the all-records node and
// the user's own owner node. One count at a time runs beside the window, as
// an opening counts its node; each caption changes when its count arrives,
// and for an administrator a group's count is stored as an opening stores
// it.

#include "core/groups/GroupTree.h"

#include <QObject>

#include <deque>
#include <functional>

namespace vm {

class BackgroundCount;
class Database;
class GroupTreePanel;

class NodeCountRefresh : public QObject {
  Q_OBJECT

 public:
  NodeCountRefresh(GroupTreePanel* panel, std::function<Database&()> conn, QObject* parent = nullptr);

  // Counts the nodes again, all but `counted` (the view has just counted it).
  // A refresh still running starts over.
  void start(const GroupNode* counted);
  void cancel();
  bool running() const { return !m_queue.empty() || m_current.node; }

 signals:
  // The last count arrived (or the rest was given up).
  void finished();

 private:
  struct Target {
    GroupNode* node = nullptr;
    CatalogRow data;  // what the node stood for when the refresh began
  };
  void next();
  void apply(int count);
  bool stillShown(const Target& t) const;

  GroupTreePanel* m_panel;
  std::function<Database&()> m_conn;
  BackgroundCount* m_counter;
  std::deque<Target> m_queue;
  Target m_current;
  quint64 m_ticket = 0;
};

}  // namespace vm

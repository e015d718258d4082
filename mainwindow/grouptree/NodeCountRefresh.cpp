#include "mainwindow/grouptree/NodeCountRefresh.h"

#include "core/app/AppState.h"
#include "core/view/CustomerQuery.h"
#include "core/view/ViewQuery.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "platform/database/BackgroundCount.h"
#include "platform/database/Database.h"

namespace vm {

namespace {

bool sameNode(const CatalogRow& a, const CatalogRow& b) {
  return a.ID == b.ID && a.Kind == b.Kind && a.IsSystem == b.IsSystem && a.UserID == b.UserID;
}

}  // namespace

NodeCountRefresh::NodeCountRefresh(GroupTreePanel* panel, std::function<Database&()> conn, QObject* parent)
    : QObject(parent), m_panel(panel), m_conn(std::move(conn)), m_counter(new BackgroundCount(this)) {
  connect(m_counter, &BackgroundCount::counted, this, [this](quint64 ticket, int count) {
    if (ticket == m_ticket) apply(count);
  });
  connect(m_counter, &BackgroundCount::failed, this, [this](quint64 ticket, const QString&) {
    if (ticket != m_ticket) return;
    // The caption keeps its last count; the others still follow.
    m_current = {};
    next();
  });
  // A new fill makes new nodes: what was queued is gone with the old ones.
  connect(panel, &GroupTreePanel::treeFilled, this, [this] { cancel(); });
}

void NodeCountRefresh::start(const GroupNode* counted) {
  cancel();
  GroupTree& tree = m_panel->tree();
  const GroupNode* focused = tree.focusedNode();
  const std::function<void(GroupNode*)> collect = [&](GroupNode* parent) {
    for (int i = 0; i < parent->childCount(); ++i) {
      GroupNode* node = parent->child(i);
      const CatalogRow& d = node->data;
      const bool wanted = d.RCount != 0 || (node != focused && GroupTree::isSameOrAncestor(node, focused)) ||
                          (d.IsSystem != 0 && d.Kind == KindAllRecords && tree.isTopLevel(node) &&
                           CurrentSession.IsSystem) ||
                          (d.Kind == KindOwner && d.UserID == CurrentUserID);
      if (wanted && node != counted) m_queue.push_back({node, d});
      collect(node);
    }
  };
  collect(tree.root());
  next();
}

void NodeCountRefresh::cancel() {
  m_queue.clear();
  m_current = {};
  m_counter->cancel();
}

bool NodeCountRefresh::stillShown(const Target& t) const {
  // A group command may have taken the node away meanwhile.
  const std::function<bool(const GroupNode*)> holds = [&](const GroupNode* parent) {
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i) == t.node || holds(parent->child(i))) return true;
    return false;
  };
  return holds(m_panel->tree().root()) && sameNode(t.node->data, t.data);
}

void NodeCountRefresh::next() {
  while (!m_queue.empty()) {
    Target t = m_queue.front();
    m_queue.pop_front();
    if (!stillShown(t)) continue;
    QString sql;
    try {
      sql = BuildClientQuery(m_conn(), t.data, CurrentSession);
    } catch (const DbError&) {
      continue;  // the caption keeps its last count
    }
    if (sql.isEmpty()) continue;
    m_current = t;
    m_ticket = m_counter->start(m_conn(), sql);
    return;
  }
  m_current = {};
  emit finished();
}

void NodeCountRefresh::apply(int count) {
  const Target t = m_current;
  m_current = {};
  if (t.node && stillShown(t)) {
    m_panel->SetNodeCount(t.node, count);
    // As an opening does: the group's count is stored for the tree's next
    // fill, so it holds after the next login too; only from the group's own
    // node (its copy under 公共信息 counts the public records alone). A
    // failure to store it leaves what the user sees right, and is not
    // reported.
    if (CurrentSession.IsSystem && t.data.IsSystem == 0 && t.data.Kind == KindGroup)
      StoreGroupRecordCount(m_conn(), t.data.ID, count);
  }
  next();
}

}  // namespace vm

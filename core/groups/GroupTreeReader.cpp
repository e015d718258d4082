/*
 * Builds the group tree as a flat list of nodes, each naming its parent by list index, so
 * GroupNode objects can be created later. ReadGroupTree runs a TreeReader, which adds three system
 * roots and reads the CLASS hierarchy depth first into a side list. That list is copied under the
 * first two roots with a new Kind, then the user's own owner node and the other owners go under
 * the third root. A DbError keeps the nodes added so far and records its message. AddPreparedTree
 * creates the nodes in list order, which works because every parent comes before its children.
 */
#include "core/groups/GroupTreeReader.h"
#include "core/rights/Visibility.h"

#include "platform/database/Query.h"

#include <QSet>

namespace vm {

namespace {

const QString kAllRecords = QStringLiteral("所有记录");
const QString kPublic = QStringLiteral("公共信息");
const QString kOwners = QStringLiteral("所属人员");

CatalogRow systemNode(const QString& caption, int imageIndex, int kind) {
  CatalogRow d;
  d.Caption = caption;
  d.ImageIndex = imageIndex;
  d.IsSystem = 1;
  d.Kind = kind;
  return d;
}

CatalogRow ownerNode(const QString& userId, const QString& name) {
  CatalogRow d = systemNode(name, 12, KindOwner);
  d.UserID = userId;
  return d;
}

class TreeReader {
 public:
  TreeReader(Database& conn, const FillTreeParams& params, const std::function<bool()>& stop, PreparedTree& out)
      : m_conn(conn), m_params(params), m_stop(stop), m_out(out) {}

  void read() {
    const int all = add(systemNode(kAllRecords, 0, KindAllRecords), -1);
    const int pub = add(systemNode(kPublic, 6, KindPublic), -1);
    const int owners = add(systemNode(kOwners, 14, KindGroup), -1);

    // The hierarchy is read once and shown twice: both copies come from the
    // same reading, so they always agree.
    std::vector<PreparedNode> groups;
    // Shared by the whole recursion, so a group ID reached through two parents, or through a
    // cycle, is added only once.
    QSet<int> seen;
    try {
      readLevel(0, -1, groups, seen);
    } catch (const DbError&) {
      // The fill ends with what it has: the groups read before the error.
      copyGroups(groups, all, KindGroup);
      // Copying before the rethrow keeps the partial hierarchy under both roots. ReadGroupTree
      // then catches the error, marks the tree incomplete and stores the message.
      copyGroups(groups, pub, KindPublic);
      throw;
    }
    copyGroups(groups, all, KindGroup);
    copyGroups(groups, pub, KindPublic);
    // A stop during the hierarchy skips the owners and leaves complete false.
    if (stopped()) return;

    add(ownerNode(m_params.userId, m_params.userName), owners);
    readOwners(owners);
    m_out.complete = !stopped();
  }

 private:
  bool stopped() const { return m_stop && m_stop(); }

  int add(const CatalogRow& data, int parent) {
    m_out.nodes.push_back({data, parent});
    // The returned index is what later calls pass as parent.
    return static_cast<int>(m_out.nodes.size()) - 1;
  }

  // Depth first: each row's sub-groups follow it before its next sibling.
  void readLevel(int pid, int parent, std::vector<PreparedNode>& groups, QSet<int>& seen) {
    if (stopped()) return;
    std::vector<CatalogRow> level;
    {
      // The Query lives only in this block, so it is closed before the recursion below opens
      // deeper levels' queries.
      Query q(m_conn);
      q.open(QStringLiteral("SELECT * FROM CLASS WHERE ((PID = ?) and ") + GroupLevelCondition(m_params.level) +
                 QStringLiteral(") Order by ClassSort ASC"),
             {pid});
      while (q.next()) {
        CatalogRow d;
        d.ID = q.integer(QStringLiteral("ID"));
        d.Caption = q.text(QStringLiteral("Caption"));
        d.ImageIndex = 1;
        d.RangeRefer = q.integer(QStringLiteral("RangeRefer"));
        d.IsGroup = 1;
        d.RCount = m_params.counts ? q.integer(QStringLiteral("RCount")) : 0;
        level.push_back(d);
      }
    }
    for (const CatalogRow& d : level) {
      // A row with ID 0 would be its own parent; never walk a group twice.
      if (d.ID == pid || seen.contains(d.ID)) continue;
      seen.insert(d.ID);
      groups.push_back({d, parent});
      // The parent passed is the row's index in groups, not in m_out.nodes; copyGroups translates
      // it.
      readLevel(d.ID, static_cast<int>(groups.size()) - 1, groups, seen);
      if (stopped()) return;
    }
  }

  void copyGroups(const std::vector<PreparedNode>& groups, int root, int kind) {
    // Example: after the 3 roots, 5 groups copied under the first root start at base 3, so a group
    // whose parent is 1 goes under node 4. The second copy starts at 8.
    const int base = static_cast<int>(m_out.nodes.size());
    for (const PreparedNode& g : groups) {
      CatalogRow d = g.data;
      d.Kind = kind;
      add(d, g.parent < 0 ? root : base + g.parent);
    }
  }

  void readOwners(int owners) {
    Query q(m_conn);
    q.open(QStringLiteral("select RightQuery.UserID,Employee.Name from RightQuery,Employee "
                          "where ((RightQuery.UserID = Employee.ID) and ((ModuleID = ?) or (UserID = ?))) "
                          "order by Name"),
           {m_params.rightModule, m_params.userId});
    while (q.next()) {
      const QString userId = q.text(QStringLiteral("UserID"));
      // The current user is skipped because his own node was already added before this query.
      if (userId != m_params.userId) add(ownerNode(userId, q.text(QStringLiteral("Name"))), owners);
    }
  }

  Database& m_conn;
  const FillTreeParams& m_params;
  const std::function<bool()>& m_stop;
  PreparedTree& m_out;
};

}  // namespace

PreparedTree ReadGroupTree(Database& conn, const FillTreeParams& params, const std::function<bool()>& stop) {
  PreparedTree tree;
  try {
    TreeReader(conn, params, stop, tree).read();
  } catch (const DbError& e) {
    tree.complete = false;
    tree.error = e.message();
  }
  return tree;
}

void AddPreparedTree(GroupTree& tree, const PreparedTree& prepared) {
  std::vector<GroupNode*> made;
  made.reserve(prepared.nodes.size());
  for (const PreparedNode& n : prepared.nodes) {
    // made[n.parent] already exists because a parent always precedes its children in
    // prepared.nodes.
    GroupNode* parent = n.parent < 0 ? tree.root() : made[static_cast<size_t>(n.parent)];
    made.push_back(tree.addChild(parent, n.data));
  }
}

}  // namespace vm

#pragma once
// The fills of the administration trees: a worker (AdminTreeFiller) reads the
// rows (ReadAdminTree) on a connection of its own, and the GUI thread builds
// the whole tree from them in one step, so the window comes up at once and
// never shows half a tree.
//
// The fill belongs to its tree: a window closed during its fill frees the
// fill with the tree, the pending result is dropped with it, and the worker
// is told to stop and frees itself when done. Nothing waits on it but
// the application's exit.

#include "core/users/AdminTreeRows.h"

#include <QMetaType>
#include <QPointer>
#include <QThread>

class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

// The data of every node, in column 0 of its item.
enum AdminNodeRole {
  AdminIdRole = Qt::UserRole + 40,  // ID
  AdminKindRole,                    // Kind
  AdminMemberRole,                  // Member
  AdminImageRole,                   // ImageIndex
};

QString AdminNodeId(const QTreeWidgetItem* node);
int AdminNodeKind(const QTreeWidgetItem* node);
int AdminNodeMember(const QTreeWidgetItem* node);
int AdminNodeImageIndex(const QTreeWidgetItem* node);
// Sets the node's ID, caption and kind (a node added by a window itself).
void SetAdminNodeData(QTreeWidgetItem* node, const QString& id, const QString& caption, int imageIndex, int kind);

// The worker: reads one tree and reports it once.
class AdminTreeFiller : public QThread {
  Q_OBJECT
 public:
  AdminTreeFiller(ConnectionSettings connection, AdminTreeKind kind, QString moduleId = {});

 signals:
  // Emitted on the worker thread when the reading is done.
  void rowsRead(vm::AdminTreeRows rows);

 protected:
  void run() override;

 private:
  ConnectionSettings m_connection;
  AdminTreeKind m_kind;
  QString m_moduleId;
};

class AdminTreeFill : public QObject {
  Q_OBJECT
 public:
  // Clears `tree` and starts filling it; the fill is a child of the tree.
  // A CheckTreeView gets a check box (state index 1) on every node that
  // has one and its update bracket around the building.
  static AdminTreeFill* Start(QTreeWidget* tree, const ConnectionSettings& connection, AdminTreeKind kind,
                              const QString& moduleId = {});
  ~AdminTreeFill() override;

  bool running() const { return m_running; }
  // Blocks until every worker still running has ended (the application's
  // exit, tests).
  static void WaitForAll();

  // Builds the tree from rows read already (the GUI half of a fill).
  static void BuildTree(QTreeWidget* tree, const AdminTreeRows& rows,
                        const std::function<void(QTreeWidgetItem*, const AdminTreeRow&)>& initNode = {});

 signals:
  // Each node as it is added, with its row: windows set check states here.
  void nodeAdded(QTreeWidgetItem* node, const vm::AdminTreeRow& row);
  // The tree is built; complete is false when the reading ended early.
  void filled(bool complete, const QString& error);

 private:
  AdminTreeFill(QTreeWidget* tree);
  void onRowsRead(const AdminTreeRows& rows);

  QTreeWidget* m_tree;
  QPointer<AdminTreeFiller> m_worker;
  bool m_running = true;
};

}  // namespace vm

Q_DECLARE_METATYPE(vm::AdminTreeRows)

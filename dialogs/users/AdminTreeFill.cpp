/*
 * Runs a tree fill in two halves. Start clears the tree, makes an AdminTreeFill owned by the tree
 * and an AdminTreeFiller thread, and records the thread in a list that WaitForAll drains when the
 * application quits. The thread opens its own connection, reads the rows and emits them. The
 * queued signal reaches onRowsRead on the GUI thread, which builds the tree through BuildTree,
 * emits nodeAdded for each node and then emits filled.
 */
#include "dialogs/users/AdminTreeFill.h"

#include "controls/CheckTreeView.h"

#include <QCoreApplication>
#include <QTreeWidget>

namespace vm {

namespace {

// Workers not yet ended; touched on the GUI thread only.
QList<QPointer<AdminTreeFiller>>& liveWorkers() {
  static QList<QPointer<AdminTreeFiller>> workers;
  return workers;
}

}  // namespace

// A null node gives an empty ID, kind -1, and member and image 0.
QString AdminNodeId(const QTreeWidgetItem* node) { return node ? node->data(0, AdminIdRole).toString() : QString(); }
int AdminNodeKind(const QTreeWidgetItem* node) { return node ? node->data(0, AdminKindRole).toInt() : -1; }
int AdminNodeMember(const QTreeWidgetItem* node) { return node ? node->data(0, AdminMemberRole).toInt() : 0; }
int AdminNodeImageIndex(const QTreeWidgetItem* node) { return node ? node->data(0, AdminImageRole).toInt() : 0; }

// The member role is not set here; BuildTree sets it from the row.
void SetAdminNodeData(QTreeWidgetItem* node, const QString& id, const QString& caption, int imageIndex, int kind) {
  node->setText(0, caption);
  node->setData(0, AdminIdRole, id);
  node->setData(0, AdminKindRole, kind);
  node->setData(0, AdminImageRole, imageIndex);
}

AdminTreeFiller::AdminTreeFiller(ConnectionSettings connection, AdminTreeKind kind, QString moduleId)
    : m_connection(std::move(connection)), m_kind(kind), m_moduleId(std::move(moduleId)) {
  // The type is registered so that AdminTreeRows can cross threads in the queued rowsRead
  // connection.
  qRegisterMetaType<vm::AdminTreeRows>();
}

void AdminTreeFiller::run() {
  AdminTreeRows rows;
  {
    QString error;
    // A failed open leaves rows at its default apart from the error.
    std::unique_ptr<Database> conn = Database::open(m_connection, &error);
    if (!conn)
      rows.error = LostConnectionMessage(error);  // the server does not answer now
    else
      rows = ReadAdminTree(*conn, m_kind, m_moduleId, [this] { return isInterruptionRequested(); });
  }  // the connection closes on the thread that made it
  // The signal is emitted after the connection has been destroyed at the end of the block above.
  emit rowsRead(rows);
}

AdminTreeFill::AdminTreeFill(QTreeWidget* tree) : QObject(tree), m_tree(tree) {}

AdminTreeFill::~AdminTreeFill() {
  // The worker reads small tables; it is not waited for, only told to stop.
  if (m_worker) m_worker->requestInterruption();
}

AdminTreeFill* AdminTreeFill::Start(QTreeWidget* tree, const ConnectionSettings& connection, AdminTreeKind kind,
                                    const QString& moduleId) {
  tree->clear();
  auto* fill = new AdminTreeFill(tree);
  auto* worker = new AdminTreeFiller(connection, kind, moduleId);
  fill->m_worker = worker;
  // Queued to the fill: a fill freed with its window drops the result.
  connect(worker, &AdminTreeFiller::rowsRead, fill, &AdminTreeFill::onRowsRead, Qt::QueuedConnection);
  // The thread frees itself once run has returned, which turns m_worker and its entry in the list
  // null.
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);

  // The application waits for its fills before it goes.
  static QPointer<QCoreApplication> waitingApp;
  if (waitingApp != QCoreApplication::instance() && QCoreApplication::instance()) {
    waitingApp = QCoreApplication::instance();
    connect(waitingApp, &QCoreApplication::aboutToQuit, waitingApp, &AdminTreeFill::WaitForAll);
  }
  auto& live = liveWorkers();
  // Freed workers are dropped first, so the list does not grow with every fill.
  live.removeAll(nullptr);
  live.append(worker);
  worker->start();
  return fill;
}

void AdminTreeFill::WaitForAll() {
  // wait blocks until run returns; the worker is not told to stop first.
  for (const QPointer<AdminTreeFiller>& worker : liveWorkers())
    if (worker) worker->wait();
  liveWorkers().removeAll(nullptr);
}

void AdminTreeFill::BuildTree(QTreeWidget* tree, const AdminTreeRows& rows,
                              const std::function<void(QTreeWidgetItem*, const AdminTreeRow&)>& initNode) {
  auto* checkTree = qobject_cast<CheckTreeView*>(tree);
  if (checkTree) checkTree->BeginUpdate();
  tree->setUpdatesEnabled(false);
  tree->clear();
  std::vector<QTreeWidgetItem*> items;
  items.reserve(rows.rows.size());
  for (const AdminTreeRow& row : rows.rows) {
    // A row's parent must be the index of an earlier row, since only earlier rows are in items.
    QTreeWidgetItem* parent = row.parent >= 0 ? items[row.parent] : nullptr;
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    SetAdminNodeData(node, row.ID, row.Caption, row.ImageIndex, row.Kind);
    node->setData(0, AdminMemberRole, row.Member);
    if (checkTree && row.CheckType != AdminCheckType::None) CheckTreeView::SetStateIndex(node, 1);
    items.push_back(node);
    if (initNode) initNode(node, row);
  }
  tree->expandAll();
  tree->setUpdatesEnabled(true);
  if (checkTree) checkTree->EndUpdate();
}

void AdminTreeFill::onRowsRead(const AdminTreeRows& rows) {
  // These are cleared before building, so running() is already false when the nodeAdded and filled
  // signals are handled.
  m_running = false;
  m_worker = nullptr;
  BuildTree(m_tree, rows, [this](QTreeWidgetItem* node, const AdminTreeRow& row) { emit nodeAdded(node, row); });
  emit filled(rows.complete, rows.error);
}

}  // namespace vm

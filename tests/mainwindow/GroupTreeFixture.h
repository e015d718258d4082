/*
 * Builds, on each engine, an installed and upgraded database and a data module over a clone of its
 * connection, published as the process-wide DM. It also sets the administrator's user values from
 * unfiltered scalar reads of RightModule, Employee and Dept. Helpers insert groups, owners, rights
 * groups, clients and group links straight into the database, and read ClassView and group
 * membership back. makePanel builds the panel under a fatal model tester and fills it once, so
 * rows added later only show after another fill. node and focus then find tree nodes by caption
 * path.
 */
#pragma once
// A group tree panel over a fresh database on each engine: the installed
// schema, groups A (A1, A2) and B, the administrator and two more owners,
// the process-wide user values of a logged-in administrator, and prompts
// answered through the message-box hook.

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include <memory>

namespace vmtest {

class GroupTreeFixture : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The schema is installed and upgraded before the data module attaches, so the cloned
    // connection the module uses already sees every table.
    vm::InstallTables(db());
    vm::UpgradeDatabase(db(), vm::CreateMissingTables(db()));
    m_dm = std::make_unique<vm::DataModule>();
    m_dm->attach(db().clone());
    // DM points into m_dm, so TearDown nulls it before the module is destroyed.
    vm::DM = m_dm.get();

    // These reads carry no WHERE clause and take whichever row the query returns first.
    adminModule = scalar("SELECT ModuleID FROM RightModule").toString();
    adminId = scalar("SELECT ID FROM Employee").toString();
    deptId = scalar("SELECT DeptID FROM Dept").toString();
    vm::CurrentRightModule = adminModule;
    vm::CurrentUserID = adminId;
    vm::CurrentUserName = QStringLiteral("管理员");
    vm::CurrentUserIsSystem = true;
    vm::CurrentRange = 100;
    vm::ProgramOptions.PromptSeconds = 10;
  }

  void TearDown() override {
    // The tester goes before the panel whose model it watches, and DM is nulled before the module
    // it points to is reset.
    tester.reset();
    panel.reset();
    vm::DM = nullptr;
    m_dm.reset();
    vm::CurrentRightModule.clear();
    vm::CurrentUserID.clear();
    vm::CurrentUserName.clear();
    vm::CurrentUserIsSystem = false;
    vm::CurrentRange = 0;
    EngineTest::TearDown();
  }

  QVariant scalar(const char* sql) { return vm::QueryScalar(db(), QString::fromUtf8(sql)); }
  QVariant scalar(const QString& sql) { return vm::QueryScalar(db(), sql); }
  int count(const QString& sql) { return scalar(sql).toInt(); }

  void addGroup(int id, int pid, const QString& caption, int sort = -1, int range = 0, int rcount = 0) {
    // A negative sort makes ClassSort equal the id, so addGroup(3, 1, "A2") stores ClassSort 3 and
    // siblings order by id unless a sort is given.
    db().execute(QStringLiteral("INSERT INTO CLASS(ID,PID,Caption,ClassSort,RangeRefer,RCount) VALUES(?,?,?,?,?,?)"),
                 {id, pid, caption, sort < 0 ? id : sort, range, rcount});
  }
  // Groups 1 A (2 A1, 3 A2) and 4 B.
  void addStandardGroups() {
    // A pid of 0 makes a top-level group; 2 and 3 hang under 1.
    addGroup(1, 0, QStringLiteral("A"));
    addGroup(2, 1, QStringLiteral("A1"));
    addGroup(3, 1, QStringLiteral("A2"));
    addGroup(4, 0, QStringLiteral("B"));
  }
  QString addEmployee(const QString& name) {
    // Each owner gets a fresh GUID, is not a system user and sits in the department read in SetUp.
    const QString id = vm::NewGuidText();
    db().execute(QStringLiteral("INSERT INTO Employee(ID,Name,DeptID,IsSystem) VALUES(?,?,?,0)"), {id, name, deptId});
    return id;
  }
  void allowOwner(const QString& module, const QString& userId) {
    // Each call adds one more RightQuery row under a new QueryID; a repeated module and user pair
    // is not checked.
    db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID,ModuleID,UserID) VALUES(?,?,?)"),
                 {vm::NewGuidText(), module, userId});
  }
  // A rights group holding only the given categories.
  QString makeModule(const QList<int>& categories) {
    const QString module = vm::NewGuidText();
    // Every module gets the same name, so only its GUID tells two apart; categories are stored as
    // their decimal text.
    db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID,ModuleName,IsSystem) VALUES(?,?,0)"),
                 {module, QStringLiteral("业务部")});
    for (int c : categories)
      db().execute(QStringLiteral("INSERT INTO RightGroup(GroupID,ModuleID,CategoryID) VALUES(?,?,?)"),
                   {vm::NewGuidText(), module, QString::number(c)});
    return module;
  }
  QString addClient(const QString& name, const QString& classView, int isSelect = 0) {
    const QString id = vm::NewGuidText();
    // Every client is owned by the administrator and stored with RangeEdit 0.
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,ClassView,IsSelect,RangeEdit) "
                                "VALUES(?,?,?,?,?,0)"),
                 {id, name, adminId, classView, isSelect});
    return id;
  }
  void link(int groupId, const QString& clientId) {
    db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?,?)"), {groupId, clientId});
  }
  QString classView(const QString& clientId) {
    return vm::QueryScalar(db(), QStringLiteral("SELECT ClassView FROM CLIENTINFO WHERE ClientID = ?"), {clientId})
        .toString();
  }
  QList<int> groupsOf(const QString& clientId) {
    QList<int> ids;
    vm::Query q(db());
    // Ordered by CLASSID, so the result can be compared with a sorted list literal.
    q.open(QStringLiteral("SELECT CLASSID FROM CLASSRECORD WHERE CID = ? ORDER BY CLASSID"), {clientId});
    while (q.next()) ids << q.integer(QStringLiteral("CLASSID"));
    return ids;
  }

  // A new panel with a model tester, filled once.
  void makePanel() {
    panel = std::make_unique<vm::GroupTreePanel>();
    panel->resize(260, 420);
    tester = std::make_unique<QAbstractItemModelTester>(panel->model(),
                                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill();
  }
  // Refreshes and waits for the fill to reach the tree.
  bool fill() {
    // The spy exists before the refresh starts; wait returns false if no treeFilled arrives within
    // 20 seconds.
    QSignalSpy filled(panel.get(), &vm::GroupTreePanel::treeFilled);
    panel->actStRefreshExecute();
    return filled.wait(20000);
  }

  // The node at a path of captions ("所有记录/A/A1"), or null.
  vm::GroupNode* node(const QString& path) const {
    // Matching starts below the root, so the first caption names a top-level node such as "所有记录".
    vm::GroupNode* n = panel->tree().root();
    for (const QString& caption : path.split(QLatin1Char('/'))) {
      vm::GroupNode* found = nullptr;
      for (int i = 0; i < n->childCount() && !found; ++i)
        if (n->child(i)->data.Caption == caption) found = n->child(i);
      // A missing caption at any step gives null; an empty path looks for a child with an empty
      // caption.
      if (!found) return nullptr;
      n = found;
    }
    return n;
  }
  static QStringList childCaptions(const vm::GroupNode* n) {
    QStringList captions;
    for (int i = 0; i < n->childCount(); ++i) captions << n->child(i)->data.Caption;
    return captions;
  }
  void focus(const QString& path) {
    vm::GroupNode* n = node(path);
    // A failed ASSERT only leaves this helper, so the calling test keeps running unless it checks
    // for fatal failures.
    ASSERT_NE(n, nullptr) << path.toStdString();
    panel->focusNode(n);
    // Confirms that focusNode actually moved the focus to the found node.
    ASSERT_EQ(panel->focusedNode(), n);
  }

  QString adminModule, adminId, deptId;
  std::unique_ptr<vm::GroupTreePanel> panel;
  std::unique_ptr<QAbstractItemModelTester> tester;

 private:
  std::unique_ptr<vm::DataModule> m_dm;
};

}  // namespace vmtest

// The group chooser on every engine: the record's groups ticked, confirming
// none or two groups, a link to a vanished group, the view-only opening, a
// refused right, a failure halfway (nothing kept) and a group named like
// the root.
#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/groups/GroupWrite.h"
#include "core/groups/RecordClassChoice.h"
#include "dialogs/records/RecordGroupsDialog.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestDatabase.h"

#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

namespace {

// Runs once per engine through VM_INSTANTIATE_ENGINE_TEST at the end of the file. SetUp installs
// and upgrades the schema, opens a data module and a viewer session whose rights group holds 102
// and 103, builds three groups and one client linked to 供应商, and leaves the client view on that
// client.
class SelectClassTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InstallTables(db());
    // The upgrade is given what CreateMissingTables returns, so the missing tables are created
    // before the upgrade step runs.
    UpgradeDatabase(db(), CreateMissingTables(db()));
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    m_session = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(30, QString(), false, vmtest::AddRightsGroup(db(), QStringLiteral("全权"), {102, 103})));
    // 客户 (with 北京 below it) before 供应商, as ClassSort orders them.
    customers = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
    beijing = vmtest::GroupBuilder(db()).caption(QStringLiteral("北京")).under(customers).insert();
    suppliers = vmtest::GroupBuilder(db()).caption(QStringLiteral("供应商")).insert();
    client = vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).inGroup(suppliers).insert();
    // Reopens the client view over every CLIENTINFO row so that the newly built client is in it,
    // then moves to that client. The dialog's text result lands in this view's current row.
    q()->close();
    q()->setSql(QStringLiteral("SELECT * FROM CLIENTINFO"));
    q()->open();
    ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), client));
  }
  void TearDown() override {
    // Clears any group-write hook a test installed. A dialog that is still open is deleted before
    // the session and data module are released.
    SetGroupWriteHook({});
    // dlg is a QPointer, so it is null once a test has deleted the dialog, and this delete is then
    // skipped.
    if (dlg) delete dlg;
    m_session.reset();
    m_dm.reset();
    EngineTest::TearDown();
  }
  Dataset* q() const { return DM->QryViewClient; }
  RecordGroupsDialog* open() {
    // The dialog has no parent. FClientID is set before show, and the tests then find that
    // client's groups ticked.
    dlg = new RecordGroupsDialog;
    dlg->FClientID = client;
    dlg->show();
    return dlg;
  }
  QTreeWidgetItem* node(const QString& caption) const {
    // QTreeWidgetItemIterator visits every item in pre-order. The first item whose column-0 text
    // matches is returned, or nullptr if none does.
    for (QTreeWidgetItemIterator it(dlg->CheckTree); *it; ++it)
      if ((*it)->text(0) == caption) return *it;
    return nullptr;
  }
  QStringList checked() const {
    QStringList out;
    // Collects captions in tree order, which is why expected lists are written in that order.
    for (QTreeWidgetItemIterator it(dlg->CheckTree); *it; ++it)
      if (dlg->CheckTree->GetChecked(*it)) out << (*it)->text(0);
    return out;
  }
  void setChecks(const QStringList& captions) {
    // Only items with a state index of at least 1 have a check box; the root has 0, so it is
    // skipped. Every other item is ticked if its caption is listed and unticked otherwise.
    for (QTreeWidgetItemIterator it(dlg->CheckTree); *it; ++it)
      if (CheckTreeView::StateIndex(*it) >= 1) dlg->CheckTree->SetChecked(*it, captions.contains((*it)->text(0)));
  }
  QList<int> links() {
    QList<int> ids;
    Query r(db());
    // Orders by CLASSID so the result compares directly with a sorted list of expected IDs.
    r.open(QStringLiteral("SELECT CLASSID FROM CLASSRECORD WHERE CID = ? ORDER BY CLASSID"), {client});
    while (r.next()) ids << r.integer(QStringLiteral("CLASSID"));
    return ids;
  }

  // Group IDs from the builders; customers is the parent of beijing.
  int customers = 0, beijing = 0, suppliers = 0;
  QString client;
  QPointer<RecordGroupsDialog> dlg;
  MessageBoxHook boxes;

 private:
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
};

TEST_P(SelectClassTest, ShowsTheTreeWithTheRecordsGroupsTicked) {
  open();
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("分组选择窗口"));
  ASSERT_EQ(dlg->CheckTree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = dlg->CheckTree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("总目录"));
  EXPECT_EQ(CheckTreeView::StateIndex(root), 0);  // no check box
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("客户"));
  EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("北京"));
  EXPECT_EQ(checked(), QStringList{QStringLiteral("供应商")});
  EXPECT_TRUE(dlg->BtnYes->isVisibleTo(dlg));
}

TEST_P(SelectClassTest, ConfirmMakesExactlyTheTickedGroupsTheRecordsGroups) {
  // The expected ClassView follows tree order, not ticking order. For example, ticking 供应商 then 北京
  // gives 北京/供应商, because 北京 sits under 客户, which comes before 供应商.
  const struct {
    const char* what;
    QStringList ticked;
    QString classView;
  } cases[] = {
      {"none", {}, QString()},
      {"a parent and its child stay separate, in tree order",
       {QStringLiteral("北京"), QStringLiteral("客户")},
       QStringLiteral("客户/北京")},
      {"two groups", {QStringLiteral("供应商"), QStringLiteral("北京")}, QStringLiteral("北京/供应商")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the pending edit that the previous case's confirm left, so every case starts from
    // Browse on the same client.
    q()->cancel();
    ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), client));
    // A link to a group that is gone and a missing bookkeeping row.
    db().execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) VALUES (999, ?)"), {client});
    // Removes the CLIENTMAIN row. The check after confirming shows that confirming leaves exactly
    // one such row.
    db().execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = ?"), {client});
    open();
    setChecks(c.ticked);
    // Ticking a parent neither ticks nor unticks its children.
    EXPECT_EQ(checked().size(), c.ticked.size());
    dlg->BtnYes->click();
    EXPECT_TRUE(boxes.records().isEmpty());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    QList<int> want;
    // Expected IDs are looked up by caption and sorted to match links(). The stale 999 link must
    // therefore be gone too.
    for (const QString& caption : c.ticked)
      want << QueryScalar(db(), QStringLiteral("SELECT ID FROM CLASS WHERE Caption = ?"), {caption}).toInt();
    std::sort(want.begin(), want.end());
    EXPECT_EQ(links(), want);
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTMAIN WHERE CMID = ?"), {client}).toInt(), 1);
    // The text waits in the pending row for the editor's save.
    EXPECT_EQ(q()->state(), Dataset::State::Edit);
    EXPECT_EQ(q()->text(QStringLiteral("ClassView")), c.classView);
    // The stored ClassView is still 供应商, because only the pending row was changed.
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClassView FROM CLIENTINFO WHERE ClientID = ?"), {client})
                  .toString(),
              QStringLiteral("供应商"));
    // Deleting through the QPointer nulls dlg, so the next open() and TearDown see no stale
    // dialog.
    delete dlg;
  }
}

TEST_P(SelectClassTest, ViewOnlyAndCancelChangeNothing) {
  open();
  // View-only is set after show. Ticks can still be changed afterwards, but the confirm button is
  // hidden.
  dlg->SetViewOnly(true);
  EXPECT_FALSE(dlg->BtnYes->isVisibleTo(dlg));
  EXPECT_EQ(checked(), QStringList{QStringLiteral("供应商")});
  setChecks({QStringLiteral("客户")});
  dlg->BtnClose->click();
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  // Closing rejects the dialog: the only link is still 供应商, and the view is not put into Edit.
  EXPECT_EQ(links(), QList<int>{suppliers});
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
}

TEST_P(SelectClassTest, RefusalsAndFailuresKeepTheOldLinks) {
  const struct {
    const char* what;
    // Each arrange step sets up its condition and then opens and ticks the dialog itself.
    std::function<void()> arrange;
    QString box;
  } cases[] = {
      {"a group captioned like the root",
       [this] {
         vmtest::GroupBuilder(db()).caption(QStringLiteral("总目录")).insert();
         open();
         setChecks({QStringLiteral("客户"), QStringLiteral("总目录")});
       },
       QStringLiteral("请不要选择总目录")},
      {"no right to change records",
       [this] {
         // Swaps in a rights group holding only 102, without the 103 that the fixture's group also
         // holds.
         CurrentRightModule = vmtest::AddRightsGroup(db(), QStringLiteral("只加"), {102});
         open();
         setChecks({QStringLiteral("客户")});
       },
       QStringLiteral("您无权进行此操作。")},
      {"a failure after the old links are gone",
       [this] {
         // The hook is called for each numbered write statement. Throwing at number 4 makes the
         // write fail partway, yet the single old link must survive.
         SetGroupWriteHook([](int statement) {
           if (statement == 4) throw DbError(QStringLiteral("磁盘已满"), QString());
         });
         open();
         setChecks({QStringLiteral("客户"), QStringLiteral("北京")});
       },
       QStringLiteral("磁盘已满")},
  };
  // Saved so that each case can restore the fixture's rights before the next one runs.
  const QString rights = CurrentRightModule;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    c.arrange();
    dlg->BtnYes->click();
    // Every refusal shows exactly one box, keeps the dialog open, leaves the links as they were
    // and does not put the view into Edit.
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_TRUE(boxes.records()[0].text.contains(c.box)) << boxes.records()[0].text.toStdString();
    EXPECT_TRUE(dlg->isVisible());  // stays open
    EXPECT_EQ(links(), QList<int>{suppliers});
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    delete dlg;
    SetGroupWriteHook({});
    CurrentRightModule = rights;
  }
}

TEST_P(SelectClassTest, StoreListsLinksAndRewritesThemOnce) {
  EXPECT_EQ(RecordClassIDs(db(), client), QList<int>{suppliers});
  QString error;
  // The duplicate beijing ID yields two links, not three.
  ASSERT_TRUE(SetRecordClasses(db(), client, {beijing, beijing, customers}, &error)) << error.toStdString();
  EXPECT_EQ(RecordClassIDs(db(), client).size(), 2);
  // Another record's links are not touched.
  const QString other = vmtest::CustomerBuilder(db()).name(QStringLiteral("李四")).inGroup(suppliers).insert();
  // Rewriting to an empty list removes this client's links, while the second client's link to 供应商
  // stays.
  ASSERT_TRUE(SetRecordClasses(db(), client, {}, &error));
  EXPECT_TRUE(RecordClassIDs(db(), client).isEmpty());
  EXPECT_EQ(RecordClassIDs(db(), other), QList<int>{suppliers});
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(SelectClassTest);

// The group tree's captions follow records as they come and go: after an
// add into a group and after deletes, every caption whose count changed
// (所有记录, the group, its parent) and the count pane show the new counts
// without the nodes being opened again; after an import and after
// 删除全部记录 too, and the counts the tree is filled with at the next
// login say the same.
#include "controls/CheckTreeView.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/import/ImportWizard.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/DataTools.h"
#include "mainwindow/grouptree/NodeCountRefresh.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vm;

namespace {

class TreeCountsTest : public vmtest::MainWindowFixture {
 protected:
  // The first node standing for group id (0: the all-records node).
  GroupNode* node(int id) {
    if (id == 0) return allRecordsNode();
    return findNode([id](const GroupNode& n) { return n.data.ID == id && n.data.IsGroup; });
  }
  QString caption(int id) {
    GroupNode* n = node(id);
    return n ? window->FGroupTree->model()->data(window->FGroupTree->model()->indexOf(n)).toString() : QString();
  }
  void open(int id) {
    window->FGroupTree->focusNode(node(id));
    QCoreApplication::processEvents();
  }
  void settle() {
    QElapsedTimer t;
    t.start();
    while ((window->FNodeCounts->running()) && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(window->FNodeCounts->running());
  }
  QString pane() const { return window->RzSP1->text(); }
  void add(const QString& name) {
    RecordEditor* editor = window->FEditor;
    editor->BtnEmptyClick();
    added << CurrentClientID;
    editor->cxClientName->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, name);
    QCoreApplication::sendEvent(editor->cxClientName, &press);
    editor->BtnACKClick();
    ASSERT_EQ(DM->QryViewClient->state(), Dataset::State::Browse);
  }

  // The tree read again, as at the next login, and its recount done.
  void refill() {
    QSignalSpy filled(window->FGroupTree, &GroupTreePanel::treeFilled);
    window->FGroupTree->actStRefreshExecute();
    ASSERT_TRUE(filled.wait(20000));
    settle();
  }
  int stored(int id) {
    return QueryScalar(db(), QStringLiteral("SELECT RCount FROM CLASS WHERE ID = ?"), {id}).toInt();
  }

  MessageBoxHook boxes;
  QStringList added;
};

TEST_P(TreeCountsTest, CaptionsFollowAddsAndDeletes) {
  const int parent = vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).insert();
  const int vip = vmtest::GroupBuilder(db()).id(2).caption(QStringLiteral("VIP客户")).under(parent).insert();
  for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙")})
    vmtest::CustomerBuilder(db()).name(name).owner(adminId).inGroup(parent).insert();
  vmtest::CustomerBuilder(db()).name(QStringLiteral("丙")).owner(adminId).inGroup(vip).insert();
  showWindow();
  ProgramOptions.PromptSeconds = 0;
  // Each node counted once, as a user's clicks count them.
  open(0);
  open(parent);
  open(vip);
  EXPECT_EQ(caption(0), QStringLiteral("所有记录(3)"));
  EXPECT_EQ(caption(parent), QStringLiteral("客户(3)"));
  EXPECT_EQ(caption(vip), QStringLiteral("VIP客户(1)"));
  EXPECT_EQ(pane(), QStringLiteral("记录数为: 1"));

  add(QStringLiteral("丁"));
  add(QStringLiteral("戊"));
  settle();
  EXPECT_EQ(pane(), QStringLiteral("记录数为: 3"));
  EXPECT_EQ(caption(vip), QStringLiteral("VIP客户(3)"));
  EXPECT_EQ(caption(parent), QStringLiteral("客户(5)"));
  EXPECT_EQ(caption(0), QStringLiteral("所有记录(5)"));

  // A delete of the record just added, as the grid shows it selected.
  EXPECT_EQ(window->FClientView->selectedIds(), QStringList{added.back()});
  EXPECT_EQ(CurrentClientID, added.back());
  boxes.queueAnswer(QMessageBox::Ok);
  window->FEditor->BtnDelClick();
  settle();
  EXPECT_EQ(pane(), QStringLiteral("记录数为: 2"));
  EXPECT_EQ(caption(vip), QStringLiteral("VIP客户(2)"));
  EXPECT_EQ(caption(parent), QStringLiteral("客户(4)"));
  EXPECT_EQ(caption(0), QStringLiteral("所有记录(4)"));

  // The next login's tree is filled with the counts the captions showed.
  refill();
  EXPECT_EQ(caption(vip), QStringLiteral("VIP客户(2)"));
  EXPECT_EQ(caption(parent), QStringLiteral("客户(4)"));
}

TEST_P(TreeCountsTest, CaptionsFollowAnImportAndDeletingAllRecords) {
  const int parent = vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).insert();
  const int fresh = vmtest::GroupBuilder(db()).id(2).caption(QStringLiteral("新客户")).under(parent).insert();
  const int other = vmtest::GroupBuilder(db()).id(3).caption(QStringLiteral("老客户")).insert();
  for (int i = 0; i < 4; ++i)
    vmtest::CustomerBuilder(db()).name(QStringLiteral("原有%1").arg(i)).owner(adminId).inGroup(fresh).insert();
  vmtest::CustomerBuilder(db()).name(QStringLiteral("老")).owner(adminId).inGroup(other).insert();
  showWindow();
  ProgramOptions.PromptSeconds = 0;
  open(0);
  open(other);
  open(parent);
  open(fresh);
  ASSERT_EQ(caption(fresh), QStringLiteral("新客户(4)"));
  ASSERT_EQ(caption(parent), QStringLiteral("客户(4)"));

  // 文件 → 导入数据: five records into 新客户, then the wizard is closed.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("in.xlsx"));
  {
    SpreadsheetWriter sheet;
    ASSERT_TRUE(sheet.open(path));
    ASSERT_TRUE(sheet.writeRow({QStringLiteral("姓名")}));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(sheet.writeRow({QStringLiteral("导入%1").arg(i)}));
    ASSERT_TRUE(sheet.close());
  }
  {
    QPointer<QWidget> form = CreateForm(ImportWizard::staticMetaObject);
    auto* wizard = qobject_cast<ImportWizard*>(form.data());
    ASSERT_NE(wizard, nullptr);
    wizard->show();
    wizard->ListBoxFile->setCurrentRow(0);
    wizard->btnNext->click();
    wizard->EditFileName->setText(path);
    wizard->btnNext->click();  // mapping
    wizard->btnNext->click();  // rules
    wizard->btnNext->click();  // records
    wizard->btnNext->click();  // group
    wizard->rbSortCostom->click();
    QTreeWidgetItem* root = wizard->CheckTVSort->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QTreeWidgetItem* target = nullptr;
    for (QTreeWidgetItemIterator it(root); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toInt() == fresh) target = *it;
    ASSERT_NE(target, nullptr);
    wizard->CheckTVSort->SetChecked(target, true);
    wizard->btnNext->click();  // the run
    ASSERT_EQ(wizard->LabelFinish->text(), QStringLiteral("已经完成数据的导入!"));
    QSignalSpy filled(window->FGroupTree, &GroupTreePanel::treeFilled);
    wizard->btnExit->click();
    delete form.data();
    ASSERT_TRUE(filled.wait(20000)) << "the tree is read again after the import";
  }
  settle();
  EXPECT_EQ(caption(fresh), QStringLiteral("新客户(9)"));
  EXPECT_EQ(caption(parent), QStringLiteral("客户(9)"));
  EXPECT_EQ(caption(other), QStringLiteral("老客户(1)"));
  EXPECT_EQ(caption(0), QStringLiteral("所有记录(10)"));
  EXPECT_EQ(stored(fresh), 9);
  refill();
  EXPECT_EQ(caption(fresh), QStringLiteral("新客户(9)")) << "after the next login";
  EXPECT_EQ(caption(parent), QStringLiteral("客户(9)"));

  // 删除全部记录: no caption keeps a count, now or after the next login.
  boxes.queueAnswer(QMessageBox::Yes);
  window->FDataTools->NdelAllrecord->trigger();
  ASSERT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")).toInt(), 0);
  for (const int id : {fresh, parent, other}) EXPECT_EQ(caption(id), node(id)->data.Caption) << id;
  refill();
  for (const int id : {fresh, parent, other}) {
    EXPECT_EQ(caption(id), node(id)->data.Caption) << "after the next login: " << id;
    EXPECT_EQ(stored(id), 0) << id;
  }
}

// The list on a pinyin tab is narrower than its node: deleting from it
// changes the node's count though the view never counts the node itself,
// also once the tab is back on 全 (the view's count is then the tab's).
TEST_P(TreeCountsTest, TheFocusedCaptionFollowsDeletesFromAPinyinTab) {
  for (const char* name : {"AN", "AO", "BAI", "BEI", "BO", "CAO"})
    vmtest::CustomerBuilder(db())
        .name(QString::fromLatin1(name))
        .field(QStringLiteral("ClientSName"), QString::fromLatin1(name))
        .owner(adminId)
        .insert();
  showWindow();
  ProgramOptions.PromptSeconds = 0;
  CustomerView* view = window->FClientView;
  view->setPinyinBarShown(true);
  open(0);
  settle();
  ASSERT_EQ(caption(0), QStringLiteral("所有记录(6)"));
  const auto deleteAndWait = [&] {
    boxes.queueAnswer(QMessageBox::Ok);
    window->FEditor->BtnDelClick();
    QElapsedTimer t;
    t.start();
    while (!window->RzSP2->text().contains(QStringLiteral("成功删除")) && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(window->RzSP2->text().contains(QStringLiteral("成功删除"))) << window->RzSP2->text().toStdString();
    settle();
  };

  view->PCPYfilter->setCurrentIndex(2);  // "B"
  ASSERT_EQ(view->model()->rowCount(), 3);
  view->SelectAll();
  ASSERT_EQ(view->selectedCount(), 3);
  deleteAndWait();
  EXPECT_EQ(caption(0), QStringLiteral("所有记录(3)")) << "the tab's records deleted, all selected";

  view->PCPYfilter->setCurrentIndex(0);  // back on "全"
  ASSERT_EQ(view->model()->rowCount(), 3);
  view->cxGDB->selectRow(0);
  QCoreApplication::processEvents();
  ASSERT_EQ(view->selectedIds().size(), 1);
  deleteAndWait();
  EXPECT_EQ(caption(0), QStringLiteral("所有记录(2)")) << "one record deleted on 全 after a tab";
  EXPECT_EQ(window->RzSP1->text(), QStringLiteral("记录数为: 2"));
}

VM_INSTANTIATE_ENGINE_TEST(TreeCountsTest);

}  // namespace

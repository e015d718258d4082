// The group tree's captions follow records as they come and go: after an
// add into a group and after deletes, every caption whose count changed
// (所有记录, the group, its parent) and the count pane show the new counts
// without the nodes being opened again.
#include "mainwindow/ClientGrid.h"
#include "mainwindow/ClientView.h"
#include "mainwindow/NodeCountRefresh.h"
#include "mainwindow/RecordEditor.h"
#include "platform/Dataset.h"
#include "platform/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

using namespace vm;

namespace {

class TreeCountsTest : public vmtest::MainWindowFixture {
 protected:
  // The first node standing for group id (0: the all-records node).
  GroupNode* node(int id) {
    std::function<GroupNode*(GroupNode*)> find = [&](GroupNode* parent) -> GroupNode* {
      for (int i = 0; i < parent->childCount(); ++i) {
        GroupNode* n = parent->child(i);
        if (id == 0 ? n->data.IsSystem != 0 && n->data.Kind == KindAllRecords : n->data.ID == id && n->data.IsGroup)
          return n;
        if (GroupNode* below = find(n)) return below;
      }
      return nullptr;
    };
    return find(window->FGroupTree->tree().root());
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
}

VM_INSTANTIATE_ENGINE_TEST(TreeCountsTest);

}  // namespace

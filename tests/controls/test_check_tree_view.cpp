// The tri-state check tree, driven through its viewport with mouse and keys.
#include "controls/CheckTreeView.h"

#include "tests/support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// A            B
// ├ A1
// └ A2
//   ├ A2a
//   └ A2b
class CheckTreeTest : public ::testing::Test {
 protected:
  // The model tester is attached before any items are added, so every insertion is checked; in
  // Warning mode problems are logged instead of failing the test. The items are created with their
  // parents and belong to the tree. expandAll gives every node a visible row.
  void SetUp() override {
    tester = std::make_unique<QAbstractItemModelTester>(tree.model(),
                                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    a = new QTreeWidgetItem(&tree, {"A"});
    a1 = new QTreeWidgetItem(a, {"A1"});
    a2 = new QTreeWidgetItem(a, {"A2"});
    a2a = new QTreeWidgetItem(a2, {"A2a"});
    a2b = new QTreeWidgetItem(a2, {"A2b"});
    b = new QTreeWidgetItem(&tree, {"B"});
    tree.expandAll();
    tree.resize(240, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  }

  // Gives one state index per node in a fixed order. -1 means no box, 1 unchecked, 2 checked and 3
  // grayed, so six new nodes read "-1-1-1-1-1-1".
  QString States() const {
    QString s;
    for (QTreeWidgetItem* n : {a, a1, a2, a2a, a2b, b}) s += QString::number(CheckTreeView::StateIndex(n));
    return s;
  }
  // Clicks the centre of the node's box in viewport coordinates; a node with no box fails here and
  // is not clicked.
  void ClickBox(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton) {
    const QRect box = tree.StateIconRect(node);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(tree.viewport(), button, {}, box.center());
  }
  // Clicks 12 pixels right of the row's centre, clear of the box.
  void ClickText(QTreeWidgetItem* node) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center() + QPoint(12, 0));
  }

  CheckTreeView tree;
  std::unique_ptr<QAbstractItemModelTester> tester;
  QTreeWidgetItem *a, *a1, *a2, *a2a, *a2b, *b;
};

}  // namespace

// A new node has no box, so neither a rect nor a hit test finds one until SyncAll gives every node
// an unchecked box.
TEST_F(CheckTreeTest, NewNodesShowNoBoxUntilSynced) {
  EXPECT_EQ(States(), "-1-1-1-1-1-1");
  EXPECT_TRUE(tree.StateIconRect(a1).isEmpty());
  EXPECT_FALSE(tree.StateIconClick(tree.visualItemRect(a1).left() + 4, tree.visualItemRect(a1).center().y()));
  tree.SyncAll();
  EXPECT_EQ(States(), "111111");
  EXPECT_FALSE(tree.StateIconRect(a1).isEmpty());
}

// Switching sync on gives every node a box (b shows 1 without being clicked). Unchecking a2a
// leaves a2 with one checked child, so a2 and then a turn grayed. Unchecking a2b then leaves a2
// unchecked, but a stays grayed because a1 is still checked.
TEST_F(CheckTreeTest, SyncedChecksPropagateDownAndUp) {
  tree.SetCanSyncNode(true);
  ClickBox(a);
  EXPECT_EQ(States(), "222221") << "checking a parent checks every descendant";
  ClickBox(a2a);
  EXPECT_EQ(States(), "323121") << "one unchecked child grays the parent and every ancestor";
  ClickBox(a2b);
  EXPECT_EQ(States(), "321111") << "the last checked child unchecked leaves the parent unchecked";
  ClickBox(a1);
  EXPECT_EQ(States(), "111111");
  ClickBox(a2a);
  EXPECT_EQ(States(), "313211");
  ClickBox(a);  // grayed -> checked, with its subtree
  EXPECT_EQ(States(), "222221");
  EXPECT_TRUE(tree.GetChecked(a2b));
  EXPECT_FALSE(tree.GetChecked(b));
}

// Grayed can only come from propagation: SetNodeState with cbGrayed is ignored without a signal.
// SetChecked sends OnStateChange with the node, the old state and the new state.
TEST_F(CheckTreeTest, GrayedIsNeverSetFromOutside) {
  tree.SetCanSyncNode(true);
  QSignalSpy changes(&tree, &CheckTreeView::OnStateChange);
  tree.SetNodeState(a2, cbGrayed);
  EXPECT_EQ(States(), "111111");
  EXPECT_EQ(changes.count(), 0);
  tree.SetChecked(a2a, true);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].value<QTreeWidgetItem*>(), a2a);
  EXPECT_EQ(changes[0][1].value<TCheckBoxState>(), cbUnchecked);
  EXPECT_EQ(changes[0][2].value<TCheckBoxState>(), cbChecked);
  tree.SetChecked(a2a, true);
  EXPECT_EQ(changes.count(), 1) << "setting the same state again changes nothing";
  EXPECT_FALSE(tree.GetChecked(a2)) << "grayed is not checked";
}

// In one-check mode, checking b clears a1. Clicking b again unchecks it, and since the other
// checks are cleared first, the signal reports the old state as unchecked.
TEST_F(CheckTreeTest, OneCheckLeavesOnlyTheLastNodeChecked) {
  tree.SetOneCheck(true);
  tree.SyncAll();
  ClickBox(a1);
  ClickBox(b);
  EXPECT_EQ(States(), "111112");
  QSignalSpy changes(&tree, &CheckTreeView::OnStateChange);
  ClickBox(b);
  EXPECT_EQ(States(), "111111");
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][1].value<TCheckBoxState>(), cbUnchecked) << "checks were cleared before the old state was noted";
}

// States are set straight on the items. Without sync, SyncAll turns grayed into unchecked but
// keeps a1 checked, and clicking a changes only a.
TEST_F(CheckTreeTest, WithoutSyncGrayedNodesBecomeUncheckedOnSync) {
  CheckTreeView::SetStateIndex(a2, 3);
  CheckTreeView::SetStateIndex(a1, 2);
  tree.SyncAll();
  EXPECT_EQ(States(), "121111");
  ClickBox(a);
  EXPECT_EQ(States(), "221111") << "without sync a check stays on its node";
}

// BeginUpdate calls nest. Inside them no change propagates and no signal is sent; only the
// outermost EndUpdate recomputes parents, making a2 checked (both children checked) and a grayed
// (a1 unchecked). Even then OnStateChange is never sent.
TEST_F(CheckTreeTest, UpdateBracketHoldsEventsAndResyncsOnce) {
  tree.SetCanSyncNode(true);
  QSignalSpy changes(&tree, &CheckTreeView::OnStateChange);
  tree.BeginUpdate();
  tree.BeginUpdate();
  tree.SetChecked(a2a, true);
  tree.SetChecked(a2b, true);
  tree.EndUpdate();
  EXPECT_EQ(States(), "111221") << "no propagation inside the brackets";
  tree.EndUpdate();
  EXPECT_EQ(States(), "312221") << "the last EndUpdate recomputes the parents";
  EXPECT_EQ(changes.count(), 0);
}

// A right click on a box changes neither the state nor the current item, and a context-menu event
// on the box does not become customContextMenuRequested, while one on the text does.
TEST_F(CheckTreeTest, RightClickOnABoxChangesNothingAndOpensNoMenu) {
  tree.SyncAll();
  tree.setContextMenuPolicy(Qt::CustomContextMenu);
  QSignalSpy menus(&tree, &QWidget::customContextMenuRequested);
  tree.setCurrentItem(b);
  ClickBox(a1, Qt::RightButton);
  const QPoint onBox = tree.StateIconRect(a1).center();
  QContextMenuEvent boxMenu(QContextMenuEvent::Mouse, onBox, tree.viewport()->mapToGlobal(onBox));
  QApplication::sendEvent(tree.viewport(), &boxMenu);
  EXPECT_EQ(States(), "111111");
  EXPECT_EQ(tree.currentItem(), b);
  EXPECT_EQ(menus.count(), 0);
  const QPoint onText = tree.visualItemRect(a1).center() + QPoint(12, 0);
  QContextMenuEvent textMenu(QContextMenuEvent::Mouse, onText, tree.viewport()->mapToGlobal(onText));
  QApplication::sendEvent(tree.viewport(), &textMenu);
  EXPECT_EQ(menus.count(), 1) << "elsewhere the tree behaves as usual";
}

// A click on a box leaves the current item alone, and a double click there does not collapse the
// node.
TEST_F(CheckTreeTest, ClickOnABoxNeitherSelectsNorCollapses) {
  tree.SyncAll();
  tree.setCurrentItem(b);
  ClickBox(a2);
  EXPECT_EQ(tree.currentItem(), b);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.StateIconRect(a2).center());
  EXPECT_TRUE(a2->isExpanded());
  EXPECT_EQ(tree.currentItem(), b);
}

// Space toggles the current node's check.
TEST_F(CheckTreeTest, SpaceTogglesTheCurrentNode) {
  tree.SyncAll();
  tree.setFocus();
  tree.setCurrentItem(a1);
  QTest::keyClick(&tree, Qt::Key_Space);
  EXPECT_TRUE(tree.GetChecked(a1));
  QTest::keyClick(&tree, Qt::Key_Space);
  EXPECT_FALSE(tree.GetChecked(a1));
}

// Disabling the current node clears the current item. OnNodeEnabledChange fires only when the
// state actually changes. A disabled node ignores clicks on its box and text, and the Down key
// does not move onto it, but SetChecked from code still works. Switching the feature off enables
// every node and clears its overlay without a signal, so switching it back on leaves a1 enabled.
TEST_F(CheckTreeTest, DisabledNodesCannotBeToggledByMouseOrSelected) {
  tree.SyncAll();
  tree.SetCanDisableNode(true);
  QSignalSpy enabledChanges(&tree, &CheckTreeView::OnNodeEnabledChange);
  tree.setCurrentItem(a1);
  tree.SetNodeEnabled(a1, false);
  EXPECT_FALSE(tree.IsNodeEnabled(a1));
  EXPECT_EQ(tree.currentItem(), nullptr) << "disabling the selected node clears the selection";
  EXPECT_EQ(enabledChanges.count(), 1);
  tree.SetNodeEnabled(a1, false);
  EXPECT_EQ(enabledChanges.count(), 1) << "no event when the state does not change";

  ClickBox(a1);
  EXPECT_FALSE(tree.GetChecked(a1));
  ClickText(a1);
  EXPECT_NE(tree.currentItem(), a1);
  tree.setFocus();
  tree.setCurrentItem(a);
  QTest::keyClick(&tree, Qt::Key_Down);
  EXPECT_EQ(tree.currentItem(), a) << "the cursor does not move onto a disabled node";

  tree.SetChecked(a1, true);  // code still may
  EXPECT_TRUE(tree.GetChecked(a1));

  tree.SetCanDisableNode(false);
  EXPECT_TRUE(tree.IsNodeEnabled(a1));
  EXPECT_EQ(CheckTreeView::OverlayIndex(a1), -1);
  EXPECT_EQ(enabledChanges.count(), 1) << "switching the feature off enables silently";
  tree.SetCanDisableNode(true);
  EXPECT_TRUE(tree.IsNodeEnabled(a1));
}

// An overlay index of -2 marks a node disabled, but only while CanDisableNode is on; while it is
// off, SetNodeEnabled does nothing.
TEST_F(CheckTreeTest, OverlayMarkTakesEffectWhenFeatureSwitchedOn) {
  CheckTreeView::SetOverlayIndex(b, -2);
  EXPECT_TRUE(tree.IsNodeEnabled(b)) << "without CanDisableNode every node is enabled";
  tree.SetNodeEnabled(a, false);
  EXPECT_TRUE(tree.IsNodeEnabled(a)) << "SetNodeEnabled does nothing while the feature is off";
  tree.SetCanDisableNode(true);
  EXPECT_FALSE(tree.IsNodeEnabled(b));
  QSignalSpy enabledChanges(&tree, &CheckTreeView::OnNodeEnabledChange);
  tree.SetNodeEnabled(b, true);
  EXPECT_TRUE(tree.IsNodeEnabled(b));
  EXPECT_EQ(enabledChanges.count(), 1);
}

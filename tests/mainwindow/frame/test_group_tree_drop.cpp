// Drag and drop on the group tree: grid rows dropped onto a group, groups
// dropped onto, above and below other nodes, with the rights and messages
// of each; simulated through the model's drop entry as the view calls it.
#include "tests/mainwindow/GroupTreeFixture.h"

#include "mainwindow/frame/MainWindowIds.h"

#include <QMimeData>

using namespace vm;
using vmtest::GroupTreeFixture;

namespace {

// Captions of two root nodes of the tree. Each path handed to node() starts with a root caption
// and adds group captions joined by '/'.
const QString kAll = QStringLiteral("所有记录");
const QString kPublic = QStringLiteral("公共信息");

// Every test starts from the standard groups. The helpers drive the panel's model directly, so a
// test sees exactly what canDropMimeData and dropMimeData decide, with any message box answered
// through MessageBoxHook.
class GroupDropTest : public GroupTreeFixture {
 protected:
  void SetUp() override {
    GroupTreeFixture::SetUp();
    addStandardGroups();
  }
  // Builds the payload a grid drag carries: client ids joined by newlines under ClientIdsMimeType.
  // For example, {a, b, c} becomes "a\nb\nc". The caller owns the result.
  std::unique_ptr<QMimeData> clientRows(const QStringList& ids) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QLatin1String(ClientIdsMimeType), ids.join(QLatin1Char('\n')).toUtf8());
    return mime;
  }
  // Asks the model to encode the node at path, so a group drag uses the model's own format. The
  // returned QMimeData is owned by the unique_ptr.
  std::unique_ptr<QMimeData> dragOf(const QString& path) {
    return std::unique_ptr<QMimeData>(panel->model()->mimeData({panel->model()->indexOf(node(path))}));
  }
  // Drop exactly as QAbstractItemView does: on an item (row -1) or into the
  // gap before `row` of `parentPath`.
  bool dropOn(QMimeData* data, const QString& path) {
    const QModelIndex target = panel->model()->indexOf(node(path));
    // As in the view, canDropMimeData is asked first. If it refuses, this returns false without
    // calling dropMimeData.
    if (!panel->model()->canDropMimeData(data, Qt::MoveAction, -1, -1, target)) return false;
    return panel->model()->dropMimeData(data, Qt::MoveAction, -1, -1, target);
  }
  // row is a gap under parentPath: 0 is before the first child, 1 is between the first and second,
  // and the child count is after the last.
  bool dropBetween(QMimeData* data, const QString& parentPath, int row) {
    const QModelIndex parent = panel->model()->indexOf(node(parentPath));
    if (!panel->model()->canDropMimeData(data, Qt::MoveAction, row, 0, parent)) return false;
    return panel->model()->dropMimeData(data, Qt::MoveAction, row, 0, parent);
  }
  // These read PID and ClassSort straight from CLASS, so assertions check what was stored rather
  // than the in-memory tree. A top group has PID 0.
  int pidOf(int id) { return scalar(QStringLiteral("SELECT PID FROM CLASS WHERE ID = %1").arg(id)).toInt(); }
  int sortOf(int id) { return scalar(QStringLiteral("SELECT ClassSort FROM CLASS WHERE ID = %1").arg(id)).toInt(); }
};

// a starts in groups 1 and 4, b in 4 and c in none. After the drop all three are only in A1 (id
// 2), while untouched, which was not dragged, keeps group 4 and its class view.
TEST_P(GroupDropTest, GridRowsDroppedOnAGroupLeaveTheirOtherGroups) {
  const QString a = addClient(QStringLiteral("甲"), QStringLiteral("A/B"));
  const QString b = addClient(QStringLiteral("乙"), QStringLiteral("B"));
  const QString c = addClient(QStringLiteral("丙"), QString());
  const QString untouched = addClient(QStringLiteral("丁"), QStringLiteral("B"));
  link(1, a);
  link(4, a);
  link(4, b);
  link(4, untouched);
  makePanel();
  QSignalSpy added(panel.get(), &GroupTreePanel::recordsAddedToGroup);
  QStringList status;
  QObject::connect(panel.get(), &GroupTreePanel::statusText, [&](const QString& t) { status << t; });

  // The same payload is dropped twice. The first drop is answered No and must leave every link as
  // it was, so the second drop starts from the original state.
  auto rows = clientRows({a, b, c});
  {
    MessageBoxHook hook;
    hook.queueAnswer(QMessageBox::No);
    EXPECT_FALSE(dropOn(rows.get(), kAll + QStringLiteral("/A/A1")));
    ASSERT_EQ(hook.records().size(), 1);
    EXPECT_EQ(hook.records()[0].text, QStringLiteral("您确认要把当前选中的记录移动到此目录下吗？"));
    EXPECT_EQ(hook.records()[0].icon, QMessageBox::Question);
    EXPECT_EQ(hook.records()[0].timeoutSeconds, 0);
    EXPECT_EQ(groupsOf(a), (QList<int>{1, 4}));
  }
  MessageBoxHook hook;
  hook.queueAnswer(QMessageBox::Yes);
  EXPECT_TRUE(dropOn(rows.get(), kAll + QStringLiteral("/A/A1")));
  for (const QString& id : {a, b, c}) {
    EXPECT_EQ(groupsOf(id), QList<int>{2});
    EXPECT_EQ(classView(id), QStringLiteral("A1"));
  }
  EXPECT_EQ(groupsOf(untouched), QList<int>{4});
  EXPECT_EQ(classView(untouched), QStringLiteral("B"));
  // The whole drop emits one recordsAddedToGroup, carrying the ids in payload order and the target
  // id 2.
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(added[0][0].toStringList(), (QStringList{a, b, c}));
  EXPECT_EQ(added[0][1].toInt(), 2);
  // Exactly two status texts come from the Yes drop, one before the work and one after.
  EXPECT_EQ(status, (QStringList{QStringLiteral(" 正在添加记录到分组中......"), QStringLiteral(" 操作完成!")}));
}

TEST_P(GroupDropTest, GridRowsRefusedOnSystemNodesAndWithoutRights) {
  const QString a = addClient(QStringLiteral("甲"), QStringLiteral("B"));
  link(4, a);
  makePanel();
  auto rows = clientRows({a});

  // Each target is refused with the same message although Yes is queued, and only one box appears.
  // So the refusal is shown in place of any confirmation.
  for (const QString& target : {kAll, kPublic, QStringLiteral("所属人员/管理员")}) {
    MessageBoxHook hook;
    hook.queueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(dropOn(rows.get(), target));
    ASSERT_EQ(hook.records().size(), 1) << target.toStdString();
    EXPECT_EQ(hook.records()[0].text, QStringLiteral("系统分组不能进行移动操作"));
    EXPECT_EQ(hook.records()[0].title, QStringLiteral("提示"));
  }

  // Without the edit right (103) nothing may be dragged over the tree;
  // without 133 a drop does nothing, silently.
  MessageBoxHook hook;
  hook.queueAnswer(QMessageBox::Yes);
  QList<int> all;
  // Each list below lacks exactly one right id, so each refusal can be pinned to that right.
  for (const RightCategoryDef& d : RightCategories) all << d.id;
  QList<int> no103 = all, no133 = all;
  no103.removeAll(103);
  no133.removeAll(133);
  CurrentRightModule = makeModule(no103);
  const QModelIndex target = panel->model()->indexOf(node(kAll + QStringLiteral("/A/A1")));
  EXPECT_FALSE(panel->model()->canDropMimeData(rows.get(), Qt::MoveAction, -1, -1, target));
  EXPECT_FALSE(panel->model()->dropMimeData(rows.get(), Qt::MoveAction, -1, -1, target));
  // Without 133, canDropMimeData still accepts the drag, but dropMimeData returns false with no
  // box and no change to a's groups.
  CurrentRightModule = makeModule(no133);
  EXPECT_TRUE(panel->model()->canDropMimeData(rows.get(), Qt::MoveAction, -1, -1, target));
  EXPECT_FALSE(panel->model()->dropMimeData(rows.get(), Qt::MoveAction, -1, -1, target));
  EXPECT_TRUE(hook.records().isEmpty());
  EXPECT_EQ(groupsOf(a), QList<int>{4});

  // Other data is never taken.
  CurrentRightModule = adminModule;
  QMimeData text;
  text.setText(a);
  // A valid client id sent as plain text instead of under ClientIdsMimeType is refused even with
  // every right.
  EXPECT_FALSE(panel->model()->canDropMimeData(&text, Qt::MoveAction, -1, -1, target));
}

// Dropping B (id 4) onto A (id 1) sets B's PID to 1 and appends it after A1 and A2. sortOf(3) <
// sortOf(4) shows its sort key follows A2's (id 3).
TEST_P(GroupDropTest, GroupDroppedOnAGroupBecomesItsLastChild) {
  makePanel();
  auto drag = dragOf(kAll + QStringLiteral("/B"));
  {
    MessageBoxHook hook;
    hook.queueAnswer(QMessageBox::No);
    EXPECT_FALSE(dropOn(drag.get(), kAll + QStringLiteral("/A")));
    ASSERT_EQ(hook.records().size(), 1);
    EXPECT_EQ(hook.records()[0].text, QStringLiteral("您确认要移动目录吗？"));
    EXPECT_EQ(hook.records()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(pidOf(4), 0);
  }
  MessageBoxHook hook;
  hook.queueAnswer(QMessageBox::Yes);
  EXPECT_TRUE(dropOn(drag.get(), kAll + QStringLiteral("/A")));
  EXPECT_EQ(pidOf(4), 1);
  EXPECT_EQ(childCaptions(node(kAll)), QStringList{"A"});
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A1", "A2", "B"}));
  EXPECT_LT(sortOf(3), sortOf(4));

  // The tree after a refill shows what was stored.
  ASSERT_TRUE(fill());
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A1", "A2", "B"}));
  EXPECT_EQ(childCaptions(node(kPublic + QStringLiteral("/A"))), (QStringList{"A1", "A2", "B"}));
}

TEST_P(GroupDropTest, GroupDroppedAboveOrBelowANodeBecomesItsSibling) {
  makePanel();
  MessageBoxHook hook;
  // B into the gap before A2: a child of A between A1 and A2.
  hook.queueAnswer(QMessageBox::Yes);
  auto drag = dragOf(kAll + QStringLiteral("/B"));
  EXPECT_TRUE(dropBetween(drag.get(), kAll + QStringLiteral("/A"), 1));
  EXPECT_EQ(pidOf(4), 1);
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A1", "B", "A2"}));
  ASSERT_TRUE(fill());
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A1", "B", "A2"}));

  // A2 into the gap after the last top group: a top group after A.
  hook.queueAnswer(QMessageBox::Yes);
  drag = dragOf(kAll + QStringLiteral("/A/A2"));
  // After the first move kAll has one child, A, so row 1 is the gap after it. A2 (id 3) then gets
  // PID 0.
  EXPECT_TRUE(dropBetween(drag.get(), kAll, 1));
  EXPECT_EQ(pidOf(3), 0);
  ASSERT_TRUE(fill());
  EXPECT_EQ(childCaptions(node(kAll)), (QStringList{"A", "A2"}));
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A1", "B"}));

  // A group moved out of "公共信息" into "所有记录" belongs to its new root.
  hook.queueAnswer(QMessageBox::Yes);
  drag = dragOf(kPublic + QStringLiteral("/A2"));
  // A2 taken from kPublic and dropped onto B (id 4) gets PID 4 and shows up under kAll's B as a
  // group node.
  EXPECT_TRUE(dropOn(drag.get(), kAll + QStringLiteral("/A/B")));
  EXPECT_EQ(pidOf(3), 4);
  ASSERT_NE(node(kAll + QStringLiteral("/A/B/A2")), nullptr);
  EXPECT_EQ(node(kAll + QStringLiteral("/A/B/A2"))->data.Kind, KindGroup);
}

TEST_P(GroupDropTest, GroupMovesThatAreRefused) {
  makePanel();
  const QString before = childCaptions(node(kAll + QStringLiteral("/A"))).join(QLatin1Char(','));
  // Every case must leave A and B at PID 0 and A's child order equal to before. An empty message
  // marks a refusal whose boxes are not checked.
  struct Case {
    const char* dragged;
    const char* target;
    const char* message;  // "" for a silent refusal
  } cases[] = {
      {"所有记录", "所有记录/B", "系统分组不能进行移动操作"},
      {"所属人员/管理员", "所有记录/B", "系统分组不能进行移动操作"},
      {"所有记录/B", "公共信息", "不能移动到系统分组中"},
      {"所有记录/B", "所属人员", "不能移动到系统分组中"},
      {"所有记录/B", "所属人员/管理员", "不能移动到系统分组中"},
      // Below one of its own sub-groups, here or through the other copy.
      {"所有记录/A", "所有记录/A/A1", ""},
      {"公共信息/A", "所有记录/A/A2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dragged + std::string(" -> ") + c.target);
    MessageBoxHook hook;
    // Yes is queued each time, so a refused drop cannot be put down to a No answer.
    hook.queueAnswer(QMessageBox::Yes);
    auto drag = dragOf(QString::fromUtf8(c.dragged));
    EXPECT_FALSE(dropOn(drag.get(), QString::fromUtf8(c.target)));
    if (*c.message) {
      ASSERT_EQ(hook.records().size(), 1);
      EXPECT_EQ(hook.records()[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(hook.records()[0].icon, QMessageBox::Question);
      EXPECT_EQ(hook.records()[0].title, QStringLiteral("提示"));
    }
    EXPECT_EQ(pidOf(1), 0);
    EXPECT_EQ(pidOf(4), 0);
    EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))).join(QLatin1Char(',')), before);
  }
  // Onto itself: nothing at all.
  MessageBoxHook hook;
  auto drag = dragOf(kAll + QStringLiteral("/B"));
  EXPECT_FALSE(dropOn(drag.get(), kAll + QStringLiteral("/B")));
  EXPECT_TRUE(hook.records().isEmpty());
  // Onto "所有记录": a top group.
  hook.queueAnswer(QMessageBox::Yes);
  drag = dragOf(kAll + QStringLiteral("/A/A1"));
  // Unlike the other system nodes, kAll takes a group dropped onto it. A1 (id 2) gets PID 0 and is
  // appended after A and B.
  EXPECT_TRUE(dropOn(drag.get(), kAll));
  EXPECT_EQ(pidOf(2), 0);
  EXPECT_EQ(childCaptions(node(kAll)), (QStringList{"A", "B", "A1"}));
}

VM_INSTANTIATE_ENGINE_TEST(GroupDropTest);

}  // namespace

// Group commands of the group tree: rights, refusals and their messages,
// adding, renaming (with the records' group texts), deleting, moving, view
// levels, deleting all groups and automatic groups, on each engine.
#include "tests/mainwindow/GroupTreeFixture.h"

#include "core/groups/AutoGroups.h"
#include "core/groups/GroupRecords.h"
#include "core/groups/GroupStore.h"
#include "core/groups/GroupWrite.h"
#include "mainwindow/frame/MainWindowIds.h"

#include <QMimeData>
#include <QSet>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace vm;
using vmtest::GroupTreeFixture;

namespace {

// Caption of the root that holds every group; test paths are built by joining captions with '/',
// so "所有记录/A/A1" names A1 under A under this root.
const QString kAll = QStringLiteral("所有记录");
// Caption of the second root, which shows the same groups again; a change made under one root has
// to appear under the other as well.
const QString kPublic = QStringLiteral("公共信息");
// After "delete all", the tree's root holds exactly kAll, kPublic and kOwners, in that order.
const QString kOwners = QStringLiteral("所属人员");

// Each test runs once per database engine. It starts from the standard groups, which the
// assertions below rely on: A is ID 1 and a top group, A1 (ID 2) and A2 (ID 3) sit under A, B (ID
// 4) is a top group, and CLASS holds four rows.
class GroupCommandsTest : public GroupTreeFixture {
 protected:
  // The base SetUp runs first because the groups are written into its database. Each test then
  // builds the panel with makePanel, after any records of its own are added, so the tree is filled
  // from the final tables.
  void SetUp() override {
    GroupTreeFixture::SetUp();
    addStandardGroups();
  }
  // Puts every CLASS row into one string as "ID:PID:Caption:ClassSort:RangeRefer", with rows
  // joined by spaces. A row with ID 2, PID 1, Caption A1, ClassSort 1 and RangeRefer 20 would read
  // "2:1:A1:1:20". Two equal snapshots mean no row was added, removed or changed in these columns.
  QString classSnapshot() {
    QStringList rows;
    Query q(db());
    // ORDER BY ID makes the string independent of the order an engine returns rows in, so the
    // before and after snapshots can be compared as plain text.
    q.open(QStringLiteral("SELECT ID,PID,Caption,ClassSort,RangeRefer FROM CLASS ORDER BY ID"));
    while (q.next())
      rows << QStringLiteral("%1:%2:%3:%4:%5")
                  .arg(q.integer(QStringLiteral("ID")))
                  .arg(q.integer(QStringLiteral("PID")))
                  .arg(q.text(QStringLiteral("Caption")))
                  .arg(q.integer(QStringLiteral("ClassSort")))
                  .arg(q.integer(QStringLiteral("RangeRefer")));
    return rows.join(QLatin1Char(' '));
  }
  // Input boxes answer with `text` (or cancel when null) and are recorded.
  void answerInput(const QString* text) {
    panel->InputQuery = [this, text](const QString& title, const QString& prompt, QString& value) {
      inputs << (title + QLatin1Char('|') + prompt + QLatin1Char('|') + value);
      // Returning false models Cancel and leaves the offered value untouched.
      if (!text) return false;
      value = *text;
      return true;
    };
  }
  QStringList inputs;
};

// ---- refusals ------------------------------------------------------------

struct RefusalCase {
  // Shown by SCOPED_TRACE so that a failure names its row.
  const char* name;
  // Member pointers to the no-argument commands convert to this std::function through std::invoke;
  // commands that take arguments are wrapped in a lambda.
  std::function<void(GroupTreePanel&)> command;
  int missingRight;    // a rights group without this category (0: the administrator's)
  bool administrator;  // CurrentUserIsSystem
  const char* focus;   // path of the focused node, "" for none
  // Expected text of the box; the title is "" where the refusal box carries no title.
  const char* text;
  const char* title;
  QMessageBox::Icon icon;
  bool timesOut;  // SetPromptTimeout armed with PromptSeconds
};

// Rights refusal text, shared by every "WithoutRight" row.
const char* const kNoRight = "您无权进行此操作。";
// Text for commands that need a focused node when none is focused.
const char* const kNoNode = "当前没有选中任何分组!";
// Text for commands that only an administrator may run; those rows set administrator to false.
const char* const kAdminOnly = "只有管理员可以进行此操作。";

// Icon, title and timeout depend on the command and not only on the kind of refusal. For example,
// the administrator-only refusal times out for the view level and delete-all commands but not for
// automatic groups, and the sub-group refusal on A carries no title and no timeout.
const RefusalCase kRefusals[] = {
    {"AddWithoutRight", &GroupTreePanel::actStAddExecute, 132, true, "所有记录/A/A1", kNoRight, "",
     QMessageBox::Information, false},
    {"AddNoNode", &GroupTreePanel::actStAddExecute, 0, true, "", kNoNode, "提示", QMessageBox::Warning, true},
    {"AddOnAllRecords", &GroupTreePanel::actStAddExecute, 0, true, "所有记录", "系统分组不能添加子分组", "提示",
     QMessageBox::Warning, true},
    {"AddSubOnPublic", &GroupTreePanel::actStAddSubExecute, 0, true, "公共信息", "系统分组不能添加子分组", "提示",
     QMessageBox::Warning, true},
    {"AddSubOnOwner", &GroupTreePanel::actStAddSubExecute, 0, true, "所属人员/管理员", "系统分组不能添加子分组", "提示",
     QMessageBox::Warning, true},
    {"AddSubWithoutRight", &GroupTreePanel::actStAddSubExecute, 132, true, "所有记录", kNoRight, "",
     QMessageBox::Information, false},
    {"EditWithoutRight", &GroupTreePanel::actStEditExecute, 133, true, "所有记录/A", kNoRight, "",
     QMessageBox::Information, false},
    {"EditRoot", &GroupTreePanel::actStEditExecute, 0, true, "所属人员", "系统分组不能进行编辑操作", "提示",
     QMessageBox::Warning, true},
    {"DeleteWithoutRight", &GroupTreePanel::actStDelExecute, 134, true, "所有记录/A/A1", kNoRight, "",
     QMessageBox::Information, false},
    {"DeleteWithSubGroups", &GroupTreePanel::actStDelExecute, 0, true, "所有记录/A",
     "当前分组下有子分组,请先删除子分组再进行删除操作.", "", QMessageBox::Warning, false},
    {"DeleteUnderPublic", &GroupTreePanel::actStDelExecute, 0, true, "公共信息/A/A1", "系统分组不能进行删除操作!",
     "提示", QMessageBox::Warning, true},
    {"DeleteOwner", &GroupTreePanel::actStDelExecute, 0, true, "所属人员/管理员", "系统分组不能进行删除操作!", "提示",
     QMessageBox::Warning, true},
    {"UpWithoutRight", &GroupTreePanel::actStUpExecute, 133, true, "所有记录/A/A2", kNoRight, "",
     QMessageBox::Information, false},
    {"UpOnRoot", &GroupTreePanel::actStUpExecute, 0, true, "公共信息", "系统分组不能进行移动操作", "提示",
     QMessageBox::Warning, true},
    {"DownNoNode", &GroupTreePanel::actStDownExecute, 0, true, "", kNoNode, "提示", QMessageBox::Warning, true},
    {"RangeNotAdministrator", &GroupTreePanel::actStRangeExecute, 0, false, "所有记录/A", kAdminOnly, "",
     QMessageBox::Information, true},
    {"RangeOnRoot", &GroupTreePanel::actStRangeExecute, 0, true, "所有记录", "系统分组不能进行编辑操作", "提示",
     QMessageBox::Warning, true},
    {"RangeNoNode", &GroupTreePanel::actStRangeExecute, 0, true, "", kNoNode, "提示", QMessageBox::Warning, true},
    {"DeleteAllNotAdministrator", &GroupTreePanel::NDelAllsortClick, 0, false, "", kAdminOnly, "",
     QMessageBox::Information, true},
    {"AutoGroupsNotAdministrator", [](GroupTreePanel& p) { p.NAutoAddsortClick(false); }, 0, false, "", kAdminOnly, "",
     QMessageBox::Information, false},
};

// Every row runs against one panel, and the snapshots are taken once, before the loop. A row that
// changed anything would therefore also fail every later row, not only its own.
TEST_P(GroupCommandsTest, RefusalsShowTheirMessageAndChangeNothing) {
  makePanel();
  const QString before = classSnapshot();
  // Only the captions of the top groups under kAll are compared here; deeper changes are caught by
  // the CLASS snapshot.
  const QString treeBefore = childCaptions(node(kAll)).join(QLatin1Char(','));
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    QList<int> granted;
    // The granted list holds every category except missingRight. When missingRight is 0 the
    // administrator's module is used instead of a filtered list.
    for (const RightCategoryDef& def : RightCategories)
      if (def.id != c.missingRight) granted << def.id;
    CurrentRightModule = c.missingRight ? makeModule(granted) : adminModule;
    // Set on every row, because rows that refuse non-administrators turn this off and later rows
    // need it back on.
    CurrentUserIsSystem = c.administrator;
    // An empty focus path means no focused node, which is the setting that the "NoNode" rows need.
    if (*c.focus) {
      focus(QString::fromUtf8(c.focus));
    } else {
      panel->focusNode(nullptr);
    }
    const QString fine = QStringLiteral("不应询问");
    answerInput(&fine);

    // A new hook for each row, so records() holds only this command's boxes.
    MessageBoxHook hook;
    c.command(*panel);
    ASSERT_EQ(hook.records().size(), 1);
    const MessageBoxRecord& box = hook.records().first();
    EXPECT_EQ(box.text, QString::fromUtf8(c.text));
    EXPECT_EQ(box.title, QString::fromUtf8(c.title));
    EXPECT_EQ(box.icon, c.icon);
    // A prompt that times out is expected to carry 10 seconds; one that does not carries 0.
    EXPECT_EQ(box.timeoutSeconds, c.timesOut ? 10 : 0);
    EXPECT_TRUE(inputs.isEmpty());
    EXPECT_EQ(classSnapshot(), before);
    EXPECT_EQ(childCaptions(node(kAll)).join(QLatin1Char(',')), treeBefore);
  }
}

// ---- add -----------------------------------------------------------------

TEST_P(GroupCommandsTest, AddBesideAGroupAndBelowAllRecords) {
  // Add places the new group beside the focused one; Add sub-group on the kAll root makes a top
  // group.
  makePanel();
  const QString caption = QStringLiteral("新客户");

  focus(kAll + QStringLiteral("/A/A1"));
  answerInput(&caption);
  panel->actStAddExecute();
  // The prompt offers the default caption "新分组".
  ASSERT_EQ(inputs, QStringList{QStringLiteral("添加新分组输入窗口|请输入新的分组名称|新分组")});
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A1", caption, "A2"}));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE PID = 1 AND Caption = '新客户'")), 1);

  // "添加子分组" on "所有记录" makes a top group.
  inputs.clear();
  const QString top = QStringLiteral("顶层");
  answerInput(&top);
  // A sub-group of the kAll root gets PID 0 and is shown last among the top groups.
  focus(kAll);
  panel->actStAddSubExecute();
  EXPECT_EQ(inputs, QStringList{QStringLiteral("添加新分组输入窗口|请输入新的子分组名称|新分组")});
  EXPECT_EQ(childCaptions(node(kAll)).last(), top);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE PID = 0 AND Caption = '顶层'")), 1);

  // A sub-group of a group shown under "公共信息" belongs to that root too.
  const QString sub = QStringLiteral("子");
  // B appears under both roots; the group is added through its kPublic copy.
  answerInput(&sub);
  focus(kPublic + QStringLiteral("/B"));
  panel->actStAddSubExecute();
  ASSERT_NE(node(kPublic + QStringLiteral("/B/子")), nullptr);
  EXPECT_EQ(node(kPublic + QStringLiteral("/B/子"))->data.Kind, KindPublic);
  // Shown at once below the focused node, and in the other copy of B too.
  EXPECT_TRUE(panel->VSTreeSort->isExpanded(panel->model()->indexOf(node(kPublic + QStringLiteral("/B")))));
  ASSERT_NE(node(kAll + QStringLiteral("/B/子")), nullptr);
  EXPECT_EQ(node(kAll + QStringLiteral("/B/子"))->data.Kind, KindGroup);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE PID = 4 AND Caption = '子'")), 1);

  // Cancel and an empty text add nothing.
  const QString before = classSnapshot();
  answerInput(nullptr);
  panel->actStAddExecute();
  const QString empty;
  answerInput(&empty);
  panel->actStAddSubExecute();
  EXPECT_EQ(classSnapshot(), before);
}

// ---- rename --------------------------------------------------------------

TEST(GroupTreeModelText, CaptionsHoldingArgMarkersStayAsTyped) {
  // The caption holds a quote and "%1" and "%2" markers; the text is expected back unchanged, so
  // these markers must not be filled in as arguments.
  CatalogRow d;
  d.Caption = QStringLiteral("测试组'A3%1(%2)");
  EXPECT_EQ(GroupTreeModel::NodeText(d), d.Caption);
  // A non-zero record count adds a "(7)" suffix after the caption. With the count left at its
  // default, the first assertion shows no suffix at all.
  d.RCount = 7;
  EXPECT_EQ(GroupTreeModel::NodeText(d), QStringLiteral("测试组'A3%1(%2)(7)"));
}

// Only whole '/'-separated segments that match the old name case-sensitively are replaced. "A/A"
// becomes "C/C" because every matching segment is replaced, "AB" and "a" stay as they are, and an
// empty text becomes just the new name.
TEST(RenameInClassView, ReplacesWholeNamesOnly) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"A", "C"},       {"A/B", "C/B"}, {"B/A", "B/C"}, {"A/A", "C/C"},     {"AB", "AB"},
      {"B/AB", "B/AB"}, {"", "C"},      {"a", "a"},     {"X/A/Y", "X/C/Y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenameInClassView(QString::fromUtf8(c.text), QStringLiteral("A"), QStringLiteral("C")),
              QString::fromUtf8(c.expected))
        << c.text;
}

// Four records are linked to A1 (ID 2). The outsider carries the text "A1" but is not linked, so
// texts are rewritten only for members of the renamed group.
TEST_P(GroupCommandsTest, RenameChangesTheGroupBothNodesAndTheMembersTexts) {
  const QString plain = addClient(QStringLiteral("甲"), QStringLiteral("A1"));
  const QString several = addClient(QStringLiteral("乙"), QStringLiteral("X/A1"));
  const QString substring = addClient(QStringLiteral("丙"), QStringLiteral("A1B"));
  const QString empty = addClient(QStringLiteral("丁"), QString());
  const QString outsider = addClient(QStringLiteral("戊"), QStringLiteral("A1"));
  for (const QString& id : {plain, several, substring, empty}) link(2, id);
  makePanel();
  QStringList status;
  // Status texts and progress pairs are collected from the panel's signals so their order can be
  // checked.
  QObject::connect(panel.get(), &GroupTreePanel::statusText, [&](const QString& t) { status << t; });
  QList<QPair<int, int>> progress;
  QObject::connect(panel.get(), &GroupTreePanel::progressChanged, [&](int d, int t) { progress << qMakePair(d, t); });

  // Renaming A1 to C must change the CLASS row, both tree copies, and the texts of the members.
  focus(kAll + QStringLiteral("/A/A1"));
  const QString renamed = QStringLiteral("C");
  answerInput(&renamed);
  MessageBoxHook hook;
  panel->actStEditExecute();
  EXPECT_TRUE(hook.records().isEmpty());
  EXPECT_EQ(inputs, QStringList{QStringLiteral("编辑分组|请输入新的分组名称|A1")});
  EXPECT_EQ(scalar("SELECT Caption FROM CLASS WHERE ID = 2").toString(), renamed);
  ASSERT_NE(node(kAll + QStringLiteral("/A/C")), nullptr);
  EXPECT_NE(node(kPublic + QStringLiteral("/A/C")), nullptr);
  EXPECT_EQ(classView(plain), QStringLiteral("C"));
  EXPECT_EQ(classView(several), QStringLiteral("X/C"));
  EXPECT_EQ(classView(substring), QStringLiteral("A1B"));
  // A member whose text was empty receives the new caption as its whole text, just as
  // RenameInClassView does with "".
  EXPECT_EQ(classView(empty), QStringLiteral("C"));
  EXPECT_EQ(classView(outsider), QStringLiteral("A1"));
  EXPECT_EQ(status,
            (QStringList{QStringLiteral("正在更新记录中的分组显示信息,请稍候......"), QStringLiteral(" 操作完成!")}));
  ASSERT_FALSE(progress.isEmpty());
  // The pair (4, 4) shows that all four linked records were counted as done; the last pair (0, 0)
  // clears the bar.
  EXPECT_TRUE(progress.contains(qMakePair(4, 4)));
  EXPECT_EQ(progress.last(), qMakePair(0, 0));

  // Unchanged text and cancel end the command.
  status.clear();
  // "C" is now the current caption, so answering "C" counts as unchanged. Neither this answer nor
  // a cancel may post any status text or change the row.
  answerInput(&renamed);
  panel->actStEditExecute();
  answerInput(nullptr);
  panel->actStEditExecute();
  EXPECT_TRUE(status.isEmpty());
  EXPECT_EQ(scalar("SELECT Caption FROM CLASS WHERE ID = 2").toString(), renamed);
}

// ---- delete --------------------------------------------------------------

TEST_P(GroupCommandsTest, DeleteAsksAndRemovesTheGroupAndItsCopy) {
  // The first answer, No, keeps row 3; the second, Yes, removes it and its node under both roots.
  // A2 has no sub-groups, so the command does not refuse.
  makePanel();
  focus(kAll + QStringLiteral("/A/A2"));
  {
    MessageBoxHook hook;
    hook.queueAnswer(QMessageBox::No);
    panel->actStDelExecute();
    ASSERT_EQ(hook.records().size(), 1);
    // The question names the caption of the group to be deleted.
    EXPECT_EQ(hook.records()[0].text, QStringLiteral("你确认要删除 A2"));
    EXPECT_EQ(hook.records()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(hook.records()[0].icon, QMessageBox::Question);
    EXPECT_EQ(hook.records()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE ID = 3")), 1);
  }
  MessageBoxHook hook;
  hook.queueAnswer(QMessageBox::Yes);
  panel->actStDelExecute();
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE ID = 3")), 0);
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), QStringList{"A1"});
  EXPECT_EQ(childCaptions(node(kPublic + QStringLiteral("/A"))), QStringList{"A1"});
}

// ---- move ----------------------------------------------------------------

TEST_P(GroupCommandsTest, MoveUpAndDownSwapSiblingsByCommandAndCtrlArrow) {
  // ClassSort decides the sibling order, so a move is checked both in the tree and in the stored
  // sort values.
  makePanel();
  // Reads the stored ClassSort of a group ID.
  auto sortOf = [this](int id) {
    return scalar(QStringLiteral("SELECT ClassSort FROM CLASS WHERE ID = %1").arg(id)).toInt();
  };
  focus(kAll + QStringLiteral("/A/A2"));
  MessageBoxHook hook;
  // A2 trades places with A1, and its ClassSort becomes the lower of the two.
  panel->actStUpExecute();
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A2", "A1"}));
  EXPECT_LT(sortOf(3), sortOf(2));
  // Already first: nothing changes, nothing is said.
  panel->actStUpExecute();
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A2", "A1"}));

  // Key events go to the widget that has focus, so the tree view takes focus before the Ctrl+Down
  // is sent.
  panel->VSTreeSort->setFocus();
  QTest::keyClick(panel->VSTreeSort, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(childCaptions(node(kAll + QStringLiteral("/A"))), (QStringList{"A1", "A2"}));
  EXPECT_GT(sortOf(3), sortOf(2));
  // The moved node keeps the focus after the move.
  EXPECT_EQ(panel->focusedNode(), node(kAll + QStringLiteral("/A/A2")));

  // Plain arrows move the focus only, also on a root, without a message.
  focus(kAll);
  // Down from the kAll root and Up again return to kAll, so plain arrows only move the focus.
  QTest::keyClick(panel->VSTreeSort, Qt::Key_Down);
  QTest::keyClick(panel->VSTreeSort, Qt::Key_Up);
  EXPECT_EQ(panel->focusedNode(), node(kAll));
  EXPECT_TRUE(hook.records().isEmpty());
  // The top groups under kAll are still A then B, so the plain arrows moved nothing.
  EXPECT_EQ(childCaptions(node(kAll)), (QStringList{"A", "B"}));

  // Ctrl+Up on a root gives the system-node warning.
  QTest::keyClick(panel->VSTreeSort, Qt::Key_Up, Qt::ControlModifier);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, QStringLiteral("系统分组不能进行移动操作"));
}

// ---- view level ----------------------------------------------------------

TEST_P(GroupCommandsTest, ViewLevelOfAGroupAndOptionallyOfItsRecords) {
  // The member is linked to A1 (ID 2) and the other record to B (ID 4). A1's view level is set to
  // 20 so that the value the dialog is offered can be checked.
  const QString member = addClient(QStringLiteral("甲"), QStringLiteral("A1"));
  const QString other = addClient(QStringLiteral("乙"), QStringLiteral("B"));
  link(2, member);
  link(4, other);
  db().execute(QStringLiteral("UPDATE CLASS SET RangeRefer = 20 WHERE ID = 2"));
  makePanel();
  int asked = -1;
  // Stands in for the level dialog: it records the level it is offered and answers 30.
  panel->AskRangeLevel = [&](int current, int& level) {
    asked = current;
    level = 30;
    return true;
  };
  // Reads a record's RangeEdit, the view level that the optional second step writes.
  auto rangeOf = [this](const QString& id) {
    return scalar(QStringLiteral("SELECT RangeEdit FROM CLIENTINFO WHERE ClientID = '%1'").arg(id)).toInt();
  };

  focus(kAll + QStringLiteral("/A/A1"));
  {
    // Answering No to the question still stores 30 on the group but leaves the member's RangeEdit
    // at 0.
    MessageBoxHook hook;
    hook.queueAnswer(QMessageBox::No);
    panel->actStRangeExecute();
    ASSERT_EQ(hook.records().size(), 1);
    EXPECT_EQ(hook.records()[0].text, QStringLiteral("是否同时修改本分组内所有记录的查阅权限?(不包含子分组)"));
  }
  EXPECT_EQ(asked, 20);
  EXPECT_EQ(scalar("SELECT RangeRefer FROM CLASS WHERE ID = 2").toInt(), 30);
  EXPECT_EQ(rangeOf(member), 0);

  MessageBoxHook hook;
  hook.queueAnswer(QMessageBox::Yes);
  // With Yes, only records linked directly to A1 receive 30; the record in B keeps 0.
  panel->actStRangeExecute();
  EXPECT_EQ(rangeOf(member), 30);
  EXPECT_EQ(rangeOf(other), 0);

  // A cancelled dialog changes nothing.
  panel->AskRangeLevel = [](int, int& level) {
    level = 90;
    return false;
  };
  panel->actStRangeExecute();
  EXPECT_EQ(scalar("SELECT RangeRefer FROM CLASS WHERE ID = 2").toInt(), 30);
}

// ---- delete all ----------------------------------------------------------

TEST_P(GroupCommandsTest, DeleteAllGroupsKeepsTheRecordsTexts) {
  // The member's text "A1" has to survive the deletion of every group and link.
  const QString member = addClient(QStringLiteral("甲"), QStringLiteral("A1"));
  link(2, member);
  makePanel();
  {
    // No must keep all four CLASS rows; the question's title here is "系统提示", not the "提示" of the
    // other questions.
    MessageBoxHook hook;
    hook.queueAnswer(QMessageBox::No);
    panel->NDelAllsortClick();
    ASSERT_EQ(hook.records().size(), 1);
    EXPECT_EQ(hook.records()[0].text, QStringLiteral("当前操作将会删除所有记录的分组信息,对记录不影响。\n"
                                                     "你真的要删除全部分组名吗? 此操作不可还原。"));
    EXPECT_EQ(hook.records()[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS")), 4);
  }
  MessageBoxHook hook;
  hook.queueAnswer(QMessageBox::Yes);
  // The spy is created before the click so that a treeFilled emitted during the call is not lost.
  // The tree is refilled after the tables are emptied, and the test waits up to 20 seconds for it.
  QSignalSpy filled(panel.get(), &GroupTreePanel::treeFilled);
  panel->NDelAllsortClick();
  ASSERT_TRUE(filled.wait(20000));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS")), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 0);
  EXPECT_EQ(classView(member), QStringLiteral("A1"));
  // The three roots remain, and kAll has no children.
  EXPECT_EQ(childCaptions(panel->tree().root()), (QStringList{kAll, kPublic, kOwners}));
  EXPECT_FALSE(node(kAll)->hasChildren());
}

// ---- automatic groups ----------------------------------------------------

TEST_P(GroupCommandsTest, AutomaticGroupsFromTheRecordsTexts) {
  // The standard groups are removed first, so all groups come from the records' texts.
  db().execute(QStringLiteral("DELETE FROM CLASS"));
  // Only the first segment of a text makes a group: "甲组/乙组" yields 甲组 but no 乙组, as the count of
  // two top-level rows shows.
  const QString first = addClient(QStringLiteral("甲"), QStringLiteral("甲组/乙组"));
  const QString second = addClient(QStringLiteral("乙"), QStringLiteral("甲组"));
  // A record without text is filed in "未分组记录", which is created for it.
  const QString third = addClient(QStringLiteral("丙"), QString());
  makePanel();
  QStringList status;
  QObject::connect(panel.get(), &GroupTreePanel::statusText, [&](const QString& t) { status << t; });

  QSignalSpy filled(panel.get(), &GroupTreePanel::treeFilled);
  MessageBoxHook hook;
  panel->NAutoAddsortClick(false);
  ASSERT_TRUE(filled.wait(20000));
  EXPECT_TRUE(hook.records().isEmpty());
  EXPECT_EQ(status,
            (QStringList{QStringLiteral(" 正在自动添加分组，请稍候..."), QStringLiteral("共添加了 2 个分组名。")}));
  const int groupA = FindGroupByCaption(db(), QStringLiteral("甲组"));
  const int ungrouped = FindGroupByCaption(db(), QStringLiteral("未分组记录"));
  ASSERT_GT(groupA, 0);
  ASSERT_GT(ungrouped, 0);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS")), 2);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE PID = 0")), 2);
  EXPECT_EQ(groupsOf(first), QList<int>{groupA});
  EXPECT_EQ(groupsOf(second), QList<int>{groupA});
  EXPECT_EQ(groupsOf(third), QList<int>{ungrouped});
  EXPECT_EQ(childCaptions(node(kAll)), (QStringList{"甲组", "未分组记录"}));

  // Again: nothing new; a record already in some group is left there, and
  // a record without text leaves its other groups for "未分组记录".
  const QString placed = addClient(QStringLiteral("丁"), QStringLiteral("甲组"));
  link(ungrouped, placed);
  link(groupA, third);
  status.clear();
  panel->NAutoAddsortClick(false);
  ASSERT_TRUE(filled.wait(20000));
  // The second run creates no group, and the count in the status reads 0.
  EXPECT_EQ(status.last(), QStringLiteral("共添加了 0 个分组名。"));
  EXPECT_EQ(groupsOf(placed), QList<int>{ungrouped});
  EXPECT_EQ(groupsOf(third), QList<int>{ungrouped});
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS")), 2);
}

// Automatic groups on many records: the status pane's bar follows the
// writing and the window's events (painting, timers) go on meanwhile.
TEST_P(GroupCommandsTest, AutomaticGroupsOnManyRecordsShowProgressAndKeepTheWindowAlive) {
  // 2,500 records spread over seven texts, added in one transaction so that the setup writes them
  // in a single commit.
  db().execute(QStringLiteral("DELETE FROM CLASS"));
  db().beginTransaction();
  for (int i = 0; i < 2500; ++i) addClient(QStringLiteral("客户%1").arg(i), QStringLiteral("组%1").arg(i % 7));
  db().commit();
  makePanel();
  // Counts progress signals that come after the timer has fired. The zero-length timer runs only
  // when the event loop gets control, so a count above 1 shows that events were handled while the
  // command was writing.
  bool timerRan = false;
  int callsAfterTheTimer = 0;
  QList<QPair<int, int>> progress;
  QObject::connect(panel.get(), &GroupTreePanel::progressChanged, [&](int d, int t) {
    progress << qMakePair(d, t);
    if (timerRan) ++callsAfterTheTimer;
  });
  // The timer is armed before the command starts and fires at the first pass through the event
  // loop.
  QTimer::singleShot(0, [&] { timerRan = true; });  // waits in the loop as a repaint would
  QSignalSpy filled(panel.get(), &GroupTreePanel::treeFilled);
  MessageBoxHook hook;
  panel->NAutoAddsortClick(false);
  ASSERT_TRUE(filled.wait(20000));
  EXPECT_TRUE(hook.records().isEmpty());
  EXPECT_GT(callsAfterTheTimer, 1) << "no event ran while the command did";
  ASSERT_GE(progress.size(), 3);
  EXPECT_EQ(progress.last(), qMakePair(0, 0));  // the bar goes at the end
  // The pair just before the closing (0, 0) must report 2500 of 2500 written, one for each record.
  const QPair<int, int> written = progress[progress.size() - 2];
  EXPECT_EQ(written.first, written.second);
  EXPECT_EQ(written.second, 2500);
  // One link per record: each of the 2,500 records joins the group named by its text.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 2500);
}

// AutoAddGroups reads only the keys in the list; the third addClient argument sets the mark
// column, and the unmarked record's group "别组" is never created.
TEST_P(GroupCommandsTest, AutomaticGroupsOnlyOnTheMarkedRecords) {
  const QString marked = addClient(QStringLiteral("甲"), QStringLiteral("新组/X"), 0);
  // The shared mark column of stored databases plays no part.
  const QString unmarked = addClient(QStringLiteral("乙"), QStringLiteral("别组"), 1);
  const QStringList keys{marked};
  EXPECT_EQ(AutoAddGroups(db(), &keys), 1);
  const int created = FindGroupByCaption(db(), QStringLiteral("新组"));
  // The new ID is past the four standard groups, and its ClassSort reads 5.
  ASSERT_GT(created, 4);
  EXPECT_EQ(count(QStringLiteral("SELECT ClassSort FROM CLASS WHERE ID = %1").arg(created)), 5);
  EXPECT_EQ(groupsOf(marked), QList<int>{created});
  EXPECT_TRUE(groupsOf(unmarked).isEmpty());
  EXPECT_EQ(FindGroupByCaption(db(), QStringLiteral("别组")), 0);
}

// Records and links are read a part at a time (2,000 rows a part on a
// cursor): at a part's edge or just past it no row is lost or read twice.
TEST_P(GroupCommandsTest, AutomaticGroupsReadEveryRecordAndLinkAtThePartEdges) {
  // Three sizes put a part's edge on the records or the links. 2,000 records fill one part
  // exactly. 4,001 records with 2,000 linked put the link count on an edge and one record past two
  // parts. 2,001 records, all linked, make no group at all.
  struct Case {
    int records;
    int linked;  // the first ones, already in group A
  };
  // Each case clears the records, the links and every non-standard group, so it starts again from
  // the four standard groups.
  for (const Case c : {Case{2000, 1}, Case{4001, 2000}, Case{2001, 2001}}) {
    SCOPED_TRACE(c.records);
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    db().execute(QStringLiteral("DELETE FROM CLASS WHERE ID > 4"));
    QSet<int> newGroups;
    db().beginTransaction();
    for (int i = 0; i < c.records; ++i) {
      // A linked record names its own group, so it stays there alone.
      const bool linked = i < c.linked;
      const QString id = addClient(QStringLiteral("客户%1").arg(i),
                                   linked ? QStringLiteral("A") : QStringLiteral("组%1/下级").arg(i % 3));
      // Linked records use group 1 (A), whose caption their text "A" names. The others name 组0, 组1
      // or 组2, chosen by i % 3.
      if (linked)
        link(1, id);
      else
        newGroups.insert(i % 3);
    }
    db().commit();

    // The result is the number of groups created; with every record linked it must be 0.
    EXPECT_EQ(AutoAddGroups(db(), nullptr), newGroups.size());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS")), 4 + newGroups.size());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), c.records);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = 1")), c.linked);
    // Counting distinct CIDs equal to the record count shows that no record was skipped or linked
    // twice.
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT CID) FROM CLASSRECORD")), c.records);
    for (int g : newGroups) {
      const int id = FindGroupByCaption(db(), QStringLiteral("组%1").arg(g));
      ASSERT_GT(id, 4);
      int expected = 0;
      // For example, with 4,001 records and 2,000 linked, indices 2000 to 4000 are filed: 2,001
      // records, 667 in each of 组0, 组1 and 组2.
      for (int i = c.linked; i < c.records; ++i) expected += i % 3 == g;
      EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = %1").arg(id)), expected);
    }
  }
}

// New groups are numbered past every id in use, a link to a deleted group
// included, one after another.
TEST_P(GroupCommandsTest, AutomaticGroupsNumberNewGroupsPastEveryIdInUse) {
  // Three new groups come from the texts and the ungrouped record. The largest ID in use is the
  // link to the deleted group 40, so the new IDs are 41, 42 and 43.
  const QString first = addClient(QStringLiteral("甲"), QStringLiteral("新组一"));
  const QString second = addClient(QStringLiteral("乙"), QStringLiteral("新组二/下级"));
  const QString third = addClient(QStringLiteral("丙"), QString());
  link(40, addClient(QStringLiteral("丁"), QStringLiteral("B")));  // group 40 is gone
  EXPECT_EQ(AutoAddGroups(db(), nullptr), 3);
  const QList<int> made{FindGroupByCaption(db(), QStringLiteral("新组一")),
                        FindGroupByCaption(db(), QStringLiteral("新组二")),
                        FindGroupByCaption(db(), QStringLiteral("未分组记录"))};
  // Sorted because the test does not fix which of the three names receives which ID.
  QList<int> sorted = made;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (QList<int>{41, 42, 43}));
  EXPECT_EQ(groupsOf(first), QList<int>{made[0]});
  EXPECT_EQ(groupsOf(second), QList<int>{made[1]});
  EXPECT_EQ(groupsOf(third), QList<int>{made[2]});
  // Each new group's ClassSort equals its ID.
  for (int id : made)
    EXPECT_EQ(count(QStringLiteral("SELECT ClassSort FROM CLASS WHERE ID = %1").arg(id)), id);
}

// The lookups of a run are made for all its names at once: which names are
// one group is still the engine's comparison (without regard to case), a
// group made earlier in the run is found like any other, and only the
// record whose name made a group joins it while in other groups.
TEST_P(GroupCommandsTest, AutomaticGroupsDecideEachRecordAsOneLookupAtATimeWould) {
  addGroup(5, 0, QStringLiteral("Xyz"));
  addGroup(6, 0, QStringLiteral("XYZ"));  // the same caption: the first one is taken
  // Inserts a record under an exact key so the case of the key can be chosen; the record starts
  // with IsSelect and RangeEdit at 0.
  const auto addKeyed = [&](const QString& key, const QString& classView) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,ClassView,IsSelect,RangeEdit) "
                                "VALUES(?,?,?,?,0,0)"),
                 {key, key, adminId, classView});
    return key;
  };
  struct Record {
    const char* what;
    QString key;
    QList<int> groupsBefore;
    QStringList groupsAfter;  // captions
  };
  // Each entry lists the groups linked before the run and the captions expected afterwards.
  QList<Record> records{
      {"names a new group while in another: joins it",
       addClient(QStringLiteral("甲"), QStringLiteral("新组Q/子")),
       {4},
       {"B", "新组Q"}},
      {"makes a group in its own spelling", addClient(QStringLiteral("乙"), QStringLiteral("Abc")), {1}, {"A", "Abc"}},
      {"names, in the same spelling, a group made earlier in the run: stays",
       addClient(QStringLiteral("乙二"), QStringLiteral("Abc/y")),
       {4},
       {"B"}},
      {"names, in another case, a group made earlier in the run: stays",
       addClient(QStringLiteral("丙"), QStringLiteral("aBC/x")),
       {4},
       {"B"}},
      {"in no group, names a group made earlier in another case",
       addClient(QStringLiteral("丁"), QStringLiteral("ABC")),
       {},
       {"Abc"}},
      {"in no group, names a stored caption in another case",
       addClient(QStringLiteral("戊"), QStringLiteral("xyz")),
       {},
       {"Xyz"}},
      {"names a stored caption while in a group: stays",
       addClient(QStringLiteral("己"), QStringLiteral("XYZ")),
       {2},
       {"A1"}},
      {"no text: leaves its groups", addClient(QStringLiteral("庚"), QString()), {1, 5}, {"未分组记录"}},
      {"no text, in no group", addClient(QStringLiteral("辛"), QString()), {}, {"未分组记录"}},
      {"linked under its key in another case: stays",
       addKeyed(QStringLiteral("KeyCase-A"), QStringLiteral("b")),
       {3},
       {"A2"}},
      {"no text, linked under its key in another case: leaves",
       addKeyed(QStringLiteral("KeyCase-B"), QString()),
       {1},
       {"未分组记录"}},
      {"in no group, names a new group in another case than the one that made it",
       addKeyed(QStringLiteral("KeyCase-C"), QStringLiteral("新组q")),
       {},
       {"新组Q"}},
  };
  // The links of the "KeyCase" records are stored under their keys in
  // another case.
  for (const Record& r : records)
    for (int group : r.groupsBefore) link(group, r.key.startsWith(QLatin1String("KeyCase")) ? r.key.toLower() : r.key);

  EXPECT_EQ(AutoAddGroups(db(), nullptr), 3);  // 新组Q, Abc, 未分组记录
  // 9 rows: the four standard groups, 5 and 6, and the three made in this run.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS")), 9);
  // Looking up "ABC" finds the row stored as "Abc", the spelling of the record that made the
  // group.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Caption FROM CLASS WHERE ID = ?"),
                        {FindGroupByCaption(db(), QStringLiteral("ABC"))})
                .toString(),
            QStringLiteral("Abc"));
  EXPECT_EQ(FindGroupByCaption(db(), QStringLiteral("xyz")), 5);
  // Both caption lists are sorted, because the order in which groupsOf returns groups is not part
  // of what is checked.
  for (const Record& r : records) {
    SCOPED_TRACE(r.what);
    QStringList captions;
    for (int group : groupsOf(r.key))
      captions << QueryScalar(db(), QStringLiteral("SELECT Caption FROM CLASS WHERE ID = ?"), {group}).toString();
    std::sort(captions.begin(), captions.end());
    QStringList expected = r.groupsAfter;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(captions, expected);
  }
}

// The import files its new records through the same lookups; a key given
// in another case than the stored one still links the stored record.
TEST_P(GroupCommandsTest, FilingUngroupedRecordsFindsGroupsAndKeysAsTheEngineCompares) {
  // Keys given in lower case link the records stored under their own spelling. "新组/子" and "新组"
  // name one new group, which receives ID 6, just past group 5.
  addGroup(5, 0, QStringLiteral("Xyz"));
  const QString first = addClient(QStringLiteral("甲"), QString());
  const QString second = addClient(QStringLiteral("乙"), QString());
  const QString third = addClient(QStringLiteral("丙"), QString());
  int created = -1;
  // FileUngroupedRecords runs inside WriteGroups and returns the number of groups it created, 1
  // here.
  WriteGroups(db(), [&](GroupWrite& w) {
    created = FileUngroupedRecords(w, {{first.toLower(), QStringLiteral("新组/子")},
                                       {second, QStringLiteral("新组")},
                                       {third.toLower(), QStringLiteral("XYZ/子")}});
  });
  EXPECT_EQ(created, 1);
  const int made = FindGroupByCaption(db(), QStringLiteral("新组"));
  EXPECT_EQ(made, 6);
  EXPECT_EQ(groupsOf(first), QList<int>{made});
  EXPECT_EQ(groupsOf(second), QList<int>{made});
  // "XYZ/子" matches the stored "Xyz", so no group is made for it.
  EXPECT_EQ(groupsOf(third), QList<int>{5});
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 3);
}

// CreateTopGroup returns the new ID, 5, past the standard groups, and a caption holding a quote is
// stored and found again. A caption that no group has yields 0.
TEST_P(GroupCommandsTest, CreateTopGroupAndLinkRecordToGroup) {
  EXPECT_EQ(CreateTopGroup(db(), QStringLiteral("O'Neil")), 5);
  EXPECT_EQ(FindGroupByCaption(db(), QStringLiteral("O'Neil")), 5);
  EXPECT_EQ(FindGroupByCaption(db(), QStringLiteral("无")), 0);
  const QString id = addClient(QStringLiteral("甲"), QString());
  // After the repeated links and LinkRecordToGroup, the record still shows group 5 only once;
  // linking to group 4 then adds it, and the list reads 4, 5.
  link(5, id);
  link(5, id);
  LinkRecordToGroup(db(), 5, id);
  EXPECT_EQ(groupsOf(id), QList<int>{5});
  LinkRecordToGroup(db(), 4, id);
  EXPECT_EQ(groupsOf(id), (QList<int>{4, 5}));
}

// ---- failures are shown ---------------------------------------------------

// Every node as "depth caption", depth first.
QStringList outlineOf(const GroupNode* n, int depth = 0) {
  QStringList lines;
  for (int i = 0; i < n->childCount(); ++i) {
    lines << QString::number(depth) + QLatin1Char(' ') + n->child(i)->data.Caption;
    lines += outlineOf(n->child(i), depth + 1);
  }
  return lines;
}

// One panel command for the failure test, with the setting it needs.
struct PanelCommand {
  const char* name;
  const char* focus;  // "" for none
  // A command shows confirmations + 1 boxes when the write fails: its questions and then the
  // error.
  int confirmations;  // Yes answers queued before the command
  std::function<void()> run;
};

// Row and column -1 drop onto the target node itself; the return value is the model's verdict.
bool dropOn(GroupTreePanel& panel, QMimeData* data, GroupNode* target) {
  return panel.model()->dropMimeData(data, Qt::MoveAction, -1, -1, panel.model()->indexOf(target));
}

// member is linked to A1 and has the text "A1". loose has no group and no text, so commands that
// file or move records also reach a record without links.
TEST_P(GroupCommandsTest, AFailedCommandShowsTheEnginesMessageAndChangesNothing) {
  const QString member = addClient(QStringLiteral("甲"), QStringLiteral("A1"), 1);
  const QString loose = addClient(QStringLiteral("乙"), QString());
  link(2, member);
  makePanel();
  const QString caption = QStringLiteral("新名");
  answerInput(&caption);
  panel->AskRangeLevel = [](int, int& level) {
    level = 30;
    return true;
  };
  // A LEFT JOIN keeps records without links, so gaining or losing a link, a text or a view level
  // changes this list.
  const auto records = [this] {
    QStringList rows;
    Query q(db());
    q.open(
        QStringLiteral("SELECT CLIENTINFO.ClientID, ClassView, RangeEdit, CLASSID FROM CLIENTINFO "
                       "LEFT JOIN CLASSRECORD ON CLASSRECORD.CID = CLIENTINFO.ClientID ORDER BY CLIENTINFO.ClientID"));
    while (q.next())
      rows << q.text(QStringLiteral("ClientID")) + q.text(QStringLiteral("ClassView")) +
                  q.text(QStringLiteral("RangeEdit")) + q.text(QStringLiteral("CLASSID"));
    return rows;
  };
  // Each command reaches a group write; the hook makes the write fail partway through, and
  // everything must stay as it was.
  const PanelCommand commands[] = {
      {"add", "所有记录/A/A1", 0, [&] { panel->actStAddExecute(); }},
      {"add sub-group", "所有记录", 0, [&] { panel->actStAddSubExecute(); }},
      {"rename", "所有记录/A/A1", 0, [&] { panel->actStEditExecute(); }},
      {"delete", "所有记录/A/A2", 1, [&] { panel->actStDelExecute(); }},
      {"move up", "所有记录/A/A2", 0, [&] { panel->actStUpExecute(); }},
      {"view level", "所有记录/A/A1", 1, [&] { panel->actStRangeExecute(); }},
      {"delete all", "", 1, [&] { panel->NDelAllsortClick(); }},
      {"automatic groups", "", 0, [&] { panel->NAutoAddsortClick(false); }},
      {"drop a group", "", 1,
       [&] {
         // Drags B onto A; the drop reports failure because the write throws.
         std::unique_ptr<QMimeData> drag(
             panel->model()->mimeData({panel->model()->indexOf(node(kAll + QStringLiteral("/B")))}));
         EXPECT_FALSE(dropOn(*panel, drag.get(), node(kAll + QStringLiteral("/A"))));
       }},
      {"drop records", "", 1,
       [&] {
         QMimeData rows;
         // Client IDs are sent one per line in the panel's MIME type, and both records are dropped
         // onto B.
         rows.setData(QLatin1String(ClientIdsMimeType), (member + QLatin1Char('\n') + loose).toUtf8());
         EXPECT_FALSE(dropOn(*panel, &rows, node(kAll + QStringLiteral("/B"))));
       }},
  };
  const QString groupsBefore = classSnapshot();
  const QStringList recordsBefore = records();
  for (const PanelCommand& c : commands) {
    SCOPED_TRACE(c.name);
    if (*c.focus) {
      focus(QString::fromUtf8(c.focus));
    } else {
      panel->focusNode(nullptr);
    }
    // Taken per command, so a tree change left by an earlier command is not compared against the
    // wrong starting state.
    const QStringList treeBefore = outlineOf(panel->tree().root());
    // The first statement after the claim of the group table fails.
    SetGroupWriteHook([](int statement) {
      // The hook is called with the index of each statement of a group write; throwing a DbError
      // at 2 makes the write fail partway through.
      if (statement == 2) throw DbError(QStringLiteral("injected failure"), QString());
    });
    MessageBoxHook hook;
    for (int i = 0; i < c.confirmations; ++i) hook.queueAnswer(QMessageBox::Yes);
    c.run();
    // Cleared before the checks, so the queries that follow and the next command's setup run
    // without the failure.
    SetGroupWriteHook({});
    ASSERT_FALSE(hook.records().isEmpty());
    EXPECT_EQ(hook.records().size(), c.confirmations + 1);
    // The last box carries the engine's error text with a Critical icon, after any confirmation
    // boxes.
    EXPECT_EQ(hook.records().last().text, QStringLiteral("injected failure"));
    EXPECT_EQ(hook.records().last().icon, QMessageBox::Critical);
    // Tables, records and tree all match the state before the command, so a failed write leaves no
    // partial change behind.
    EXPECT_EQ(classSnapshot(), groupsBefore);
    EXPECT_EQ(records(), recordsBefore);
    EXPECT_EQ(outlineOf(panel->tree().root()), treeBefore);
  }
}

// A second connection deletes A1 after the tree was filled, so the panel still shows a group that
// the table no longer holds.
TEST_P(GroupCommandsTest, ATreeOlderThanTheTableIsToldTheGroupIsGone) {
  makePanel();
  // Another workstation deletes A1 after this tree was filled.
  auto other = db().clone();
  ASSERT_TRUE(other);
  // ID 2 is A1; the delete goes through the clone, not through the panel.
  ASSERT_TRUE(DeleteClassTree(*other, 2));
  const QStringList treeBefore = outlineOf(panel->tree().root());
  const QString caption = QStringLiteral("新名");
  answerInput(&caption);
  struct Case {
    const char* name;
    void (GroupTreePanel::*command)();
    // A reference to the expected message constant.
    const QString& message;
  } cases[] = {
      {"add sub-group", &GroupTreePanel::actStAddSubExecute, kParentGoneMessage},
      {"rename", &GroupTreePanel::actStEditExecute, kGroupGoneMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case focuses the stale A1 node, answers the input box with "新名", and expects exactly
    // one message box.
    focus(kAll + QStringLiteral("/A/A1"));
    MessageBoxHook hook;
    (panel.get()->*c.command)();
    ASSERT_EQ(hook.records().size(), 1);
    EXPECT_EQ(hook.records()[0].text, c.message);
    // The stale tree is left unchanged when the command refuses.
    EXPECT_EQ(outlineOf(panel->tree().root()), treeBefore);
  }
  // No sub-group was written under the deleted ID 2.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE PID = 2")), 0);
}

// Runs every TEST_P of GroupCommandsTest once for each engine.
VM_INSTANTIATE_ENGINE_TEST(GroupCommandsTest);

}  // namespace

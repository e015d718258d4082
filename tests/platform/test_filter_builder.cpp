// The grid's filter builder: which rows each operator and each group join
// lets through, and the dialog building the same filter through its rows.
#include "platform/ui/FilterBuilderDialog.h"
#include "platform/ui/FilterCondition.h"
#include "platform/ui/GridStrings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// A Wednesday.
const QDate kToday(2026, 12, 16);

// Column c reads row.value(c), an empty text past the row's end. Relative dates are judged against
// kToday, Wednesday 2026-12-16.
bool matches(const FilterNode& node, const QStringList& row) {
  return FilterMatches(
      node, [&row](int c) { return row.value(c); }, kToday);
}

// One condition on column 0. value2 is used only by the range operators.
struct OperatorCase {
  FilterOperator op;
  QString value, value2;
  QString cell;
  bool expected;
};

TEST(FilterCondition, EachOperatorAgainstTheTextARowShows) {
  using O = FilterOperator;
  // Traces: Less "9" against "10" is false because both are read as numbers and 10 < 9 is false,
  // though as text "10" sorts first. Between includes its ends, so 20 lies in 10..20. Today
  // ignores the time, so 23:59:59 still counts. ThisWeek runs from Monday 14 to Sunday 20, so
  // LastWeek takes Sunday 13 and NextWeek starts on Monday 21. In Like, "_" stands for one
  // character, so "张_" misses the three-character "张三丰".
  const OperatorCase cases[] = {
      {O::Equal, "张三", "", "张三", true},
      {O::Equal, "abc", "", "ABC", true},  // no regard to case
      {O::Equal, "10", "", "10.0", true},  // numbers as numbers
      {O::NotEqual, "张三", "", "李四", true},
      {O::Less, "9", "", "10", false},  // not as texts ("10" < "9")
      {O::Less, "9", "", "", false},    // a blank cell has no value to compare
      {O::LessEqual, "2026-12-16", "", "2026-12-16 08:30:00", true},
      {O::Greater, "2026-01-01", "", "2026-12-16", true},
      {O::GreaterEqual, "b", "", "B", true},
      {O::Like, "张%", "", "张三丰", true},
      {O::Like, "张_", "", "张三丰", false},
      {O::Like, "50%_", "", "50%x", true},  // a pattern with a dot matches no other character
      {O::Like, "a.c", "", "abc", false},
      {O::NotLike, "%公司", "", "某某公司", false},
      {O::Between, "10", "20", "15", true},
      {O::Between, "10", "20", "20", true},
      {O::Between, "10", "20", "", false},
      {O::NotBetween, "2026-01-01", "2026-06-30", "2026-12-16", true},
      {O::In, "北京,上海", "", "上海", true},
      {O::NotIn, "北京,上海", "", "广州", true},
      {O::Blank, "", "", "  ", true},
      {O::NotBlank, "", "", "x", true},
      {O::BeginsWith, "139", "", "13912345678", true},
      {O::NotBeginsWith, "139", "", "13812345678", true},
      {O::EndsWith, ".COM", "", "a@b.com", true},
      {O::NotEndsWith, ".com", "", "a@b.cn", true},
      {O::Contains, "贸易", "", "某某贸易有限公司", true},
      {O::NotContains, "贸易", "", "某某贸易有限公司", false},
      {O::Yesterday, "", "", "2026-12-15", true},
      {O::Today, "", "", "2026-12-16 23:59:59", true},
      {O::Tomorrow, "", "", "2026-12-16", false},
      {O::ThisWeek, "", "", "2026-12-14", true},  // the Monday
      {O::ThisWeek, "", "", "2026-12-20", true},  // the Sunday
      {O::LastWeek, "", "", "2026-12-13", true},
      {O::NextWeek, "", "", "2026-12-21", true},
      {O::LastMonth, "", "", "2026-11-30", true},
      {O::ThisMonth, "", "", "2026-12-01", true},
      {O::NextMonth, "", "", "2027-01-31", true},
      {O::LastYear, "", "", "2025-12-31", true},
      {O::ThisYear, "", "", "2027-01-01", false},
      {O::NextYear, "", "", "2027-06-01", true},
      {O::Today, "", "", "不是日期", false},
  };
  for (const OperatorCase& c : cases) {
    // The trace names the operator, the value and the cell, so a failing case can be told apart
    // from the others.
    SCOPED_TRACE((FilterOperatorText(c.op) + " " + c.value + " / " + c.cell).toStdString());
    EXPECT_EQ(matches(FilterNode::condition(0, c.op, c.value, c.value2), {c.cell}), c.expected);
  }
}

// male looks at column 0 and beijing at column 1. For the man in 上海市 they give true and false, so
// And gives false, Or true, NotAnd true and NotOr false.
TEST(FilterCondition, GroupsJoinTheirConditions) {
  const FilterNode male = FilterNode::condition(0, FilterOperator::Equal, QStringLiteral("男"));
  const FilterNode beijing = FilterNode::condition(1, FilterOperator::Contains, QStringLiteral("北京"));
  const QStringList maleInShanghai = {QStringLiteral("男"), QStringLiteral("上海市")};
  struct JoinCase {
    FilterJoin join;
    bool expected;
  };
  for (const JoinCase& c : {JoinCase{FilterJoin::And, false}, JoinCase{FilterJoin::Or, true},
                            JoinCase{FilterJoin::NotAnd, true}, JoinCase{FilterJoin::NotOr, false}}) {
    SCOPED_TRACE(FilterJoinText(c.join).toStdString());
    EXPECT_EQ(matches(FilterNode::group(c.join, {male, beijing}), maleInShanghai), c.expected);
  }
  // A nested group counts as one condition; empty groups filter nothing.
  const FilterNode nested = FilterNode::group(
      FilterJoin::And, {male,
                        FilterNode::group(FilterJoin::Or, {beijing, FilterNode::condition(1, FilterOperator::BeginsWith,
                                                                                          QStringLiteral("上海"))}),
                        FilterNode::group(FilterJoin::NotOr)});
  // male And (beijing Or begins with 上海) And an empty NotOr group. The man in 上海市 passes, so the
  // empty group does not block the row.
  EXPECT_TRUE(matches(nested, maleInShanghai));
  EXPECT_FALSE(matches(nested, {QStringLiteral("女"), QStringLiteral("上海市")}));
  // A group that holds only an empty group is itself empty.
  EXPECT_TRUE(FilterNode::group(FilterJoin::NotAnd, {FilterNode::group(FilterJoin::Or)}).isEmpty());
  // Even a NotAnd group with nothing in it lets a row through: an empty group filters nothing,
  // whatever its join.
  EXPECT_TRUE(matches(FilterNode::group(FilterJoin::NotAnd), {QStringLiteral("x")}));
}

TEST(FilterBuilderDialog, BuildsTheFilterThroughItsRows) {
  // The Chinese captions are installed before the dialog is built, since the title and buttons are
  // checked in Chinese.
  LocalizeGridStrings();
  FilterBuilderDialog dialog({QStringLiteral("姓名"), QString(), QStringLiteral("单位名称")}, FilterNode{});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("过滤器创建器"));
  EXPECT_EQ(dialog.btnAddCondition->text(), QStringLiteral("增加条件"));

  QTest::mouseClick(dialog.btnAddCondition, Qt::LeftButton);
  QTreeWidgetItem* name = dialog.tree->currentItem();
  ASSERT_NE(name, nullptr);
  // The hidden column is not offered.
  auto* columns = qobject_cast<QComboBox*>(dialog.tree->itemWidget(name, 0));
  ASSERT_NE(columns, nullptr);
  // Three headers give two entries, because the blank column 1 is hidden. setCondition still takes
  // indices 0 and 2 of the full list.
  EXPECT_EQ(columns->count(), 2);
  dialog.setCondition(name, 0, FilterOperator::BeginsWith, QStringLiteral("张"));

  // With the root row current, the new group goes in beside the name condition. The group then
  // becomes current, so the next condition goes into it.
  dialog.tree->setCurrentItem(dialog.tree->topLevelItem(0));
  QTest::mouseClick(dialog.btnAddGroup, Qt::LeftButton);
  QTreeWidgetItem* group = dialog.tree->currentItem();
  dialog.setJoin(group, FilterJoin::Or);
  QTest::mouseClick(dialog.btnAddCondition, Qt::LeftButton);
  dialog.setCondition(dialog.tree->currentItem(), 2, FilterOperator::Between, QStringLiteral("A"), QStringLiteral("C"));
  // "介于" takes both value boxes; "等于" only one.
  EXPECT_TRUE(dialog.tree->itemWidget(dialog.tree->currentItem(), 3)->isEnabled());
  EXPECT_FALSE(dialog.tree->itemWidget(name, 3)->isEnabled());

  QSignalSpy applied(&dialog, &FilterBuilderDialog::applied);
  QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
  ASSERT_EQ(applied.count(), 1);
  const FilterNode f = dialog.filter();
  // The filter is: begins with 张 And (column 2 between "A" and "C"). "B公司" sorts between A and C,
  // while "D公司" and the name 李四 fail.
  EXPECT_TRUE(matches(f, {QStringLiteral("张三"), {}, QStringLiteral("B公司")}));
  EXPECT_FALSE(matches(f, {QStringLiteral("张三"), {}, QStringLiteral("D公司")}));
  EXPECT_FALSE(matches(f, {QStringLiteral("李四"), {}, QStringLiteral("B公司")}));

  // Reopened on the same filter, the dialog gives it back unchanged.
  FilterBuilderDialog again({QStringLiteral("姓名"), QString(), QStringLiteral("单位名称")}, f);
  EXPECT_TRUE(matches(again.filter(), {QStringLiteral("张三"), {}, QStringLiteral("B公司")}));
  EXPECT_FALSE(matches(again.filter(), {QStringLiteral("张三"), {}, QStringLiteral("D公司")}));

  // "删除行" takes the current row; "清除所有记录" empties the root.
  again.tree->setCurrentItem(again.tree->topLevelItem(0)->child(0));
  QTest::mouseClick(again.btnRemoveRow, Qt::LeftButton);
  EXPECT_TRUE(matches(again.filter(), {QStringLiteral("李四"), {}, QStringLiteral("B公司")}));
  // Clearing all leaves the root with no rows, which makes the filter empty.
  QTest::mouseClick(again.btnClearAll, Qt::LeftButton);
  EXPECT_TRUE(again.filter().isEmpty());
}

}  // namespace

#include "platform/ui/GridStrings.h"

#include <QCoreApplication>
#include <QTranslator>

namespace vm {

namespace {

bool g_localized = false;

QString withoutMarks(QString text) {
  text.remove('&');
  return text;
}

const GridString* find(GridTextGroup group, const QString& english) {
  const QString key = withoutMarks(english);
  for (const GridString& s : GridStrings()) {
    if (s.group == group && s.english == key) return &s;
  }
  return nullptr;
}

// Gives Qt's own text editors the edit-menu words of the grids.
class EditMenuTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    const QByteArray ctx(context);
    if (ctx != "QLineEdit" && ctx != "QWidgetTextControl") return {};
    const GridString* s = find(GridTextGroup::EditorMenu, QString::fromUtf8(sourceText));
    return s ? s->chinese : QString();
  }
};

}  // namespace

const QList<GridString>& GridStrings() {
  static const QList<GridString> strings = {
      {GridTextGroup::HeaderMenu, QStringLiteral("None"), QStringLiteral("无")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Sort Ascending"), QStringLiteral("升序")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Sort Descending"), QStringLiteral("降序")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Clear Sorting"), QStringLiteral("清除排序")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Group By This Field"), QStringLiteral("按该域分组")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Remove from grouping"), QStringLiteral("从组中移除")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Group By Box"), QStringLiteral("按箱分组")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Alignment"), QStringLiteral("布局")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Align Left"), QStringLiteral("居左")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Align Right"), QStringLiteral("居右")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Align Center"), QStringLiteral("居中")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Remove This Column"), QStringLiteral("移除该列")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Field Chooser"), QStringLiteral("范围选择")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Best Fit"), QStringLiteral("最匹配")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Best Fit (all columns)"), QStringLiteral("最匹配(所有列)")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Footer"), QStringLiteral("页脚")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Group Footers"), QStringLiteral("组页脚")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Sum"), QStringLiteral("和")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Min"), QStringLiteral("最小值")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Max"), QStringLiteral("最大值")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Count"), QStringLiteral("计数")},
      {GridTextGroup::HeaderMenu, QStringLiteral("Average"), QStringLiteral("平均值")},
      {GridTextGroup::HeaderMenu, QStringLiteral("None (summary)"), QStringLiteral("无")},
      {GridTextGroup::GridMessage, QStringLiteral("Can't create the export output file"),
       QStringLiteral("不能创建导出输出文件")},
      {GridTextGroup::GridMessage,
       QStringLiteral("Missing an intermediary component!\nPlease add a %s component to the form."),
       QStringLiteral("缺少一个中间组件!\n请为表单增加一个 %s 组件.")},
      {GridTextGroup::GridMessage, QStringLiteral("Bands"), QStringLiteral("带")},
      {GridTextGroup::GridMessage, QStringLiteral("Customization"), QStringLiteral("组合查询")},
      {GridTextGroup::GridMessage, QStringLiteral("Columns"), QStringLiteral("列")},
      {GridTextGroup::GridMessage, QStringLiteral("Delete record?"),
       QStringLiteral("你确信要删除记录吗？此操作不可恢复!")},
      {GridTextGroup::GridMessage, QStringLiteral("Delete all selected records?"),
       QStringLiteral("你确信要删除所有选中记录吗？此操作不可恢复!")},
      {GridTextGroup::GridMessage, QStringLiteral("Customize..."), QStringLiteral("组合查询...")},
      {GridTextGroup::GridMessage, QStringLiteral("Filter is Empty"), QStringLiteral("无筛选")},
      {GridTextGroup::GridMessage, QStringLiteral("Drag a column header here to group by that column"),
       QStringLiteral("拖动一个列标题至此按其对记录进行分组排列")},
      {GridTextGroup::GridMessage, QStringLiteral("You cannot create recursive levels"),
       QStringLiteral("您不能创建一个递归层")},
      {GridTextGroup::GridMessage, QStringLiteral("Import error"), QStringLiteral("导入错误")},
      {GridTextGroup::GridMessage, QStringLiteral("Active grid level does not exist"),
       QStringLiteral("不存在活动的格子层")},
      {GridTextGroup::GridMessage, QStringLiteral("No data to display"), QStringLiteral("没有数据供显示")},
      {GridTextGroup::FilterOperator, QStringLiteral("%s for %s is %s"), QStringLiteral("%s 对于 %s 是 %s")},
      {GridTextGroup::FilterOperator, QStringLiteral("equals"), QStringLiteral("等于")},
      {GridTextGroup::FilterOperator, QStringLiteral("does not equal"), QStringLiteral("不等于")},
      {GridTextGroup::FilterOperator, QStringLiteral("is less than"), QStringLiteral("小于")},
      {GridTextGroup::FilterOperator, QStringLiteral("is less than or equal to"), QStringLiteral("小于等于")},
      {GridTextGroup::FilterOperator, QStringLiteral("is greater than"), QStringLiteral("大于")},
      {GridTextGroup::FilterOperator, QStringLiteral("is greater than or equal to"), QStringLiteral("大于等于")},
      {GridTextGroup::FilterOperator, QStringLiteral("like"), QStringLiteral("匹配")},
      {GridTextGroup::FilterOperator, QStringLiteral("not like"), QStringLiteral("不匹配")},
      {GridTextGroup::FilterOperator, QStringLiteral("between"), QStringLiteral("介于")},
      {GridTextGroup::FilterOperator, QStringLiteral("not between"), QStringLiteral("不介于")},
      {GridTextGroup::FilterOperator, QStringLiteral("in"), QStringLiteral("位于")},
      {GridTextGroup::FilterOperator, QStringLiteral("not in"), QStringLiteral("不位于")},
      {GridTextGroup::FilterOperator, QStringLiteral("is yesterday"), QStringLiteral("是昨天")},
      {GridTextGroup::FilterOperator, QStringLiteral("is today"), QStringLiteral("是今天")},
      {GridTextGroup::FilterOperator, QStringLiteral("is tomorrow"), QStringLiteral("是明天")},
      {GridTextGroup::FilterOperator, QStringLiteral("is last week"), QStringLiteral("是上周")},
      {GridTextGroup::FilterOperator, QStringLiteral("is last month"), QStringLiteral("是上个月")},
      {GridTextGroup::FilterOperator, QStringLiteral("is last year"), QStringLiteral("是去年")},
      {GridTextGroup::FilterOperator, QStringLiteral("is this week"), QStringLiteral("是本周")},
      {GridTextGroup::FilterOperator, QStringLiteral("is this month"), QStringLiteral("是本月")},
      {GridTextGroup::FilterOperator, QStringLiteral("is this year"), QStringLiteral("是今年")},
      {GridTextGroup::FilterOperator, QStringLiteral("is next week"), QStringLiteral("是下周")},
      {GridTextGroup::FilterOperator, QStringLiteral("is next month"), QStringLiteral("是下个月")},
      {GridTextGroup::FilterOperator, QStringLiteral("is next year"), QStringLiteral("是明年")},
      {GridTextGroup::FilterOperator, QStringLiteral("and"), QStringLiteral("与")},
      {GridTextGroup::FilterOperator, QStringLiteral("or"), QStringLiteral("或")},
      {GridTextGroup::FilterOperator, QStringLiteral("not"), QStringLiteral("非")},
      {GridTextGroup::FilterOperator, QStringLiteral("blank"), QStringLiteral("空")},
      {GridTextGroup::FilterOperator, QStringLiteral("is blank"), QStringLiteral("空")},
      {GridTextGroup::FilterOperator, QStringLiteral("is not blank"), QStringLiteral("非空")},
      {GridTextGroup::FilterOperator, QStringLiteral("begins with"), QStringLiteral("起始于")},
      {GridTextGroup::FilterOperator, QStringLiteral("does not begin with"), QStringLiteral("不起始于")},
      {GridTextGroup::FilterOperator, QStringLiteral("ends with"), QStringLiteral("结束于")},
      {GridTextGroup::FilterOperator, QStringLiteral("does not end with"), QStringLiteral("不结束于")},
      {GridTextGroup::FilterOperator, QStringLiteral("contains"), QStringLiteral("包含")},
      {GridTextGroup::FilterOperator, QStringLiteral("does not contain"), QStringLiteral("不包含")},
      {GridTextGroup::FilterOperator, QStringLiteral("(All)"), QStringLiteral("所有")},
      {GridTextGroup::FilterOperator, QStringLiteral("(Custom...)"), QStringLiteral("组合查询...")},
      {GridTextGroup::FilterOperator, QStringLiteral("(Blanks)"), QStringLiteral("空白")},
      {GridTextGroup::FilterOperator, QStringLiteral("(NonBlanks)"), QStringLiteral("非空")},
      {GridTextGroup::FilterBuilder, QStringLiteral("AND"), QStringLiteral("与")},
      {GridTextGroup::FilterBuilder, QStringLiteral("OR"), QStringLiteral("或")},
      {GridTextGroup::FilterBuilder, QStringLiteral("NOT AND"), QStringLiteral("非与")},
      {GridTextGroup::FilterBuilder, QStringLiteral("NOT OR"), QStringLiteral("非或")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Filter"), QStringLiteral("过滤")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Add Condition"), QStringLiteral("增加条件")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Add Group"), QStringLiteral("增加组")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Remove Row"), QStringLiteral("删除行")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Clear All"), QStringLiteral("清除所有记录")},
      {GridTextGroup::FilterBuilder, QStringLiteral("press the button to add a new condition"),
       QStringLiteral("按键以增加一个新的条件")},
      {GridTextGroup::FilterBuilder, QStringLiteral("applies to the following conditions"),
       QStringLiteral("运用于下列条件")},
      {GridTextGroup::FilterBuilder, QStringLiteral("<root>"), QStringLiteral("<根>")},
      {GridTextGroup::FilterBuilder, QStringLiteral("<empty>"), QStringLiteral("<空>")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Can't build filter from source"), QStringLiteral("不能创建过滤")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Custom Filter"), QStringLiteral("自定义过滤")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Invalid value"), QStringLiteral("无效的值")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Use"), QStringLiteral("用")},
      {GridTextGroup::FilterBuilder, QStringLiteral("to represent any single character"),
       QStringLiteral("表示任意单字符")},
      {GridTextGroup::FilterBuilder, QStringLiteral("to represent any series of characters"),
       QStringLiteral("表示任意一组字符")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Show rows where:"), QStringLiteral("显示如下行:")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Filter builder"), QStringLiteral("过滤器创建器")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Open an existing filter"), QStringLiteral("打开一个过滤器")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Save the active filter to file"),
       QStringLiteral("将活动的过滤器保存至文件")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Save As..."), QStringLiteral("另存为...")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Open..."), QStringLiteral("打开...")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Apply"), QStringLiteral("运用")},
      {GridTextGroup::FilterBuilder, QStringLiteral("OK"), QStringLiteral("确定")},
      {GridTextGroup::FilterBuilder, QStringLiteral("Cancel"), QStringLiteral("取消")},
      {GridTextGroup::EditorMenu, QStringLiteral("Cut"), QStringLiteral("剪切")},
      {GridTextGroup::EditorMenu, QStringLiteral("Copy"), QStringLiteral("复制")},
      {GridTextGroup::EditorMenu, QStringLiteral("Paste"), QStringLiteral("粘贴")},
      {GridTextGroup::EditorMenu, QStringLiteral("Delete"), QStringLiteral("删除")},
      {GridTextGroup::EditorMenu, QStringLiteral("Load..."), QStringLiteral("导入")},
      {GridTextGroup::EditorMenu, QStringLiteral("Save As..."), QStringLiteral(" 导出")},
      {GridTextGroup::Navigator, QStringLiteral("First record"), QStringLiteral("第一条记录")},
      {GridTextGroup::Navigator, QStringLiteral("Prior record"), QStringLiteral("前一条记录")},
      {GridTextGroup::Navigator, QStringLiteral("Prior page"), QStringLiteral("前一页")},
      {GridTextGroup::Navigator, QStringLiteral("Next record"), QStringLiteral("下一条记录")},
      {GridTextGroup::Navigator, QStringLiteral("Next page"), QStringLiteral("下一页")},
      {GridTextGroup::Navigator, QStringLiteral("Last record"), QStringLiteral("最后一条记录")},
      {GridTextGroup::Navigator, QStringLiteral("Insert record"), QStringLiteral("插入记录")},
      {GridTextGroup::Navigator, QStringLiteral("Delete record"), QStringLiteral("删除记录")},
      {GridTextGroup::Navigator, QStringLiteral("Edit record"), QStringLiteral("编辑记录")},
      {GridTextGroup::Navigator, QStringLiteral("Post edit"), QStringLiteral("提交编辑")},
      {GridTextGroup::Navigator, QStringLiteral("Cancel edit"), QStringLiteral("取消编辑")},
      {GridTextGroup::Navigator, QStringLiteral("Refresh data"), QStringLiteral("刷新数据")},
      {GridTextGroup::Navigator, QStringLiteral("Save Bookmark"), QStringLiteral("保存书签")},
      {GridTextGroup::Navigator, QStringLiteral("Goto Bookmark"), QStringLiteral("跳至书签")},
      {GridTextGroup::Navigator, QStringLiteral("Filter data"), QStringLiteral("过滤数据")},
      {GridTextGroup::Navigator, QStringLiteral("Delete record?"), QStringLiteral("删除记录？")},
      {GridTextGroup::DateEditor, QStringLiteral("Today"), QStringLiteral("今天")},
      {GridTextGroup::DateEditor, QStringLiteral("Clear"), QStringLiteral("清除")},
      {GridTextGroup::DateEditor, QStringLiteral("Invalid Date"), QStringLiteral("无效日期")},
      {GridTextGroup::DateEditor, QStringLiteral("Now"), QStringLiteral("现在")},
      {GridTextGroup::DateEditor, QStringLiteral("OK"), QStringLiteral("确认")},
      {GridTextGroup::DateEditor, QStringLiteral("Cancel"), QStringLiteral("取消")},
      {GridTextGroup::DateEditor, QStringLiteral("Close"), QStringLiteral("关闭")},
  };
  return strings;
}

QString GridText(GridTextGroup group, const QString& english) {
  if (!g_localized) return withoutMarks(english);
  const GridString* s = find(group, english);
  return s ? s->chinese : withoutMarks(english);
}

void LocalizeGridStrings() {
  if (g_localized) return;
  g_localized = true;
  if (QCoreApplication* app = QCoreApplication::instance())
    QCoreApplication::installTranslator(new EditMenuTranslator(app));
}

bool GridStringsLocalized() { return g_localized; }

}  // namespace vm

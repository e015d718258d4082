// The grids' text cells painted from kept layouts look exactly as the
// standard delegate paints them, pixel for pixel: selected and current rows,
// record colours, alternate rows, elided long texts, aligned numbers, empty
// and NULL cells, under a style sheet too; and a change of data, column
// width or font repaints the new text, not a kept one.
#include "platform/ui/GridDelegates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using vm::TextCellDelegate;

namespace {

struct Cell {
  QVariant text;  // an invalid value: NULL
  Qt::Alignment alignment = {};
};

// Rows of the grid: each a record colour (none: the palette's text) and its cells.
struct Row {
  QColor color;
  QList<Cell> cells;
};

const QList<Row>& rows() {
  static const QList<Row> r = {
      {{},
       {{QStringLiteral("王伟")},
        {QStringLiteral("北京市朝阳区建国路八十八号现代城写字楼二十层")},
        {QStringLiteral("12,345.60"), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("男"), Qt::AlignCenter},
        {QString()},
        {QVariant()}}},
      {QColor(255, 0, 0),
       {{QStringLiteral("李娜 Lina")},
        {QStringLiteral("上海浦东新区世纪大道一百号环球金融中心")},
        {QStringLiteral("7"), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("女"), Qt::AlignCenter},
        {QStringLiteral("AVAWAY To")},
        {QVariant()}}},
      {QColor(0, 0, 255),
       {{QStringLiteral("O'Neil <b>x</b>")},
        {QStringLiteral("  leading and trailing  ")},
        {QStringLiteral("-0.5"), Qt::AlignRight | Qt::AlignBottom},
        {QStringLiteral("中"), Qt::AlignHCenter | Qt::AlignTop},
        {QStringLiteral("a\tb")},
        {QStringLiteral("مرحبا بالعالم")}}},
      {{},
       {{QStringLiteral("两行\n文字")},
        {QStringLiteral("13800001234 / 010-88886666 / 021-66668888")},
        {QStringLiteral("99"), Qt::AlignRight | Qt::AlignVCenter},
        {QString()},
        {QStringLiteral("€ 100")},
        {QStringLiteral("張三豐")}}},
      {QColor(0, 128, 0),
       {{QStringLiteral("赵敏")},
        {QStringLiteral("x")},
        {QStringLiteral("1234567890123"), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("是"), Qt::AlignCenter},
        {QVariant()},
        {QStringLiteral("备注")}}},
      {{},
       {{QStringLiteral("周芷若")},
        {QStringLiteral("深圳南山区科技园")},
        {QStringLiteral("0"), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("否"), Qt::AlignCenter},
        {QStringLiteral("最后")},
        {QVariant()}}},
  };
  return r;
}

void fill(QStandardItemModel& model) {
  model.clear();
  model.setColumnCount(6);
  for (const Row& row : rows()) {
    QList<QStandardItem*> items;
    for (const Cell& cell : row.cells) {
      auto* item = new QStandardItem;
      if (cell.text.isValid()) item->setData(cell.text, Qt::DisplayRole);
      if (cell.alignment) item->setData(QVariant::fromValue(cell.alignment), Qt::TextAlignmentRole);
      if (row.color.isValid()) item->setData(row.color, Qt::ForegroundRole);
      items << item;
    }
    model.appendRow(items);
  }
}

// A grid set up as the customer grid is: whole rows selected, alternate
// rows, white selected text, an orange selection when the window is not
// active, rows a font height and 6 pixels high.
class Grid {
 public:
  explicit Grid(const QString& styleSheet = {}) {
    window.setStyleSheet(styleSheet);
    auto* layout = new QVBoxLayout(&window);
    view = new QTableView(&window);
    layout->addWidget(view);
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    QPalette p = view->palette();
    p.setColor(QPalette::AlternateBase, QColor(239, 247, 252));
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(255, 155, 55));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    view->setPalette(p);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    fill(model);
    const int widths[] = {70, 120, 60, 40, 60, 90};
    for (int c = 0; c < 6; ++c) view->setColumnWidth(c, widths[c]);
    window.resize(640, 300);
    window.show();
    QTest::qWaitForWindowExposed(&window);
    view->setFocus();
    view->setCurrentIndex(model.index(1, 1));
    view->selectionModel()->select(model.index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  QImage shot() { return view->viewport()->grab().toImage(); }

  // The viewport painted by `delegate` and by the standard delegate.
  std::pair<QImage, QImage> both(QAbstractItemDelegate* delegate) {
    view->setItemDelegate(delegate);
    const QImage ours = shot();
    view->setItemDelegate(&standard);
    const QImage theirs = shot();
    view->setItemDelegate(delegate);
    return {ours, theirs};
  }

  QWidget window;
  QTableView* view = nullptr;
  QStandardItemModel model;
  QStyledItemDelegate standard;
};

// Pixels that differ; on a difference both pictures are kept for a look.
int differing(const QImage& a, const QImage& b, const QString& name) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) n += x.pixel(c, r) != y.pixel(c, r);
  if (n) {
    x.save(QDir::temp().filePath(name + QStringLiteral("-ours.png")));
    y.save(QDir::temp().filePath(name + QStringLiteral("-standard.png")));
  }
  return n;
}

struct Look {
  const char* name;
  QString styleSheet;
  bool active;  // the window active: else the inactive selection colour
  Qt::TextElideMode elide;
};

class CellTextPainterLook : public ::testing::TestWithParam<Look> {};

TEST_P(CellTextPainterLook, PaintsEveryCellAsTheStandardDelegate) {
  const Look& look = GetParam();
  Grid grid(look.styleSheet);
  grid.view->setTextElideMode(look.elide);
  if (look.active) {
    grid.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid.window));
  }
  TextCellDelegate delegate;
  const auto [ours, theirs] = grid.both(&delegate);
  EXPECT_EQ(differing(ours, theirs, QString::fromLatin1(look.name)), 0);
  // The cells show at all: the picture differs from cells left unpainted.
  struct Blank : QStyledItemDelegate {
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
  } blank;
  grid.view->setItemDelegate(&blank);
  EXPECT_GT(differing(grid.shot(), theirs, QStringLiteral("blank")), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, CellTextPainterLook,
    ::testing::Values(Look{"plain", {}, true, Qt::ElideRight}, Look{"inactive", {}, false, Qt::ElideRight},
                      Look{"elide-middle", {}, true, Qt::ElideMiddle}, Look{"elide-left", {}, true, Qt::ElideLeft},
                      // A window style sheet as the main window's: the grid then paints through the sheet's style.
                      Look{"style-sheet",
                           QStringLiteral("QToolBar { background: #ECE9D8; } QMenu::item:selected { color: #000; }"),
                           true, Qt::ElideRight}),
    [](const ::testing::TestParamInfo<Look>& info) {
      return QString::fromLatin1(info.param.name).replace(u'-', u'_').toStdString();
    });

// Kept layouts are the fault to catch: a cell whose text, column width or
// font changed shows the new text, exactly as the standard delegate.
TEST(CellTextPainter, ChangedDataWidthAndFontRepaintTheNewText) {
  Grid grid;
  TextCellDelegate delegate;
  grid.view->setItemDelegate(&delegate);
  const QImage before = grid.shot();

  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"data", [&] { grid.model.setData(grid.model.index(0, 0), QStringLiteral("刘德华")); }},
      {"same-text-elsewhere",
       [&] {
         grid.model.setData(grid.model.index(5, 1), QStringLiteral("北京市朝阳区建国路八十八号现代城写字楼二十层"));
       }},
      {"colour", [&] { grid.model.setData(grid.model.index(0, 0), QColor(255, 0, 255), Qt::ForegroundRole); }},
      {"narrower", [&] { grid.view->setColumnWidth(1, 75); }},
      {"wider", [&] { grid.view->setColumnWidth(1, 400); }},
      {"font",
       [&] {
         QFont f = grid.view->font();
         f.setPointSize(f.pointSize() + 3);
         grid.view->setFont(f);
       }},
      {"selection", [&] { grid.view->selectRow(2); }},
  };
  QImage last = before;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply();
    const QImage ours = grid.shot();
    EXPECT_NE(differing(ours, last, QStringLiteral("unchanged")), 0);  // -1: another size
    grid.view->setItemDelegate(&grid.standard);
    EXPECT_EQ(differing(ours, grid.shot(), QString::fromLatin1(change.name)), 0);
    grid.view->setItemDelegate(&delegate);
    last = ours;
  }
}

// The read-only and memo columns of the field settings' grids paint through it.
TEST(CellTextPainter, ReadOnlyAndMemoColumnsPaintAsTheStandardDelegate) {
  Grid grid;
  grid.model.setData(grid.model.index(3, 0), QStringLiteral("第一行\r\n第二行"));
  vm::ReadOnlyColumnDelegate readOnly;
  vm::MemoColumnDelegate memo;
  grid.view->setItemDelegateForColumn(0, &memo);
  grid.view->setItemDelegateForColumn(1, &readOnly);
  const QImage ours = grid.shot();
  grid.view->setItemDelegateForColumn(1, nullptr);
  // The standard look of a memo cell: its text on one line.
  grid.model.setData(grid.model.index(3, 0), QStringLiteral("第一行 第二行"));
  grid.view->setItemDelegateForColumn(0, nullptr);
  grid.view->setItemDelegate(&grid.standard);
  EXPECT_EQ(differing(ours, grid.shot(), QStringLiteral("memo")), 0);
}

}  // namespace

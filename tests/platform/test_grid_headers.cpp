// Grid headers size themselves without measuring at every opening: the
// caption header measures again when a caption, a hidden column or the font
// changes, and the row numbers take the width the grid gives them.
#include "platform/ui/GridHeaders.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace vm;

namespace {

struct Grid {
  QStandardItemModel model{3, 3};
  QTableView view;
  CaptionHeader* captions = new CaptionHeader;
  IndicatorHeader* numbers = new IndicatorHeader;
  Grid() {
    model.setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("单位"), QStringLiteral("手机")});
    view.setHorizontalHeader(captions);
    view.setVerticalHeader(numbers);
    view.setModel(&model);
    view.resize(400, 200);
  }
};

TEST(GridHeaders, CaptionHeightFollowsCaptionsAndFont) {
  Grid g;
  const int oneLine = g.captions->sizeHint().height();
  ASSERT_GT(oneLine, 0);
  g.model.setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("单位\n名称"), QStringLiteral("手机")});
  const int twoLines = g.captions->sizeHint().height();
  EXPECT_GT(twoLines, oneLine);
  // Hiding the two-line column leaves one line to show.
  g.captions->setSectionHidden(1, true);
  EXPECT_EQ(g.captions->sizeHint().height(), oneLine);
  g.captions->setSectionHidden(1, false);
  EXPECT_EQ(g.captions->sizeHint().height(), twoLines);
  QFont larger = g.captions->font();
  larger.setPointSizeF(larger.pointSizeF() * 2);
  g.captions->setFont(larger);
  EXPECT_GT(g.captions->sizeHint().height(), twoLines);
  // The width is the columns' length, as the plain header gives it.
  EXPECT_EQ(g.captions->sizeHint().width(), g.captions->length());
}

TEST(GridHeaders, RowNumbersTakeTheWidthGivenAndTheRowHeight) {
  Grid g;
  g.numbers->setDefaultSectionSize(23);
  g.numbers->setFixedWidth(57);
  EXPECT_EQ(g.numbers->sizeHint(), QSize(57, 23));
  g.view.show();
  // The cells start where the numbers end.
  EXPECT_EQ(g.view.viewport()->x(), g.view.frameWidth() + 57);
}

// The captions look as the plain header draws them in every state of the
// selection: none, some rows, every row, a hidden first column, the sort
// indicator, right to left.
TEST(GridHeaders, CaptionsLookAsThePlainHeadersDo) {
  const struct {
    const char* what;
    std::function<void(QTableView&)> set;
  } states[] = {
      {"nothing selected", [](QTableView& v) { v.clearSelection(); }},
      {"one row", [](QTableView& v) { v.selectRow(1); }},
      {"every row", [](QTableView& v) { v.selectAll(); }},
      {"every row, the first column hidden",
       [](QTableView& v) {
         v.setColumnHidden(0, true);
         v.selectAll();
       }},
      {"the sort indicator on the second column",
       [](QTableView& v) {
         v.horizontalHeader()->setSortIndicatorShown(true);
         v.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
         v.selectRow(0);
       }},
      {"right to left, every row",
       [](QTableView& v) {
         v.setLayoutDirection(Qt::RightToLeft);
         v.selectAll();
       }},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.what);
    const auto captions = [&](QHeaderView* header) {
      QStandardItemModel model(4, 4);
      model.setHorizontalHeaderLabels(
          {QStringLiteral("姓名"), QStringLiteral("单位"), QStringLiteral("手机"), QStringLiteral("地址")});
      QTableView view;
      if (header) view.setHorizontalHeader(header);
      view.setModel(&model);
      view.setSelectionBehavior(QAbstractItemView::SelectRows);
      view.resize(500, 200);
      view.show();
      state.set(view);
      return view.horizontalHeader()->grab().toImage();
    };
    const QImage plain = captions(nullptr);
    const QImage ours = captions(new CaptionHeader);
    ASSERT_FALSE(plain.isNull());
    EXPECT_TRUE(ours == plain) << "the captions look otherwise than the plain header's";
  }
}

// A model counting the flags it is asked for.
class CountingModel : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 200000; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 8; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("列%1").arg(section)) : QVariant();
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    ++asked;
    return QAbstractTableModel::flags(index);
  }
  mutable long long asked = 0;
};

// With every row of a long result selected, painting the captions asks the
// model nothing per row.
TEST(GridHeaders, CaptionsOfAWholeLongSelectionAskNothingPerRow) {
  CountingModel model;
  QTableView view;
  view.setHorizontalHeader(new CaptionHeader);
  view.setModel(&model);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.resize(800, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.selectAll();
  ASSERT_EQ(view.selectionModel()->selection().size(), 1);
  model.asked = 0;
  view.horizontalHeader()->viewport()->repaint();
  EXPECT_LT(model.asked, 1000) << "the captions asked the flags of every row";
}

}  // namespace

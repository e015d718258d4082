// Grid headers size themselves without measuring at every opening: the
// caption header measures again when a caption, a hidden column or the font
// changes, and the row numbers take the width the grid gives them.
#include "platform/ui/GridHeaders.h"

#include <QStandardItemModel>
#include <QTableView>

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

}  // namespace

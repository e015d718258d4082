// The splitter grip: five 2 x 2 dots around the bar's centre, rendered into
// images and through a real splitter's handle.
#include "controls/Splitter.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Fill, shadow and light are three different colours, so each pixel shows which part of the grip
// drew it. None of them is black, so a pixel left at the black background fails the check.
const QColor kFill(212, 208, 200);
const QColor kShadow(128, 128, 128);
const QColor kLight(255, 255, 255);

// The grip gets the whole image as its rectangle, so every pixel should end up as fill, shadow or
// light.
QImage render(const QSize& size, bool verticalBar) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  PaintSplitterGrip(p, img.rect(), verticalBar, kFill, kShadow, kLight);
  return img;
}

// Where the dots must be: their top-left pixels.
QList<QPoint> dotOrigins(const QSize& size, bool verticalBar) {
  QList<QPoint> out;
  // Integer halving puts the middle dot at size/2 for both odd and even sizes. A width of 5 gives
  // column 2 and a width of 6 gives column 3.
  const QPoint centre(size.width() / 2, size.height() / 2);
  // Each step is three pixels: a 2 x 2 dot plus a one-pixel gap. For a 6 x 100 vertical bar the
  // centre is (3, 50), so the origins are (3,44), (3,47), (3,50), (3,53) and (3,56).
  for (int i = -2; i <= 2; ++i) out << centre + (verticalBar ? QPoint(0, 3 * i) : QPoint(3 * i, 0));
  return out;
}

// Every pixel of the image, checked against the expected drawing.
void expectGrip(const QImage& img, bool verticalBar) {
  // On short bars some origins fall outside the image, and those dots add no pixels at all.
  const QList<QPoint> dots = dotOrigins(img.size(), verticalBar);
  int shadowPixels = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      QColor expected = kFill;
      // A dot's top-left pixel is shadow and its other three pixels are light. Origins are three
      // apart, so dots never overlap and the loop order cannot change the result.
      for (const QPoint& d : dots) {
        if (x == d.x() && y == d.y())
          expected = kShadow;
        else if (x >= d.x() && x <= d.x() + 1 && y >= d.y() && y <= d.y() + 1)
          expected = kLight;
      }
      if (expected == kShadow) ++shadowPixels;
      // ASSERT leaves the helper at the first wrong pixel, so a broken drawing reports one
      // coordinate rather than thousands.
      ASSERT_EQ(img.pixelColor(x, y), expected) << "pixel " << x << "," << y;
    }
  }
  // Each dot whose origin lies in the image must show exactly one shadow pixel; a clipped dot
  // whose corner is cut off shows none.
  int inside = 0;
  for (const QPoint& d : dots) inside += img.rect().contains(d);
  EXPECT_EQ(shadowPixels, inside);
}

struct GripCase {
  const char* label;
  QSize size;
  bool verticalBar;
  // Worked example for 6 x 10 vertical: the centre is (3,5), so the origins are at y = -1, 2, 5,
  // 8, 11. The first and last fall outside, leaving 3.
  int dotsInside;  // dots whose top-left pixel lies in the bar
};

TEST(SplitterGrip, DotsAlongTheBarAndClippedWhereItIsSmall) {
  // For 12 x 6 horizontal the centre is (6,3) and the origins are at x = 0, 3, 6, 9, 12. The last
  // one lies at the width, so 4 dots are inside. A 1-pixel bar keeps only each dot's shadow pixel
  // and the light pixel below it.
  const QList<GripCase> cases = {
      {"vertical bar", {6, 100}, true, 5},
      {"horizontal bar", {100, 6}, false, 5},
      {"odd sizes", {5, 31}, true, 5},
      {"vertical bar 1 pixel wide", {1, 60}, true, 5},
      {"vertical bar 2 pixels wide", {2, 60}, true, 5},
      {"vertical bar 10 pixels long", {6, 10}, true, 3},
      {"horizontal bar 12 pixels long", {12, 6}, false, 4},
      {"horizontal bar 1 pixel high", {60, 1}, false, 5},
  };
  for (const GripCase& c : cases) {
    SCOPED_TRACE(c.label);
    const QImage img = render(c.size, c.verticalBar);
    expectGrip(img, c.verticalBar);
    int inside = 0;
    for (const QPoint& d : dotOrigins(c.size, c.verticalBar)) inside += img.rect().contains(d);
    EXPECT_EQ(inside, c.dotsInside);
  }
}

// The grip is drawn into a 4 x 8 rectangle at (10,10). Its centre is the rectangle's corner plus
// half its size, (12,14).
TEST(SplitterGrip, DrawsInsideTheGivenRectangleOnly) {
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  PaintSplitterGrip(p, QRect(10, 10, 4, 8), true, kFill, kShadow, kLight);
  p.end();
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Every pixel outside the given rectangle must stay black, which shows the grip clips to its
      // rectangle rather than to the painter's device.
      if (!QRect(10, 10, 4, 8).contains(x, y)) {
        ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
      }
    }
  }
  // Centre (12, 14): the middle dot's shadow pixel.
  EXPECT_EQ(img.pixelColor(12, 14), kShadow);
  // (13,15) is the bottom-right pixel of the middle dot, which is light.
  EXPECT_EQ(img.pixelColor(13, 15), kLight);
}

// The palette's Window, Dark and Light roles are set to the same three colours as the images
// above, so a real handle's painting must match expectGrip exactly.
TEST(SplitterGrip, SplitterHandlesPaintTheGrip) {
  for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    Splitter splitter(orientation);
    splitter.addWidget(new QLabel(QStringLiteral("左")));
    splitter.addWidget(new QLabel(QStringLiteral("右")));
    splitter.setHandleWidth(6);
    QPalette pal = splitter.palette();
    pal.setColor(QPalette::Window, kFill);
    pal.setColor(QPalette::Dark, kShadow);
    pal.setColor(QPalette::Light, kLight);
    splitter.setPalette(pal);
    splitter.resize(200, 120);
    splitter.show();
    // Handle 1 is the one between the two labels; the handle before the first widget is hidden by
    // QSplitter.
    QSplitterHandle* handle = splitter.handle(1);
    // This fails unless the splitter creates its own handle type instead of the default one.
    ASSERT_NE(dynamic_cast<SplitterHandle*>(handle), nullptr);
    // The grab is converted to RGB32 so that pixelColor compares the same way as on the rendered
    // images.
    const QImage img = handle->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), handle->size());
    // Side-by-side panes have a vertical bar: the dots stand one above the other.
    const bool verticalBar = orientation == Qt::Horizontal;
    // This checks that the bar's long side agrees with the orientation assumed one line above
    // before any pixels are compared.
    EXPECT_EQ(verticalBar, handle->height() > handle->width());
    expectGrip(img, verticalBar);
    const QString dir = qEnvironmentVariable("VM_GRAB_DIR");  // enlarged, for a person to look at
    if (!dir.isEmpty())
      img.scaled(img.size() * 8)
          .save(dir + (verticalBar ? QStringLiteral("/splitter-v.png") : QStringLiteral("/splitter-h.png")));
  }
}

}  // namespace

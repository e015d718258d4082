// The gradient banner: band colours and positions of both styles, checked
// pixel by pixel against an independent computation.
#include "dialogs/common/PaintGradient.h"
#include "dialogs/common/WizardForm.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace vm;

namespace {

constexpr TColor kFrom = 0x102030;  // red 0x30, green 0x20, blue 0x10
constexpr TColor kTo = 0xF0C080;    // red 0x80, green 0xC0, blue 0xF0
const QRgb kUntouched = qRgb(1, 2, 3);

// Band i's colour and its first coordinate, worked out with floating point.
QRgb bandColor(int i) {
  // A channel is from + round(i * (to - from) / 255), with halves rounded away from zero. For
  // example, red for band 128 is 48 + round(128 * 80 / 255) = 48 + round(40.16) = 88. Band 255
  // gives exactly the end colour.
  const auto channel = [&](int shift) {
    const int a = (kFrom >> shift) & 0xFF, b = (kTo >> shift) & 0xFF;
    return a + static_cast<int>(std::lround(i * (b - a) / 255.0));
  };
  return qRgb(channel(0), channel(8), channel(16));
}
// Band i starts at round(i * length / 256). A length of 512 gives each band 2 pixels, while a
// length of 7 leaves most bands empty.
int bandStart(int i, int length) { return static_cast<int>(std::lround(i * length / 256.0)); }
// An empty band never matches because its start equals the next band's start. Positions outside 0
// to length - 1 give -1.
int bandAt(int pos, int length) {
  for (int i = 255; i >= 0; --i)
    if (bandStart(i, length) <= pos && pos < bandStart(i + 1, length)) return i;
  return -1;
}

// The image is first filled with kUntouched, so any pixel the painter leaves alone is easy to
// spot.
QImage paint(int style, QSize image, QRect area) {
  QImage img(image, QImage::Format_RGB32);
  img.fill(kUntouched);
  QPainter p(&img);
  PaintGradient(p, style, kFrom, kTo, area);
  return img;
}

// Worked cases: 5 * 3 / 2 = 7.5 gives 8 and -7.5 gives -8. 128 * 61 / 256 = 30.5 gives 31, and 7 *
// 10 / 256 = 0.27 gives 0.
TEST(PaintGradient, MulDivRoundsHalfAwayFromZero) {
  const struct {
    int a, b, c, expected;
  } cases[] = {{5, 3, 2, 8},         {-5, 3, 2, -8},     {5, -3, 2, -8},  {1, 1, 3, 0},  {2, 1, 3, 1},
               {255, -41, 255, -41}, {128, 61, 256, 31}, {7, 10, 256, 0}, {0, 100, 7, 0}};
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(PaintGradient, ColoursHaveRedInTheLowByte) {
  // 14470599 is 0xDCCDC7, whose low byte 0xC7 = 199 is red, middle byte 205 is green and high byte
  // 220 is blue.
  EXPECT_EQ(ColorFromTColor(15790320), QColor(240, 240, 240));
  EXPECT_EQ(ColorFromTColor(14470599), QColor(199, 205, 220));
}

TEST(PaintGradient, StyleZeroRunsLeftToRightInWideAndNarrowAreas) {
  for (const int width : {512, 300, 100, 7}) {
    // The image is 5 columns wider and 3 rows taller than the area, so the test can check that
    // nothing is painted past its right and bottom edges.
    const QImage img = paint(0, QSize(width + 5, 9), QRect(0, 0, width, 6));
    for (int x = 0; x < width; ++x) {
      const QRgb expected = bandColor(bandAt(x, width));
      ASSERT_EQ(img.pixel(x, 0), expected) << "width " << width << " x " << x;
      ASSERT_EQ(img.pixel(x, 5), expected) << "width " << width << " x " << x;
    }
    EXPECT_EQ(img.pixel(width, 0), kUntouched) << "right of the area";
    EXPECT_EQ(img.pixel(0, 6), kUntouched) << "below the area";
  }
  // The first and last columns of a wide area are the two colours themselves.
  const QImage wide = paint(0, QSize(256, 1), QRect(0, 0, 256, 1));
  EXPECT_EQ(wide.pixel(0, 0), qRgb(0x30, 0x20, 0x10));
  EXPECT_EQ(wide.pixel(255, 0), qRgb(0x80, 0xC0, 0xF0));
}

TEST(PaintGradient, StyleOneRunsTopToBottom) {
  for (const int height : {61, 256, 3}) {
    const QImage img = paint(1, QSize(10, height + 2), QRect(0, 0, 8, height));
    for (int y = 0; y < height; ++y) {
      const QRgb expected = bandColor(bandAt(y, height));
      ASSERT_EQ(img.pixel(0, y), expected) << "height " << height << " y " << y;
      ASSERT_EQ(img.pixel(7, y), expected) << "height " << height << " y " << y;
    }
    EXPECT_EQ(img.pixel(8, 0), kUntouched);
    EXPECT_EQ(img.pixel(0, height), kUntouched);
  }
  // Rows differ, columns do not.
  const QImage img = paint(1, QSize(40, 61), QRect(0, 0, 40, 61));
  EXPECT_NE(img.pixel(0, 0), img.pixel(0, 60));
  EXPECT_EQ(img.pixel(0, 30), img.pixel(39, 30));
}

TEST(PaintGradient, EmptyAreaPaintsNothing) {
  // A default QRect is empty, and painting into it leaves every pixel untouched.
  const QImage img = paint(0, QSize(4, 4), QRect());
  EXPECT_EQ(img.pixel(0, 0), kUntouched);
}

TEST(PaintGradient, WizardBannerRunsFromTheFormColourDownToItsBlueGrey) {
  WizardForm form;
  form.resize(400, 300);
  form.show();
  // The grab is converted to RGB32 so its pixels compare directly with qRgb values.
  const QImage banner = form.PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(banner.height(), WizardForm::BannerHeight);
  const int x = banner.width() - 2;  // clear of the labels
  EXPECT_EQ(banner.pixel(x, 0), qRgb(240, 240, 240));
  // The bottom row is 14470599, that is 199, 205, 220. The top row matches the form's window
  // colour of 240 grey.
  EXPECT_EQ(banner.pixel(x, banner.height() - 1), qRgb(199, 205, 220));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(240, 240, 240));
}

}  // namespace

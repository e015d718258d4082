// The font colour of a grid row from the record's TextColor value.
#include "mainwindow/view/RecordColors.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// The value's lowest byte is red and its third byte blue, so 0xFF0000 gives blue and 255 gives
// red. Strings are trimmed before parsing. Blank, non-numeric and 16777215 (0xFFFFFF) all give no
// colour.
TEST(RecordColors, RecordTextColourFromTextColor) {
  struct Case {
    QVariant value;
    std::optional<QColor> colour;
  };
  const QList<Case> cases = {
      {QVariant(), std::nullopt},
      {QStringLiteral("  "), std::nullopt},
      {16777215, std::nullopt},
      {QStringLiteral(" 16777215 "), std::nullopt},
      {QStringLiteral("red"), std::nullopt},
      {255, QColor(255, 0, 0)},
      {QStringLiteral(" 255 "), QColor(255, 0, 0)},
      {0, QColor(0, 0, 0)},
      {0xFF0000, QColor(0, 0, 255)},
      {0x00FF00, QColor(0, 255, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toString().toStdString());
    EXPECT_EQ(RecordTextColor(c.value), c.colour);
  }
}

}  // namespace

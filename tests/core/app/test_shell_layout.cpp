// The frame's arithmetic: card placement, the search window's stretching,
// the floating window's position rule, and theme and tab-style codes.
#include "core/app/ConfigFile.h"
#include "core/app/ShellLayout.h"
#include "platform/files/IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

// Each row gives a frame width and dock and the placement PlaceCardPanel must return. A docked
// card is centred at (width - 450) / 2, so 1000 gives 275, and a width of 450 or less puts it at
// 0. An Own dock sits 12 down with height 257, an Other dock sits at the top with height 229, and
// only Floating sets a panel width (446 by 225).
TEST(ShellLayout, CardPanelPlacementPerWidthAndDock) {
  struct Case {
    int width;
    CardDock dock;
    int left, top, height;
    std::optional<int> panelWidth;
  } const cases[] = {
      {1000, CardDock::Own, 275, 12, 257, std::nullopt},  // centred
      {452, CardDock::Own, 1, 12, 257, std::nullopt},
      {451, CardDock::Own, 0, 12, 257, std::nullopt},  // (451 - 450) / 2 rounds down
      {450, CardDock::Own, 0, 12, 257, std::nullopt},  // not wider than the card
      {300, CardDock::Other, 0, 0, 229, std::nullopt},
      {1000, CardDock::Other, 275, 0, 229, std::nullopt},
      {1000, CardDock::Floating, 0, 0, 225, 446},  // floating: fixed size, card at 0, 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const CardPlacement p = PlaceCardPanel(c.width, c.dock);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.panelHeight, c.height);
    // panelWidth stays empty in every docked row, so a filled width here marks the floating panel
    // alone.
    EXPECT_EQ(p.panelWidth, c.panelWidth);
  }
}

// The box appears only when stretching is true and the width exceeds 140. It then starts at 4 and
// is 15 narrower than the window, so 300 gives 285 and 141 gives 126.
TEST(ShellLayout, KeyWordBoxStretchesOnlyInADockAndAbove140) {
  struct Case {
    int width;
    bool stretching;
    std::optional<int> boxWidth;
  } const cases[] = {
      {300, true, 285}, {141, true, 126}, {140, true, std::nullopt}, {300, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto box = SearchKeyBoxGeometry(c.width, c.stretching);
    // Checking presence first keeps the dereference below from touching an empty optional.
    ASSERT_EQ(box.has_value(), c.boxWidth.has_value());
    if (box) {
      EXPECT_EQ(box->left, 4);
      EXPECT_EQ(box->width, *c.boxWidth);
    }
  }
  EXPECT_EQ(SearchWindowHeight(24, 21), 50);
}

// A stored coordinate is kept while it is no greater than the extent, negatives included; beyond
// the extent it falls back to 10. So 1024 in 1024 stays, but 1025 becomes 10, and with extent 0 a
// stored 10 gives the same 10 either way.
TEST(ShellLayout, FloatingPositionFallsBackPerCoordinate) {
  struct Case {
    int stored, extent, placed;
  } const cases[] = {
      {500, 1024, 500}, {1024, 1024, 1024}, {1025, 1024, 10}, {-40, 1024, -40}, {10, 0, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatCoordinate(c.stored, c.extent), c.placed) << c.stored;
}

TEST(ShellLayout, ThemeNamesAndSkinCodesRoundTrip) {
  // The list holds eight themes with Default first. Each name maps to its skin code and back, and
  // IsKnownTheme accepts the name in lower case.
  ASSERT_EQ(ThemeItems().size(), 8);
  EXPECT_STREQ(ThemeItems().first().theme, "Default");
  for (const ThemeItem& item : ThemeItems()) {
    SCOPED_TRACE(item.theme);
    EXPECT_EQ(SkinCodeOfTheme(QString::fromLatin1(item.theme)), item.skinCode);
    EXPECT_EQ(SkinName(item.skinCode), QString::fromLatin1(item.theme));
    EXPECT_TRUE(IsKnownTheme(QString::fromLatin1(item.theme).toLower()));
  }
  // Names outside the list give SkinNone, and an empty name is not a known theme.
  EXPECT_EQ(SkinCodeOfTheme(QStringLiteral("Office2003")), SkinNone);  // a caption, not a theme
  EXPECT_FALSE(IsKnownTheme(QString()));

  // [View] Skin 7 reads as no skin and is saved as 10.
  QTemporaryDir dir;
  IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
  ASSERT_TRUE(ini.writeInteger(QStringLiteral("View"), QStringLiteral("Skin"), 7));
  MainWindowSettings layout;
  ProgramOptionsRecord options;
  // ReadConfig takes the program folder as well as the file; the skin it reads from a stored 7
  // shows as Default through SkinName.
  ReadConfig(ini, dir.path(), &layout, &options);
  EXPECT_EQ(SkinName(layout.Skin.value()), QStringLiteral("Default"));
  ASSERT_TRUE(WriteConfig(ini, layout, options));
  EXPECT_EQ(ini.readInteger(QStringLiteral("View"), QStringLiteral("Skin"), -1), 10);
}

// Codes 6, 8, 10 and 9 are the menu's entries. From the menu, OneNote leaves the pinyin bar and
// grid look unchanged, and Slanted leaves the grid look unchanged. At load every code gets both,
// falling back to UltraFlat and lfUltraFlat, and the unlisted 7 behaves like 6.
TEST(ShellLayout, TabStylesFromTheMenuAndAtLoad) {
  struct Case {
    int code;
    const char* page;
    std::optional<QString> pinyinItem, gridItem;  // chosen from the menu
    const char* pinyinLoad;
    const char* gridLoad;
  } const cases[] = {
      {6, "UltraFlat", QStringLiteral("UltraFlat"), QStringLiteral("lfUltraFlat"), "UltraFlat", "lfUltraFlat"},
      {8, "Office11", QStringLiteral("Office11"), QStringLiteral("lfOffice11"), "Office11", "lfOffice11"},
      {10, "OneNote", std::nullopt, std::nullopt, "UltraFlat", "lfUltraFlat"},
      {9, "Slanted", QStringLiteral("Slanted"), std::nullopt, "Slanted", "lfUltraFlat"},
      {7, "UltraFlat", QStringLiteral("UltraFlat"), QStringLiteral("lfUltraFlat"), "UltraFlat", "lfUltraFlat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const TabStyleLook item = TabStyleOfItem(c.code);
    EXPECT_EQ(item.pageControl, QLatin1String(c.page));
    EXPECT_EQ(item.pinyinBar, c.pinyinItem);
    EXPECT_EQ(item.gridLook, c.gridItem);
    const TabStyleLook load = TabStyleAtLoad(c.code);
    EXPECT_EQ(load.pageControl, QLatin1String(c.page));
    EXPECT_EQ(load.pinyinBar, QString::fromLatin1(c.pinyinLoad));
    EXPECT_EQ(load.gridLook, QString::fromLatin1(c.gridLoad));
  }
  QList<int> codes;
  for (const TabStyleItem& item : TabStyleItems()) codes << item.pageStyle;
  EXPECT_EQ(codes, (QList<int>{6, 8, 10, 9}));  // Flat, Office2003, OneNote, Slanted
}

#pragma once
// The arithmetic of the main window's frame, kept apart from the widgets so
// it can be checked without a window: where the card sits in the card
// panel, how the search window stretches, where the floating window goes,
// and what the theme and tab-style choices mean.

#include <QString>
#include <QStringList>

#include <optional>

namespace vm {

// --- Card panel ------------------------------------------------------------
// The card is 450 pixels wide and centred in a panel at least 451 wide.
constexpr int kCardWidth = 450;
int CardLeft(int panelWidth);

enum class CardDock { Own, Other, Floating };

struct CardPlacement {
  int left = 0;  // of the inner panel
  int top = 0;
  std::optional<int> panelWidth;  // only a floating panel gets a width
  int panelHeight = 0;
};
// The inner panel's place and the panel's size for a panel of panelWidth
// docked in its own dock, in another dock, or floating.
CardPlacement PlaceCardPanel(int panelWidth, CardDock dock);

// --- Search window -----------------------------------------------------------
struct KeyBoxGeometry {
  int left = 0;
  int width = 0;
};
// A stretching search window wider than 140 places its key-word box at
// left 4, its width less 15; otherwise the box stays as it is.
std::optional<KeyBoxGeometry> SearchKeyBoxGeometry(int windowWidth, bool stretching);
// The search window's height: the key-word box's top and height plus 5.
int SearchWindowHeight(int keyBoxTop, int keyBoxHeight);

// --- Floating window -----------------------------------------------------
constexpr int kFloatDefaultPos = 10;
// A coordinate beyond the screen (left past its width, top past its height)
// becomes 10; each coordinate on its own, negatives kept.
int FloatCoordinate(int stored, int screenExtent);

// --- Themes ----------------------------------------------------------------
// The theme menu's items in order: "取消皮肤" then the seven themes.
struct ThemeItem {
  const char* caption;
  const char* theme;
  int skinCode;  // [View] Skin
};
const QList<ThemeItem>& ThemeItems();
// The [View] Skin code of a theme name; no skin for an unknown one.
int SkinCodeOfTheme(const QString& theme);
bool IsKnownTheme(const QString& theme);

// --- Tab styles --------------------------------------------------------------
struct TabStyleItem {
  const char* caption;
  int pageStyle;  // [View] PageStyle
};
const QList<TabStyleItem>& TabStyleItems();

// What a tab style changes: the editor page control always; the pinyin tab
// bar and the customer and contact grids only where the choice says so.
struct TabStyleLook {
  QString pageControl;
  std::optional<QString> pinyinBar;
  std::optional<QString> gridLook;
};
// Chosen from the menu.
TabStyleLook TabStyleOfItem(int pageStyle);
// Read from Config.ini at the start: every part gets a look.
TabStyleLook TabStyleAtLoad(int pageStyle);

}  // namespace vm

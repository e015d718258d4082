/*
 * Pure layout arithmetic for the main window: centring the card, sizing the card panel per dock,
 * stretching the search key box, resetting the floating window's position, and mapping theme and
 * tab-style choices to skin codes and look names. The theme and tab-style lists are function-local
 * statics built on first call. The two look functions pass the stored code through
 * NormalizePageStyle and PageStyleName from the config header before choosing.
 */
#include "core/app/ShellLayout.h"

#include "core/app/ConfigFile.h"

namespace vm {

// E.g. panel 500: (500 − 450) / 2 = 25; a panel of 450 or narrower puts the card at 0.
int CardLeft(int panelWidth) { return panelWidth > kCardWidth ? (panelWidth - kCardWidth) / 2 : 0; }

CardPlacement PlaceCardPanel(int panelWidth, CardDock dock) {
  CardPlacement p;
  switch (dock) {
    case CardDock::Floating:
      // Only the floating case sets a width; the docked cases leave panelWidth unset.
      p.panelWidth = 446;
      p.panelHeight = 225;
      break;
    case CardDock::Own:
      p.left = CardLeft(panelWidth);
      p.top = 12;
      p.panelHeight = 257;
      break;
    case CardDock::Other:
      p.left = CardLeft(panelWidth);
      p.panelHeight = 229;
      break;
  }
  return p;
}

std::optional<KeyBoxGeometry> SearchKeyBoxGeometry(int windowWidth, bool stretching) {
  if (!stretching || windowWidth <= 140) return std::nullopt;
  // E.g. a window 300 wide gives a box at left 4, 285 wide.
  return KeyBoxGeometry{4, windowWidth - 15};
}

int SearchWindowHeight(int keyBoxTop, int keyBoxHeight) { return keyBoxTop + keyBoxHeight + 5; }

int FloatCoordinate(int stored, int screenExtent) { return stored > screenExtent ? kFloatDefaultPos : stored; }

const QList<ThemeItem>& ThemeItems() {
  static const QList<ThemeItem> items = {
      {"取消皮肤", "Default", SkinNone},      {"OfficeXP", "OfficeXP", 0}, {"Office2003", "Office11Adaptive", 1},
      {"Nexos3", "Nexos3", 2},              {"Dream", "Dream", 3},       {"SentimoX", "SentimoX", 4},
      {"Aluminum", "Aluminum", 5},          {"Tristan", "Tristan", 6},
  };
  return items;
}

int SkinCodeOfTheme(const QString& theme) {
  // Theme names match without regard to case, so "office11adaptive" gives skin 1.
  for (const ThemeItem& item : ThemeItems())
    if (theme.compare(QLatin1String(item.theme), Qt::CaseInsensitive) == 0) return item.skinCode;
  return SkinNone;
}

bool IsKnownTheme(const QString& theme) {
  for (const ThemeItem& item : ThemeItems())
    if (theme.compare(QLatin1String(item.theme), Qt::CaseInsensitive) == 0) return true;
  return false;
}

const QList<TabStyleItem>& TabStyleItems() {
  static const QList<TabStyleItem> items = {
      {"Flat", PageStyleUltraFlat},
      {"Office2003", PageStyleOffice11},
      {"OneNote", PageStyleOneNote},
      {"Slanted", PageStyleSlanted},
  };
  return items;
}

TabStyleLook TabStyleOfItem(int pageStyle) {
  const int code = NormalizePageStyle(pageStyle);
  TabStyleLook look;
  look.pageControl = PageStyleName(code);
  switch (code) {
    case PageStyleOffice11:
      look.pinyinBar = QStringLiteral("Office11");
      look.gridLook = QStringLiteral("lfOffice11");
      break;
    case PageStyleSlanted:
      look.pinyinBar = QStringLiteral("Slanted");
      break;
    // OneNote leaves both the pinyin bar and the grids untouched: both optionals stay empty.
    case PageStyleOneNote:
      break;
    default:
      look.pinyinBar = QStringLiteral("UltraFlat");
      look.gridLook = QStringLiteral("lfUltraFlat");
      break;
  }
  return look;
}

TabStyleLook TabStyleAtLoad(int pageStyle) {
  const int code = NormalizePageStyle(pageStyle);
  TabStyleLook look;
  look.pageControl = PageStyleName(code);
  // At load OneNote has no pinyin-bar look of its own and gets UltraFlat; the grids are Office11
  // only for that style, else UltraFlat.
  look.pinyinBar = code == PageStyleOneNote ? QStringLiteral("UltraFlat") : PageStyleName(code);
  look.gridLook = code == PageStyleOffice11 ? QStringLiteral("lfOffice11") : QStringLiteral("lfUltraFlat");
  return look;
}

}  // namespace vm

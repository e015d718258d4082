/*
 * Builds Qt style sheets from fixed colour tables and applies them: a theme sheet for the main
 * window's menu bar, tool bars, status bar, docks and menus, tab sheets for tab bars, and header
 * sheets for grids. Each applier records the name it used in a dynamic property on the widget
 * (vmTheme, vmTabStyle, vmGridLook). AppliedTheme reads vmTheme back. Every sheet is set through
 * SetStyleSheetIfChanged, so applying the same look twice does not repolish anything.
 */
#include "mainwindow/frame/Themes.h"

#include <QColor>
#include <QHeaderView>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

namespace vm {

namespace {

// Colours are "#RRGGBB" strings. Pairs named top and bottom form vertical gradients.
struct ThemeColors {
  const char* name;
  const char* barTop;
  const char* barBottom;
  const char* border;
  const char* text;
  const char* hot;        // item under the mouse or open menu
  const char* hotBorder;
  const char* menu;       // drop-down menus
};

// Loosely after the looks the names stand for.
constexpr ThemeColors kThemes[] = {
    {"OfficeXP", "#F9F8F7", "#ECE9D8", "#ACA899", "#000000", "#C1D2EE", "#316AC5", "#FCFCF9"},
    {"Office11Adaptive", "#E3EFFF", "#9EBEF5", "#6591CD", "#000000", "#FFE7A2", "#000080", "#F6F6F6"},
    {"Nexos3", "#6A6A6A", "#3A3A3A", "#202020", "#FFFFFF", "#7DA7D9", "#C8DAF0", "#F2F2F2"},
    {"Dream", "#F6F1FB", "#D6C6EA", "#9C86BC", "#2A1A40", "#F9D9A8", "#C08A3E", "#FBF8FE"},
    {"SentimoX", "#F1F3F7", "#C3CAD6", "#8791A3", "#101828", "#A9C1E6", "#3F5F96", "#F7F8FA"},
    {"Aluminum", "#F3F3F3", "#B9B9B9", "#7E7E7E", "#000000", "#FFFFFF", "#6E6E6E", "#F4F4F4"},
    {"Tristan", "#EAF3E0", "#B5CF9A", "#6E8F4E", "#1A2A0E", "#FBE39C", "#B08A1A", "#F8FBF5"},
};

// Case-insensitive linear search. "Default" is not in the table, so it gives null, as any unknown
// name does.
const ThemeColors* colorsOf(const QString& theme) {
  for (const ThemeColors& c : kThemes)
    if (theme.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

// A disabled caption: the text colour two thirds of the way to the bar's, so
// it reads as dimmed on light and on dark bars alike.
QString dimmedText(const ThemeColors& c) {
  const QColor text(QLatin1String(c.text));
  const QColor top(QLatin1String(c.barTop)), bottom(QLatin1String(c.barBottom));
  // Integer division throughout. For OfficeXP: red = (0 + 2 * ((249 + 236) / 2)) / 3 = (0 + 484) /
  // 3 = 161.
  const auto mix = [](int t, int b1, int b2) { return (t + 2 * ((b1 + b2) / 2)) / 3; };
  return QColor(mix(text.red(), top.red(), bottom.red()), mix(text.green(), top.green(), bottom.green()),
                mix(text.blue(), top.blue(), bottom.blue()))
      .name();
}

// Vertical gradient: top colour at the top edge, bottom colour at the bottom.
QString gradient(const char* top, const char* bottom) {
  return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
      .arg(QLatin1String(top), QLatin1String(bottom));
}

// tab and tabEnd form the gradient of unselected tabs, selected and selectedEnd the gradient of
// the open tab. radius is the px of the two corners away from the pages.
struct TabColors {
  const char* tab;
  const char* tabEnd;
  const char* selected;
  const char* selectedEnd;
  const char* border;
  int radius;
};

QString tabSheet(const TabColors& c, bool south) {
  // The open edge of a tab faces the pages: the bottom of a top tab, the
  // top of a bottom one.
  const QString open = south ? QStringLiteral("top") : QStringLiteral("bottom");
  const QString corners = south ? QStringLiteral("border-bottom-left-radius:%1px; border-bottom-right-radius:%1px;")
                                : QStringLiteral("border-top-left-radius:%1px; border-top-right-radius:%1px;");
  // margin-right:-1px overlaps neighbouring tabs, so adjacent borders draw as one line. Hover on
  // an unselected tab uses the flat start colour of the selected one.
  return QStringLiteral(
             "QTabBar::tab { background:%1; border:1px solid %3; border-%4:none; %5 padding:3px 10px; "
             "margin-right:-1px; }"
             "QTabBar::tab:selected { background:%2; }"
             "QTabBar::tab:hover:!selected { background:%6; }")
      .arg(gradient(c.tab, c.tabEnd), gradient(c.selected, c.selectedEnd), QLatin1String(c.border), open,
           corners.arg(c.radius), QLatin1String(c.selected));
}

// The tables are static, so the returned pointers stay valid. Any name not listed falls back to
// the flat table. "Slanted" gives null, which the callers turn into triangular tabs with no sheet.
const TabColors* tabColorsOf(const QString& style) {
  static const TabColors ultraFlat{"#F4F4F4", "#F4F4F4", "#FFFFFF", "#FFFFFF", "#A0A0A0", 0};
  static const TabColors office11{"#FFFFFF", "#C4DAFA", "#FFF3CF", "#FFD58C", "#6591CD", 3};
  static const TabColors oneNote{"#FDF3C8", "#F2DC8E", "#FFFFFF", "#FFFFFF", "#8A9CB8", 7};
  if (style == QLatin1String("Office11")) return &office11;
  if (style == QLatin1String("OneNote")) return &oneNote;
  if (style == QLatin1String("Slanted")) return nullptr;  // drawn by the style's triangular tabs
  return &ultraFlat;
}

}  // namespace

void SetStyleSheetIfChanged(QWidget* widget, const QString& sheet) {
  // Setting a sheet polishes the widget and all it holds again even when
  // the text is the one it has: on the main window that is a tenth of a
  // second. Widgets added later take the sheet in place without it.
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QString ThemeStyleSheet(const QString& theme) {
  const ThemeColors* c = colorsOf(theme);
  // An unknown theme gives an empty sheet, which clears the window's look back to the platform
  // style.
  if (!c) return {};
  const QString bar = gradient(c->barTop, c->barBottom);
  const QString text = QLatin1String(c->text);
  const QString border = QLatin1String(c->border);
  const QString hot = QLatin1String(c->hot);
  const QString hotBorder = QLatin1String(c->hotBorder);
  return QStringLiteral(
             "QMenuBar#bxbarMain { background:%1; color:%2; border-bottom:1px solid %3; }"
             "QMenuBar#bxbarMain::item { background:transparent; padding:3px 8px; }"
             "QMenuBar#bxbarMain::item:selected { background:%4; color:#000000; border:1px solid %5; }"
             "QToolBar { background:%1; border:1px solid %3; spacing:2px; }"
             "QToolBar QToolButton { color:%2; border:1px solid transparent; padding:2px; }"
             "QToolBar QToolButton:hover { background:%4; color:#000000; border:1px solid %5; }"
             "QToolBar QToolButton:disabled { color:%7; }"
             "QToolBar QToolButton:checked, QToolBar QToolButton:pressed { background:%5; color:#FFFFFF; }"
             "QStatusBar#RzSBar { background:%1; color:%2; border-top:1px solid %3; }"
             "QStatusBar#RzSBar QLabel { color:%2; }"
             "QDockWidget { color:%2; }"
             "QDockWidget::title { background:%1; border:1px solid %3; padding:2px 4px; }"
             "QMenu { background:%6; border:1px solid %3; }"
             "QMenu::item:selected { background:%4; color:#000000; }")
      .arg(bar, text, border, hot, hotBorder, QLatin1String(c->menu), dimmedText(*c));
}

void ApplyTheme(QMainWindow* window, const QString& theme) {
  const ThemeColors* c = colorsOf(theme);
  // The property holds the table's spelling, so "officexp" is stored as "OfficeXP". An unknown
  // name is stored as "Default".
  const QString name = c ? QLatin1String(c->name) : QStringLiteral("Default");
  SetStyleSheetIfChanged(window, ThemeStyleSheet(name));
  window->setProperty("vmTheme", name);
}

QString AppliedTheme(const QMainWindow* window) {
  const QString name = window->property("vmTheme").toString();
  // A window no theme has been applied to yet reads as "Default".
  return name.isEmpty() ? QStringLiteral("Default") : name;
}

void ApplyPageControlStyle(QTabWidget* pages, const QString& style) {
  const TabColors* c = tabColorsOf(style);
  // The property keeps the style name as given, even one that fell back to the flat table.
  pages->setTabShape(c ? QTabWidget::Rounded : QTabWidget::Triangular);
  // On the tab bar, all the sheet draws: on the page control it would
  // polish every editor of every page again, tens of milliseconds.
  SetStyleSheetIfChanged(pages->tabBar(), c ? tabSheet(*c, false) : QString());
  pages->setProperty("vmTabStyle", style);
}

void ApplyTabBarStyle(QTabBar* bar, const QString& style) {
  const TabColors* c = tabColorsOf(style);
  // The bar keeps its side and switches only between rounded and triangular. West and East shapes
  // are treated as the top side.
  const bool south = bar->shape() == QTabBar::RoundedSouth || bar->shape() == QTabBar::TriangularSouth;
  if (south)
    bar->setShape(c ? QTabBar::RoundedSouth : QTabBar::TriangularSouth);
  else
    bar->setShape(c ? QTabBar::RoundedNorth : QTabBar::TriangularNorth);
  SetStyleSheetIfChanged(bar, c ? tabSheet(*c, south) : QString());
  bar->setProperty("vmTabStyle", style);
}

void ApplyGridLook(QTableView* grid, const QString& look) {
  // Any look other than "lfOffice11" gets the flat header, and the property records "lfUltraFlat".
  const bool office = look == QLatin1String("lfOffice11");
  const QString header =
      office ? QStringLiteral(
                   "QHeaderView::section { background:%1; border:none; border-right:1px solid #9EB6CE; "
                   "border-bottom:1px solid #6591CD; padding:2px 4px; }")
                   .arg(gradient("#F6FAFF", "#C4DAFA"))
             : QStringLiteral(
                   "QHeaderView::section { background:#F4F4F4; border:none; border-right:1px solid #C8C8C8; "
                   "border-bottom:1px solid #A0A0A0; padding:2px 4px; }");
  SetStyleSheetIfChanged(grid->horizontalHeader(), header);
  grid->setProperty("vmGridLook", office ? QStringLiteral("lfOffice11") : QStringLiteral("lfUltraFlat"));
}

}  // namespace vm

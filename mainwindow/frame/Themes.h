#pragma once
// Themes ("皮肤") of the main window's bars and the tab styles ("信息栏样式")
// of the editor pages, the pinyin tab bar and the grids: our own colours
// and style sheets, one set per name.

#include <QString>

class QMainWindow;
class QTabBar;
class QTabWidget;
class QTableView;
class QWidget;

namespace vm {

// Sets `sheet` unless the widget has it already (a repeated sheet would
// polish the widget and everything in it again for nothing).
void SetStyleSheetIfChanged(QWidget* widget, const QString& sheet);

// The style sheet of a theme's menu bar, tool bars, docks and status bar;
// empty for "Default" and any name we do not know.
QString ThemeStyleSheet(const QString& theme);
// Applies the theme to the window's bars (and keeps its name in the
// window's "vmTheme" property).
void ApplyTheme(QMainWindow* window, const QString& theme);
QString AppliedTheme(const QMainWindow* window);

// Tab styles by their names: "UltraFlat", "Office11", "OneNote", "Slanted".
// Each keeps its name in the control's "vmTabStyle" property.
void ApplyPageControlStyle(QTabWidget* pages, const QString& style);
void ApplyTabBarStyle(QTabBar* bar, const QString& style);
// Grid looks "lfUltraFlat" and "lfOffice11" (property "vmGridLook").
void ApplyGridLook(QTableView* grid, const QString& look);

}  // namespace vm

/*
 * Maps the platform's named system colours onto roles of the application palette, which is read
 * afresh on each call so a theme change shows at once. Each named function picks one palette group
 * and role, and SystemColor turns a numeric index into a colour, reusing those functions where a
 * role is shared and falling back to window text for any index without a case.
 */
#include "controls/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace vm::syscolor {
namespace {
// Returns a copy of the application-wide palette, not a widget's own, so every lookup below
// follows the current desktop theme.
QPalette Palette() { return QGuiApplication::palette(); }
}  // namespace

QColor ActiveCaption() { return Palette().color(QPalette::Active, QPalette::Highlight); }
QColor InactiveCaptionText() { return Palette().color(QPalette::Disabled, QPalette::Text); }
QColor Window() { return Palette().color(QPalette::Active, QPalette::Base); }
QColor WindowText() { return Palette().color(QPalette::Active, QPalette::Text); }
QColor BtnFace() { return Palette().color(QPalette::Active, QPalette::Button); }
QColor BtnShadow() { return Palette().color(QPalette::Active, QPalette::Dark); }
QColor BtnHighlight() { return Palette().color(QPalette::Active, QPalette::Light); }
QColor BtnText() { return Palette().color(QPalette::Active, QPalette::ButtonText); }
QColor ScrollBar() { return Palette().color(QPalette::Active, QPalette::Midlight); }
QColor InfoBk() { return Palette().color(QPalette::Active, QPalette::ToolTipBase); }

// Several indices share a role, e.g. 2 and 13 both give the active highlight; index 8 and any
// index outside the cases (such as 25 or -1) reach the default and give window text.
QColor SystemColor(int index) {
  const QPalette p = Palette();
  switch (index) {
    case 0:
      return ScrollBar();
    case 1:   // desktop
    case 12:  // application work space
      return p.color(QPalette::Active, QPalette::Dark);
    case 2:   // active caption
    case 13:  // highlight
      return ActiveCaption();
    case 3:  // inactive caption
      return p.color(QPalette::Inactive, QPalette::Highlight);
    case 4:  // menu
      return p.color(QPalette::Active, QPalette::Window);
    case 5:
      return Window();
    case 6:  // window frame
    case 21:
      return p.color(QPalette::Active, QPalette::Shadow);
    case 7:  // menu text
      return p.color(QPalette::Active, QPalette::WindowText);
    case 9:   // caption text
    case 14:  // highlighted text
      return p.color(QPalette::Active, QPalette::HighlightedText);
    case 10:
    case 11:
    case 15:
      return BtnFace();
    case 16:
      return BtnShadow();
    case 17:
    case 19:
      return InactiveCaptionText();
    case 18:
      return BtnText();
    case 20:
    case 22:
      return BtnHighlight();
    case 23:
      return p.color(QPalette::Active, QPalette::ToolTipText);
    case 24:
      return InfoBk();
    default:
      return WindowText();
  }
}

}  // namespace vm::syscolor

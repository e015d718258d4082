#include "controls/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace vm::syscolor {
namespace {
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

}  // namespace vm::syscolor

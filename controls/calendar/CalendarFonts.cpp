/*
 * Builds a font whose family list starts with the requested Windows name and, for the names known
 * here, continues with installed families that Qt tries in order when the first is missing.
 */
#include "controls/calendar/CalendarFonts.h"

#include <QStringList>

namespace vm {

QFont UiFont(const QString& windowsFamily, int pointSize, bool bold, bool italic) {
  QStringList families{windowsFamily};
  if (windowsFamily == u"SimSun")
    families << QStringLiteral("宋体") << QStringLiteral("NSimSun") << QStringLiteral("Noto Serif CJK SC");
  else if (windowsFamily == u"SimHei")
    families << QStringLiteral("黑体") << QStringLiteral("Noto Sans CJK SC");
  else if (windowsFamily == u"Arial" || windowsFamily == u"Arial Black" || windowsFamily == u"MS Sans Serif")
    families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
  else if (windowsFamily == u"Times New Roman")
    families << QStringLiteral("Liberation Serif") << QStringLiteral("DejaVu Serif");
  QFont font;
  font.setFamilies(families);
  // A size of zero or below keeps the default point size of a plain QFont.
  if (pointSize > 0) font.setPointSize(pointSize);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace vm

/*
 * Pads a person name to a common display width, telling all-double-byte names from all-single-byte
 * ones by comparing the GBK byte count with the character count.
 */
#include "core/app/PersonName.h"

#include "platform/text/Gbk.h"

namespace vm {

QString PadPersonName(const QString& name) {
  const qsizetype chars = name.size();
  if (chars == 0) return name;
  const qsizetype bytes = ToGbk(name).size();
  if (bytes == 2 * chars) {
    switch (chars) {
      case 1:
        return name + QString(6, QLatin1Char(' '));
      case 2:
        // Two U+3000 full-width spaces go between the two characters.
        return name.left(1) + QString(2, QChar(0x3000)) + name.mid(1);
      case 3:
        return name.mid(0, 1) + QLatin1Char(' ') + name.mid(1, 1) + QLatin1Char(' ') + name.mid(2, 1);
      default:
        return name;
    }
  }
  if (bytes == chars) return name.leftJustified(7, QLatin1Char(' '));
  return name;
}

}  // namespace vm

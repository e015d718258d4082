#include "mainwindow/view/RecordColors.h"

namespace vm {

std::optional<QColor> RecordTextColor(const QVariant& textColor) {
  const QString text = textColor.toString().trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value == 16777215) return std::nullopt;
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace vm

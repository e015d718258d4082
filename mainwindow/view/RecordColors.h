#pragma once
// The font colour of a customer row.

#include <QColor>
#include <QVariant>

#include <optional>

namespace vm {

// The font colour a TextColor value asks for (a colour value with blue in
// the high byte); none for an empty value, white (16777215) or a text that
// is not a number.
std::optional<QColor> RecordTextColor(const QVariant& textColor);

}  // namespace vm

#pragma once
// Customer numbers (CLIENTINFO.AutoID): a pattern with exactly one integer
// conversion ("A%.4d" gives A0042 for 42) and a running counter. Patterns
// come from Config.ini and the number panel, so they are checked here and
// never handed to a printf-style formatter.

#include <QString>

#include <optional>

namespace vm {

// The number for `count`, or nothing (with the reason in *error) when the
// pattern does not hold exactly one conversion of the form
// %[-][width][.precision]d (also u, x): "%%" stands for a "%".
std::optional<QString> FormatAutoID(const QString& pattern, qint64 count, QString* error = nullptr);
bool IsValidAutoIDFormat(const QString& pattern);

// A valid pattern taken apart: the texts around its one conversion ("%%"
// already made "%") and the conversion's parts.
struct AutoIDPattern {
  QString prefix, suffix;
  bool leftAligned = false;
  int width = 0;
  int precision = -1;  // -1: none
  QChar kind;          // 'd', 'u' or 'x'
};
std::optional<AutoIDPattern> ParseAutoIDFormat(const QString& pattern);

// The message when a pattern is refused.
QString InvalidAutoIDFormatText(const QString& pattern);

}  // namespace vm

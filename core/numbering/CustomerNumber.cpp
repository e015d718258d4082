/*
 * Turns a customer-number pattern and a counter value into text without handing the pattern to a
 * printf-style formatter. FormatAutoID walks the pattern once: it copies plain text, makes "%%" a
 * "%", and parses the one conversion, treating any other shape as an error. IsValidAutoIDFormat is
 * FormatAutoID run on 0, and ParseAutoIDFormat relies on that check before it indexes the pattern
 * without bounds tests.
 */
#include "core/numbering/CustomerNumber.h"

namespace vm {

std::optional<QString> FormatAutoID(const QString& pattern, qint64 count, QString* error) {
  const auto fail = [&](const QString& why) -> std::optional<QString> {
    if (error) *error = why;
    return std::nullopt;
  };
  QString out;
  int conversions = 0;
  const int n = static_cast<int>(pattern.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = pattern[i];
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    if (i + 1 < n && pattern[i + 1] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    int j = i + 1;
    bool left = false;
    if (j < n && pattern[j] == QLatin1Char('-')) {
      left = true;
      ++j;
    }
    int width = 0;
    // Only ASCII digits count. The cap of 64 is checked as the width grows, so "%100d" fails at
    // its third digit before the value can overflow.
    while (j < n && pattern[j].isDigit() && pattern[j].unicode() < 128) {
      width = width * 10 + pattern[j].digitValue();
      if (width > 64) return fail(QStringLiteral("宽度太大"));
      ++j;
    }
    int precision = -1;
    if (j < n && pattern[j] == QLatin1Char('.')) {
      ++j;
      precision = 0;
      while (j < n && pattern[j].isDigit() && pattern[j].unicode() < 128) {
        precision = precision * 10 + pattern[j].digitValue();
        if (precision > 64) return fail(QStringLiteral("位数太大"));
        ++j;
      }
    }
    // A "%" at the end of the pattern, or one followed only by flags and digits, has no conversion
    // letter.
    if (j >= n) return fail(QStringLiteral("格式不完整"));
    const QChar kind = pattern[j].toLower();
    QString digits;
    // 'd' formats the magnitude, and the sign is put back after the precision padding, so -42 with
    // "%.4d" gives "-0042".
    if (kind == QLatin1Char('d'))
      digits = QString::number(qAbs(count));
    else if (kind == QLatin1Char('u'))
      digits = QString::number(static_cast<quint32>(count));
    else if (kind == QLatin1Char('x'))
      digits = QString::number(static_cast<quint32>(count), 16).toUpper();
    else
      return fail(QStringLiteral("只能含有一个整数格式"));
    // A second conversion fails here, before its digits are added to the output.
    if (++conversions > 1) return fail(QStringLiteral("只能含有一个整数格式"));
    if (precision > digits.size()) digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
    if (kind == QLatin1Char('d') && count < 0) digits.prepend(QLatin1Char('-'));
    // The width includes the sign: 7 with "%-6.3d" gives "007" and then three trailing spaces.
    if (width > digits.size()) {
      const QString pad(width - digits.size(), QLatin1Char(' '));
      digits = left ? digits + pad : pad + digits;
    }
    out += digits;
    i = j;
  }
  // A pattern of plain text only, with no conversion at all, fails here.
  if (conversions != 1) return fail(QStringLiteral("只能含有一个整数格式"));
  return out;
}

std::optional<AutoIDPattern> ParseAutoIDFormat(const QString& pattern) {
  // After this check, pattern[i + 1] and pattern[j] below are always inside the string, because
  // FormatAutoID refuses any conversion that runs off the end.
  if (!IsValidAutoIDFormat(pattern)) return std::nullopt;
  AutoIDPattern out;
  // Text goes into the prefix until the conversion is parsed, and into the suffix from then on.
  QString* text = &out.prefix;
  const int n = static_cast<int>(pattern.size());
  for (int i = 0; i < n; ++i) {
    if (pattern[i] != QLatin1Char('%')) {
      *text += pattern[i];
      continue;
    }
    if (pattern[i + 1] == QLatin1Char('%')) {
      *text += QLatin1Char('%');
      ++i;
      continue;
    }
    int j = i + 1;
    if (pattern[j] == QLatin1Char('-')) {
      out.leftAligned = true;
      ++j;
    }
    while (pattern[j].isDigit()) out.width = out.width * 10 + pattern[j++].digitValue();
    if (pattern[j] == QLatin1Char('.')) {
      out.precision = 0;
      ++j;
      while (pattern[j].isDigit()) out.precision = out.precision * 10 + pattern[j++].digitValue();
    }
    out.kind = pattern[j].toLower();
    text = &out.suffix;
    i = j;
  }
  return out;
}

// The count 0 only tests the pattern's shape; a valid pattern always formats it.
bool IsValidAutoIDFormat(const QString& pattern) { return FormatAutoID(pattern, 0).has_value(); }

QString InvalidAutoIDFormatText(const QString& pattern) {
  return QStringLiteral("编号格式\"%1\"无效：格式中必须有且只有一个整数格式，如 A%.4d。").arg(pattern);
}

}  // namespace vm

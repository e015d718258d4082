#include "platform/SqlText.h"

namespace vm {

QString SqlSafeText(const QString& value) {
  // Most values are clean: only copy when something must change.
  qsizetype i = 0;
  const qsizetype n = value.size();
  for (; i < n; ++i) {
    const QChar c = value[i];
    if (c.unicode() == 0) break;
    if (c.isHighSurrogate() && i + 1 < n && value[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) break;
  }
  if (i == n) return value;

  QString out;
  out.reserve(n);
  out.append(QStringView(value).left(i));
  for (; i < n; ++i) {
    const QChar c = value[i];
    if (c.unicode() == 0) continue;
    if (c.isHighSurrogate() && i + 1 < n && value[i + 1].isLowSurrogate()) {
      out.append(c).append(value[i + 1]);
      ++i;
    } else if (c.isSurrogate()) {
      out.append(QChar(QChar::ReplacementCharacter));
    } else {
      out.append(c);
    }
  }
  return out;
}

QString SqlQuote(const QString& value) {
  QString out = SqlSafeText(value);
  out.replace('\'', QStringLiteral("''"));
  return out;
}

QString SqlDateTimeText(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
QString SqlDateText(const QDate& value) { return value.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace vm

#include "platform/SqlText.h"

namespace vm {

QString SqlQuote(const QString& value) {
  QString out = value;
  out.replace('\'', QStringLiteral("''"));
  return out;
}

QString SqlDateTimeText(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
QString SqlDateText(const QDate& value) { return value.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace vm

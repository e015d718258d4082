// Values as the windows show them.
#include "platform/database/DatasetShared.h"

namespace vm {

// Null values and binary fields both show as empty text; every other type that is not a date or
// date-time uses QVariant's own text conversion.
QString FieldDisplayText(const QVariant& value) {
  if (value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime dt = value.toDateTime();
      // A date-time exactly at midnight is shown as a bare date, so a value at 00:00:00 shows only
      // its yyyy-MM-dd part, while any other time keeps hours, minutes and seconds.
      if (dt.time() == QTime(0, 0)) return dt.toString(QStringLiteral("yyyy-MM-dd"));
      return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
      return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QByteArray:
      return {};
    default:
      return value.toString();
  }
}

}  // namespace vm

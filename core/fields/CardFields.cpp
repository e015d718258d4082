/*
 * Reads VIEWCFG field lists and turns a record's values into "caption : value" lines. load runs a
 * statement and keeps the OldFieldName and DisplayName of each row, in order. DetailLines asks the
 * value callback for the date fields and the text callback for the rest.
 */
#include "core/fields/CardFields.h"

#include "core/app/PersonName.h"
#include "platform/database/Query.h"

#include <QDateTime>

namespace vm {

namespace {

QList<CardField> load(Database& db, const QString& sql) {
  QList<CardField> fields;
  Query q(db);
  q.open(sql);
  while (q.next()) fields.append({q.text(QStringLiteral("OldFieldName")), q.text(QStringLiteral("DisplayName"))});
  return fields;
}

}  // namespace

QList<CardField> LoadCardFields(Database& db) {
  return load(db, QStringLiteral("SELECT OldFieldName,DisplayName FROM VIEWCFG WHERE IsCard = 0 ORDER BY FieldID ASC"));
}

QList<CardField> LoadDetailFields(Database& db) {
  return load(db,
              QStringLiteral("SELECT VIEWCFG.OldFieldName,VIEWCFG.DisplayName FROM VIEWCFG WHERE "
                             "((VIEWCFG.IsDetail = 0) and (TableName = 'CLIENTINFO')) ORDER BY VIEWCFG.ViewSort ASC"));
}

QStringList DetailLines(const QList<CardField>& fields, const std::function<QVariant(const QString&)>& value,
                        const std::function<QString(const QString&)>& text) {
  static const QStringList kDateFields = {QStringLiteral("InputDate"), QStringLiteral("Birthday"),
                                          QStringLiteral("ComDay")};
  QStringList lines;
  for (const CardField& f : fields) {
    const QString caption = PadPersonName(f.displayName) + QStringLiteral(" : ");
    // The date fields match case-insensitively; a null or invalid value leaves no line.
    if (kDateFields.contains(f.fieldName, Qt::CaseInsensitive)) {
      const QVariant v = value(f.fieldName);
      if (v.isNull() || !v.isValid()) continue;
      // Tried as a date, then as ISO date-time text, then by its first 10 characters as
      // yyyy-MM-dd; a value none of these can read prints as its own text.
      QDate d = v.toDate();
      if (!d.isValid()) d = QDateTime::fromString(v.toString(), Qt::ISODate).date();
      if (!d.isValid()) d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
      lines << caption + (d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : v.toString());
    } else {
      const QString t = text(f.fieldName);
      // Other fields with empty text leave no line.
      if (!t.isEmpty()) lines << caption + t;
    }
  }
  return lines;
}

}  // namespace vm

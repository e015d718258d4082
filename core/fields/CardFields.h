#pragma once
// The field lists of the card designer and the details page, from VIEWCFG.

#include <QList>
#include <QString>

namespace vm {

class Database;

struct CardField {
  QString fieldName;    // OldFieldName
  QString displayName;  // DisplayName
};

// The fields a card line may show (IsCard = 0), by FieldID. Throws DbError.
QList<CardField> LoadCardFields(Database& db);
// The CLIENTINFO fields the details page lists (IsDetail = 0), by ViewSort.
// Throws DbError.
QList<CardField> LoadDetailFields(Database& db);

}  // namespace vm

#include <QStringList>
#include <QVariant>

#include <functional>

namespace vm {

// The lines of the details page for a record: "caption : value" for each
// field in order whose value is filled. `value` gives a field's value (dates
// InputDate, Birthday and ComDay count when not null and show as
// yyyy-mm-dd), `text` its text (counts when not empty).
QStringList DetailLines(const QList<CardField>& fields, const std::function<QVariant(const QString&)>& value,
                        const std::function<QString(const QString&)>& text);

}  // namespace vm

/*
 * Reads the customer fields that may be sorted on from VIEWCFG and turns the checked sort keys
 * into the slash-joined term string. ReadSortFields keeps only the names IsSortableTerm accepts,
 * so every field it offers gives a valid sort. LastIndexOfField then finds a field's entry in that
 * list, ignoring case.
 */
#include "core/view/SortTerms.h"

#include "core/view/CustomerQuery.h"
#include "platform/database/Query.h"

namespace vm {

QList<SortField> ReadSortFields(Database& conn) {
  QList<SortField> out;
  Query q(conn);
  // Only the customer table's rows: the other tables' settings name columns
  // the view does not have.
  q.open(
      QStringLiteral("SELECT OldFieldName,DisplayName FROM VIEWCFG WHERE (IsSeachView = 0) AND (TableName = "
                     "'CLIENTINFO') ORDER BY FieldID ASC"));
  while (q.next()) {
    const QString field = q.text(QStringLiteral("OldFieldName")).trimmed();
    if (IsSortableTerm(field)) out.append({field, q.text(QStringLiteral("DisplayName"))});
  }
  return out;
}

QString ComposeSortTerms(const QList<SortKey>& keys) {
  QString terms;
  for (const SortKey& k : keys) {
    if (!k.checked) continue;
    terms += k.field + (k.descending ? QStringLiteral(" DESC ") : QStringLiteral(" ASC ")) + QLatin1Char('/');
  }
  // Each term adds a blank and a slash, so for keys a ascending and b descending the text is "a
  // ASC /b DESC /" and chopping two gives "a ASC /b DESC"; with no key checked the string is empty
  // and chop leaves it empty.
  terms.chop(2);  // the last blank and "/"
  return terms;
}

int LastIndexOfField(const QList<SortField>& fields, const QString& field) {
  for (int i = fields.size() - 1; i >= 0; --i)
    if (fields[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace vm

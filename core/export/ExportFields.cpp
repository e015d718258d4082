/*
 * Reads and stores which CLIENTINFO fields the export writes, through VIEWCFG rows.
 * LoadExportFields turns each row's IsExport flag into a tick. SaveExportChoice writes the ticks
 * back by OldFieldName inside one transaction.
 */
#include "core/export/ExportFields.h"

#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

namespace vm {

QList<ExportField> LoadExportFields(Database& conn) {
  QList<ExportField> fields;
  Query q(conn);
  q.open(
      QStringLiteral("SELECT DisplayName,OldFieldName,IsExport,FieldID FROM VIEWCFG WHERE (IsExportView = 0) AND "
                     "(TableName = 'CLIENTINFO')  ORDER BY ViewSort ASC"));
  while (q.next()) {
    const QVariant flag = q.value(QStringLiteral("IsExport"));
    // A NULL IsExport counts as unticked, like any value other than 0.
    fields.append({q.text(QStringLiteral("DisplayName")), q.text(QStringLiteral("OldFieldName")),
                   !flag.isNull() && flag.toInt() == 0});
  }
  return fields;
}

bool SaveExportChoice(Database& conn, const QList<ExportField>& fields, QString* error) {
  try {
    Transaction tx(conn);
    for (const ExportField& f : fields)
      conn.execute(QStringLiteral("update VIEWCFG set IsExport = ? where (OldFieldName = ?)"),
                   {f.checked ? 0 : 1, f.fieldName});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    // The throw skipped tx.commit(), so none of the updates was committed.
    if (error) *error = e.message();
    return false;
  }
}

}  // namespace vm

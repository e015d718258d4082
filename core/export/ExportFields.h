#pragma once
// The customer fields the export offers, from VIEWCFG: a field is offered
// when its IsExportView is 0 and ticked when its IsExport is 0; the user's
// ticks are stored back the same way.

#include <QList>
#include <QString>

namespace vm {

class Database;

struct ExportField {
  QString caption;    // DisplayName, the column caption in the files
  QString fieldName;  // OldFieldName, the CLIENTINFO column
  bool checked = false;
};

// The offered fields in ViewSort order. Throws DbError.
QList<ExportField> LoadExportFields(Database& conn);

// Stores every field's tick (IsExport 0 ticked, 1 not) in one transaction.
// False with the engine's message when anything failed; nothing is then
// changed.
bool SaveExportChoice(Database& conn, const QList<ExportField>& fields, QString* error = nullptr);

}  // namespace vm

#pragma once
// The binding between report templates and the customer data: the print
// query's dataset "frxDSPrint" and the aliases through which templates
// name its fields.

#include "platform/report/ReportData.h"
#include "platform/report/ReportExpression.h"

#include <QList>
#include <QString>
#include <functional>

namespace vm {

class Database;
class Dataset;

extern const QString PrintDatasetName;  // "frxDSPrint"
extern const QString PrintDesignSql;    // the print query before any preview

struct PrintAlias {
  QString field;  // column of the print query
  QString alias;  // the name templates use
  bool hidden;    // not offered to templates
};

// Every alias, in order. "爱好特长" reads the customer table's Love.
const QList<PrintAlias>& PrintAliases();

// The names a template may use: the visible aliases and the fields of the
// print query the list does not name (the owner's Name and DeptName).
report::FieldCatalog PrintCatalog();

// The rows of `query` (from its first to its last) under the names of the
// catalog: aliases where the list names the field, the field's own name
// otherwise; hidden fields are left out. Dates print yyyy-mm-dd. The
// query's current row is left at its end. Throws DbError, also when the
// rows stop before the end of the result.
report::ReportData ReadPrintData(Dataset& query);

// The same for the rows of `sql` read on `conn` one by one (beside the
// window), telling `progress` each row read; false from it stops the
// reading, with *stopped set and the rows so far. Throws DbError, also
// when the rows stop before the end of the result.
report::ReportData ReadPrintRows(Database& conn, const QString& sql, const std::function<bool(int rows)>& progress = {},
                                 bool* stopped = nullptr);

// The names under which ReadPrintData gives the fields of `query`.
QStringList PrintFieldNames(const Dataset& query);

// A value as a report prints it.
QString PrintText(const QVariant& value);

}  // namespace vm

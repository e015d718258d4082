#pragma once
// Contact records (table CONTACT): the statements of the contact list (one
// customer, every customer the user may see, a key-word search over the
// last list), deleting records, and the export of records to a workbook.
//
// Statements returned as text are handed to a dataset or stored, so the
// values inside them are quoted with SqlQuote. Store calls throw DbError
// unless they say otherwise.

#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class Database;
struct Session;

// The customers `session` may see, as a condition on CLIENTINFO under
// `alias`: below the user's view level and either the user's (the
// visibility filter) or public.
QString VisibleClientCondition(const Session& session, const QString& alias);

// The contact records of one customer, with the customer's name as
// XClientName.
QString ContactListSql(const QString& clientId);
// The contact records of every customer `session` may see.
QString ContactAllSql(const Session& session);
// The last full list filtered by the key word over the contact fields, or
// the list itself for a blank key word. Empty when there is no list yet.
QString ContactSearchSql(const QString& listSql, const QString& keyword);

// Deletes the contact records in one transaction. Returns the names of
// their customers, read before the delete, one per customer in the order
// first met (a customer without a row gives an empty name); a record
// already gone names nobody.
QStringList DeleteContacts(Database& conn, const QStringList& contactIds);

// The fields and captions of the export, in column order.
struct ContactExportColumn {
  const char* field;
  const char* caption;
};
const QList<ContactExportColumn>& ContactExportColumns();

enum class ContactExportMode { Current = 1, Selected = 2, All = 3 };

// The export statement: the current customer's records, those of the
// selected customers (in IN lists of at most 500 keys) or all; only
// customers `session` may see; ordered by customer.
QString ContactExportSql(ContactExportMode mode, const QString& currentClientId, const QStringList& selectedIds,
                         const Session& session);

// A value as the export writes it: empty for null, dates as
// "yyyy-mm-dd hh:nn", line breaks of the three memo fields as character 6.
QString ContactExportText(const QString& field, const QVariant& value);

struct ContactExportOutcome {
  int rows = 0;          // records written; 0: none found (or stopped) and no file made
  QString error;         // why the export failed (the engine's or the writer's message)
  bool stopped = false;  // the user stopped it: no file made
  bool ok() const { return error.isEmpty(); }
};
// Runs the statement and writes its records under the captions to a new
// workbook at `path`, every cell as text. `progress`, when set, is told
// the records written so far; false from it stops the export. Never throws.
ContactExportOutcome ExportContactRecords(Database& conn, const QString& sql, const QString& path,
                                          const std::function<bool(int rows)>& progress = {});

}  // namespace vm

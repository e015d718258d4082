/*
 * Deletes a customer's rows from five tables in a fixed order inside one transaction, and reads a
 * readable customer's name and mobile number. Both delete entry points share deleteRows and differ
 * only in whether the CLIENTINFO row goes. The CLIENTMAIN turn is taken just before that table's
 * delete, inside the same transaction.
 */
#include "core/records/CustomerRecords.h"

#include "core/records/ClientMainTurn.h"
#include "core/rights/Visibility.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

namespace vm {

namespace {

// One table holding a customer's rows, and the column that holds the customer's key.
struct OwnedRows {
  const char* table;
  const char* keyField;
};

// In the order they are deleted; CLIENTINFO is the record itself.
const OwnedRows kOwnedRows[] = {{"CLASSRECORD", "CID"},
                                {"CLIENTMAIN", "CMID"},
                                {"CLIENTINFO", "ClientID"},
                                {"CONTACT", "ClientID"},
                                {"ATTACHMENT", "ClientID"}};

// When withRecord is false, CLIENTINFO is skipped and the other four tables are still emptied of
// the record's rows. The commit runs only after every delete.
void deleteRows(Database& conn, const QString& clientId, bool withRecord) {
  Transaction tx(conn);
  for (const OwnedRows& rows : kOwnedRows) {
    const QString table = QString::fromLatin1(rows.table);
    if (!withRecord && table == QLatin1String("CLIENTINFO")) continue;
    // In the turn of the record's CLIENTMAIN row: a repair beside a window
    // may be giving it back meanwhile.
    if (table == QLatin1String("CLIENTMAIN")) TakeClientMainTurn(conn, clientId);
    // The key goes into the statement as a literal after SqlQuote.
    conn.execute(QStringLiteral("DELETE FROM %1 WHERE (%2 = '%3')")
                     .arg(table, QString::fromLatin1(rows.keyField), SqlQuote(clientId)));
  }
  tx.commit();
}

}  // namespace

void DeleteClientRecords(Database& conn, const QString& clientId) { deleteRows(conn, clientId, true); }

void DeleteClientLinks(Database& conn, const QString& clientId) { deleteRows(conn, clientId, false); }

// Only the first row matched is used. With no row, name and mobile are left untouched and false is
// returned.
bool GetClientNameMobile(Database& conn, const Session& session, const QString& clientId, QString& name,
                         QString& mobile) {
  Query q(conn);
  q.open(QStringLiteral("select ClientName,MobileTel from CLIENTINFO where ") +
             AndReadable(QStringLiteral("(ClientID = ?)"), session),
         {clientId});
  if (!q.next()) return false;
  name = q.text(QStringLiteral("ClientName")).trimmed();
  mobile = q.text(QStringLiteral("MobileTel")).trimmed();
  return true;
}

}  // namespace vm

/*
 * Keeps marked customer keys as rows of (MarkSet, ClientID) in one table per connection, whose
 * name marksTable obtains and splices into each statement. The writers differ in how much they
 * check. AddMarks keeps only keys found in CLIENTINFO and not yet marked, and AddNewMarks writes
 * the keys as given. MarkSelected filters the rows of a caller's select, and MarkUniqueRows copies
 * them unchecked. The readers either run a query themselves or return SQL text naming the table
 * and set number, for later statements on the same connection.
 */
#include "core/users/SessionMarks.h"

#include "core/groups/GroupWrite.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/RowInserter.h"

#include <algorithm>

namespace vm {

namespace {

// The key type is that of CLIENTINFO.ClientID, so marks compare as the keys
// do (without regard to case) and lookups use the table's index.
QString marksTable(Database& conn) {
  // The primary key on (MarkSet, ClientID) lets a key appear once per set and rejects a repeated
  // insert. The writers that do no checking therefore depend on their callers giving keys that are
  // new and distinct.
  return conn.ensureSessionTable(QStringLiteral("VMSESSIONMARK"),
                                 QStringLiteral("[MarkSet] [int] NOT NULL,[ClientID] [nvarchar] (50) NOT NULL,"
                                                "PRIMARY KEY ([MarkSet],[ClientID])"));
}

// The enum value is what the MarkSet column stores: Command is 1, LastImport is 2.
int setNumber(MarkSet set) { return static_cast<int>(set); }

}  // namespace

void ClearMarks(Database& conn, MarkSet set) {
  // Deletes only this set's rows; clearing Command leaves the LastImport marks in place.
  conn.execute(QStringLiteral("DELETE FROM %1 WHERE MarkSet = %2").arg(marksTable(conn)).arg(setNumber(set)));
}

void AddMarks(Database& conn, MarkSet set, const QStringList& keys) {
  const QString table = marksTable(conn);
  // The rows come from CLIENTINFO, so a key that has no customer is never marked. The stored
  // ClientID is the table's own spelling, not the caller's.
  for (const QStringList& chunk : KeyChunks(DistinctKeys(keys))) {
    // Each key goes in as a bound parameter (KeyParams) behind the placeholders of the IN list,
    // never as text.
    const QString in = Placeholders(chunk.size());
    // Keys marked already, and keys differing only in case, go in once.
    conn.execute(QStringLiteral("INSERT INTO %1 (MarkSet, ClientID) SELECT DISTINCT %3, ClientID FROM CLIENTINFO "
                                "WHERE ClientID IN (%2) AND NOT EXISTS (SELECT M.ClientID FROM %1 M "
                                "WHERE M.MarkSet = %3 AND M.ClientID = CLIENTINFO.ClientID)")
                     .arg(table, in)
                     .arg(setNumber(set)),
                 KeyParams(chunk));
  }
}

void AddNewMarks(Database& conn, MarkSet set, const QStringList& keys) {
  // An empty list returns before the table is even looked up.
  if (keys.isEmpty()) return;
  const QString table = marksTable(conn);
  if (conn.engine() == DbEngine::SQLite) {
    // A row costs the embedded engine a bind and a step; a statement of
    // many values costs it a parse that grows with their number. In key
    // order each row lands beside the one before it in the table's index.
    QStringList sorted = keys;
    // The case-insensitive order matches the key column's comparison, so the insert order follows
    // the index order.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    RowInserter insert(conn, table, {QStringLiteral("MarkSet"), QStringLiteral("ClientID")});
    // The set number is bound once; only the key column is rebound for each row.
    insert.bind(0, setNumber(set));
    for (const QString& key : sorted) {
      insert.bind(1, key);
      insert.insert();
    }
    return;
  }
  // A server: one round trip for many rows.
  const QString row = QStringLiteral("(%1,?)").arg(setNumber(set));
  for (const QStringList& chunk : KeyChunks(keys))
    conn.execute(QStringLiteral("INSERT INTO %1 (MarkSet, ClientID) VALUES ").arg(table) +
                     QStringList(chunk.size(), row).join(QLatin1Char(',')),
                 KeyParams(chunk));
}

void MarkSelected(Database& conn, MarkSet set, const QString& select, const QVariantList& params) {
  const QString table = marksTable(conn);
  // Rows with a NULL or empty ClientID are dropped, and DISTINCT with NOT EXISTS keeps repeats and
  // existing marks out. Unlike AddMarks, keys are not checked against CLIENTINFO: any value the
  // select yields is marked. `params` are bound to the caller's select.
  conn.execute(QStringLiteral("INSERT INTO %1 (MarkSet, ClientID) SELECT DISTINCT %3, S.ClientID FROM (%2) S "
                              "WHERE S.ClientID IS NOT NULL AND S.ClientID <> '' AND NOT EXISTS "
                              "(SELECT M.ClientID FROM %1 M WHERE M.MarkSet = %3 AND M.ClientID = S.ClientID)")
                   .arg(table, select)
                   .arg(setNumber(set)),
               params);
}

void MarkUniqueRows(Database& conn, MarkSet set, const QString& select) {
  // There is no DISTINCT, no NOT EXISTS and no NULL filter. A duplicate or NULL key from `select`
  // makes the insert fail on the primary key.
  conn.execute(QStringLiteral("INSERT INTO %1 (MarkSet, ClientID) SELECT %3, S.ClientID FROM (%2) S")
                   .arg(marksTable(conn), select)
                   .arg(setNumber(set)));
}

QString MarkedCondition(Database& conn, MarkSet set, const QString& keyColumn) {
  // For LastImport with the default column this gives "ClientID IN (SELECT ClientID FROM <table>
  // WHERE MarkSet = 2)".
  return QStringLiteral("%1 IN (SELECT ClientID FROM %2 WHERE MarkSet = %3)")
      .arg(keyColumn, marksTable(conn))
      .arg(setNumber(set));
}

QString MarkedExists(Database& conn, MarkSet set, const QString& rowKey) {
  // rowKey goes in unquoted, as a column reference of the outer statement.
  return QStringLiteral("EXISTS (SELECT M.ClientID FROM %1 M WHERE M.MarkSet = %2 AND M.ClientID = %3)")
      .arg(marksTable(conn))
      .arg(setNumber(set))
      .arg(rowKey);
}

QString MarkedKeysSelect(Database& conn, MarkSet set) {
  return QStringLiteral("SELECT ClientID FROM %1 WHERE MarkSet = %2").arg(marksTable(conn)).arg(setNumber(set));
}

QStringList MarkedKeys(Database& conn, MarkSet set) {
  QStringList keys;
  Query q(conn);
  // The ordering is added only here, so MarkedKeysSelect's text stays usable as a subquery.
  q.open(MarkedKeysSelect(conn, set) + QStringLiteral(" ORDER BY ClientID"));
  while (q.next()) keys << q.value(0).toString();
  return keys;
}

int CountMarks(Database& conn, MarkSet set) {
  return QueryScalar(
             conn,
             QStringLiteral("SELECT count(*) FROM %1 WHERE MarkSet = %2").arg(marksTable(conn)).arg(setNumber(set)))
      .toInt();
}

void LockMarkedRecords(Database& conn, MarkSet set) {
  // The marked CLIENTINFO rows are chosen by MarkedCondition on ClientID, the same column the
  // locks are ordered by.
  conn.lockRowsInKeyOrder(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), MarkedCondition(conn, set));
}

}  // namespace vm

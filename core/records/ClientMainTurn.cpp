#include "core/records/ClientMainTurn.h"

#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <algorithm>

namespace vm {

namespace {

// Advisory lock keys: one per record (its key's hash), and one for the
// whole table that every record's turn holds shared.
constexpr int kRecordTurn = 7345002;
constexpr int kTableTurn = 7345003;

// Beyond this many records a fill takes the whole table's turn.
constexpr qsizetype kMaxRecordTurns = 1000;

void takeRecordTurn(Database& conn, const QString& clientId) {
  conn.execute(QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(lower(CAST(? AS varchar))))").arg(kRecordTurn),
               {clientId});
}

void takeTableTurn(Database& conn, bool exclusive) {
  conn.execute(QStringLiteral("SELECT pg_advisory_xact_lock%1(%2, 0)")
                   .arg(exclusive ? QString() : QStringLiteral("_shared"))
                   .arg(kTableTurn));
}

}  // namespace

void TakeClientMainTurn(Database& conn, const QString& clientId) {
  if (conn.engine() != DbEngine::PostgreSQL) return;
  takeTableTurn(conn, false);
  takeRecordTurn(conn, clientId);
}

bool TakeClientMainTurns(Database& conn, QStringList clientIds) {
  if (conn.engine() != DbEngine::PostgreSQL || clientIds.isEmpty()) return false;
  if (clientIds.size() > kMaxRecordTurns) {
    takeTableTurn(conn, true);
    return true;
  }
  takeTableTurn(conn, false);
  // In one order (as the keys sort the same on every workstation), so two
  // fills wait for each other rather than deadlock.
  for (QString& id : clientIds) id = id.toLower();
  std::sort(clientIds.begin(), clientIds.end());
  clientIds.erase(std::unique(clientIds.begin(), clientIds.end()), clientIds.end());
  for (const QString& id : std::as_const(clientIds)) takeRecordTurn(conn, id);
  return true;
}

void TakeClientMainTurnsOfKeys(Database& conn, const QString& keysTable, qint64 count) {
  if (conn.engine() != DbEngine::PostgreSQL || count <= 0) return;
  if (count > kMaxRecordTurns) {
    takeTableTurn(conn, true);
    return;
  }
  QStringList clientIds;
  Query q(conn);
  q.open(QStringLiteral("SELECT ClientID FROM %1").arg(keysTable));
  while (q.next()) clientIds << q.value(0).toString();
  TakeClientMainTurns(conn, clientIds);
}

void TakeEveryClientMainTurn(Database& conn) {
  if (conn.engine() == DbEngine::PostgreSQL) takeTableTurn(conn, true);
}

}  // namespace vm

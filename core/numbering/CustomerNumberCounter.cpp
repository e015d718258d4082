#include "core/numbering/CustomerNumberCounter.h"

#include "core/numbering/CustomerNumber.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

namespace vm {

namespace {

const QString kName = QStringLiteral("AutoID");

// Raises the counter to at least `atLeast` and adds `count`, taking the
// row's lock (SQLite: the write lock) until the transaction ends; returns
// the new value.
qint64 advance(Database& conn, qint64 atLeast, qint64 count) {
  conn.execute(QStringLiteral("UPDATE NUMBERCOUNTER SET LastValue = (CASE WHEN LastValue < ? THEN ? ELSE LastValue "
                              "END) + ? WHERE CounterName = ?"),
               {atLeast, atLeast, count, kName});
  if (conn.rowsAffected() != 1) throw DbError(QStringLiteral("编号计数器不存在。"), QStringLiteral("NUMBERCOUNTER"));
  return QueryScalar(conn, QStringLiteral("SELECT LastValue FROM NUMBERCOUNTER WHERE CounterName = ?"), {kName})
      .toLongLong();
}

bool inUse(Database& conn, const QString& pattern, qint64 value) {
  return QueryScalar(conn, QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE AutoID = ?"),
                     {*FormatAutoID(pattern, value)})
             .toInt() > 0;
}

}  // namespace

void EnsureNumberCounter(Database& conn) {
  if (!conn.hasTable(QStringLiteral("NUMBERCOUNTER"))) {
    try {
      conn.execute(QStringLiteral("CREATE TABLE NUMBERCOUNTER ([CounterName] [nvarchar] (50) NOT NULL primary key, "
                                  "[LastValue] [bigint] NOT NULL)"));
    } catch (const DbError&) {
      // Another workstation made it first.
      if (!conn.hasTable(QStringLiteral("NUMBERCOUNTER"))) throw;
    }
  }
  const auto hasRow = [&] {
    return QueryScalar(conn, QStringLiteral("SELECT COUNT(*) FROM NUMBERCOUNTER WHERE CounterName = ?"), {kName})
               .toInt() > 0;
  };
  if (hasRow()) return;
  try {
    conn.execute(QStringLiteral("INSERT INTO NUMBERCOUNTER (CounterName, LastValue) VALUES (?, 0)"), {kName});
  } catch (const DbError&) {
    if (!hasRow()) throw;  // else another workstation's insert came first
  }
}

qint64 TakeCounterValues(Database& conn, qint64 atLeast, int count) {
  EnsureNumberCounter(conn);
  Transaction tx(conn);
  const qint64 last = advance(conn, atLeast, std::max(1, count));
  tx.commit();
  return last - std::max(1, count) + 1;
}

void RaiseNumberCounter(Database& conn, qint64 value) {
  EnsureNumberCounter(conn);
  Transaction tx(conn);
  advance(conn, value, 0);
  tx.commit();
}

TakenNumber TakeCustomerNumber(Database& conn, const QString& pattern, qint64 atLeast) {
  if (!IsValidAutoIDFormat(pattern)) throw DbError(InvalidAutoIDFormatText(pattern), QString());
  EnsureNumberCounter(conn);
  Transaction tx(conn);
  qint64 value = advance(conn, atLeast, 1);
  if (inUse(conn, pattern, value)) {
    // Gallop past the numbers in use to a free one, then halve back to the
    // first free one after the last used value found: a block numbered
    // before the counter was shared costs a few look-ups, not one a number.
    qint64 used = value;
    qint64 step = 1;
    qint64 free = value + step;
    while (inUse(conn, pattern, free)) {
      used = free;
      step *= 2;
      free = used + step;
    }
    while (free - used > 1) {
      const qint64 middle = used + (free - used) / 2;
      if (inUse(conn, pattern, middle))
        used = middle;
      else
        free = middle;
    }
    value = free;
    conn.execute(QStringLiteral("UPDATE NUMBERCOUNTER SET LastValue = ? WHERE CounterName = ?"), {value, kName});
  }
  tx.commit();
  return {*FormatAutoID(pattern, value), value};
}

}  // namespace vm

#pragma once
// Statements as the engine takes them, without the program's translation,
// for the benchmarks' set-up and yardsticks. A failure ends the benchmark.

#include "platform/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace vm {

inline void RawExec(Database& db, const QString& sql) {
  QSqlQuery q(db.handle());
  if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql.left(120)), qPrintable(q.lastError().text()));
}

inline int RawInt(Database& db, const QString& sql) {
  QSqlQuery q(db.handle());
  if (!q.exec(sql) || !q.next()) qFatal("%s: %s", qPrintable(sql.left(120)), qPrintable(q.lastError().text()));
  return q.value(0).toInt();
}

// Numbers 1..n as a row source named s with the column n.
inline QString RawNumbers(DbEngine e, int n) {
  return e == DbEngine::PostgreSQL
             ? QStringLiteral("(SELECT generate_series(1, %1) AS n) s").arg(n)
             : QStringLiteral("(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < %1) "
                              "SELECT n FROM r) s")
                   .arg(n);
}

}  // namespace vm

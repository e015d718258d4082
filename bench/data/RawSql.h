#pragma once
// Statements as the engine takes them, without the program's translation,
// for the benchmarks' set-up and yardsticks. A failure ends the benchmark.

#include "platform/database/Database.h"
#include "platform/database/ServerLink.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace vm {

// The server's answer limit (ServerLink.h) for the life of the scope. A
// benchmark's own set-up and yardsticks run single statements longer than
// the program's limit at large sizes; the command measured runs under the
// program's own.
class AnswerLimitScope {
 public:
  explicit AnswerLimitScope(int ms) : m_previous(ServerAnswerLimitMs()) { SetServerAnswerLimitMs(ms); }
  ~AnswerLimitScope() { SetServerAnswerLimitMs(m_previous); }
  AnswerLimitScope(const AnswerLimitScope&) = delete;
  AnswerLimitScope& operator=(const AnswerLimitScope&) = delete;

 private:
  int m_previous;
};
// No limit for the benchmark's own statements.
inline constexpr int kNoAnswerLimitMs = 1 << 30;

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
             : QStringLiteral(
                   "(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < %1) "
                   "SELECT n FROM r) s")
                   .arg(n);
}

}  // namespace vm

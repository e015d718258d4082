#include "core/RecordSteps.h"

#include "core/DbHelpers.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/StatementStop.h"
#include "platform/Transaction.h"

#include <algorithm>

namespace vm {

QString RecordSteps::keyColumn(const Database& conn) {
  // SQLite's row number walks the table in its stored order and needs no
  // second index; it stays put within a transaction, which is all a step
  // relies on.
  return conn.engine() == DbEngine::SQLite ? QStringLiteral("CLIENTINFO.rowid") : QStringLiteral("CLIENTINFO.ClientID");
}

RecordSteps::RecordSteps(Database& conn, const QString& condition, const QVariantList& params, int rowsPerStep)
    : m_key(keyColumn(conn)), m_per(std::max(1, rowsPerStep)) {
  Query q(conn);
  q.open(QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE %2 ORDER BY %1").arg(m_key, condition), params);
  QVariant key;
  while (q.next()) {
    key = q.value(0);
    if (m_total % m_per == 0) m_firstKeys.push_back(key);
    if (++m_total % m_per == 0) m_lastKeys.push_back(key);
  }
  if (m_lastKeys.size() < m_firstKeys.size()) m_lastKeys.push_back(key);
}

QString RecordSteps::rangeCondition() const { return QStringLiteral("(%1 BETWEEN ? AND ?)").arg(m_key); }

StepsOutcome RunGuarded(const std::function<StepsOutcome()>& work, const StatementStop* stop) {
  try {
    return work();
  } catch (const DbError& e) {
    StepsOutcome out;
    // An interrupted statement fails with the engine's own message.
    if (stop && stop->requested())
      out.stopped = true;
    else
      out.error = e.message();
    return out;
  }
}

StepsOutcome RunSteps(Database& conn, const RecordSteps& steps, const std::function<int(int step)>& write,
                      const StepProgress& progress, const StatementStop* stop) {
  return RunSteps(conn, steps.total(), steps.rowsPerStep(), write, progress, stop);
}

StepsOutcome RunSteps(Database& conn, int total, int rowsPerStep, const std::function<int(int step)>& write,
                      const StepProgress& progress, const StatementStop* stop) {
  StepsOutcome out;
  const int per = std::max(1, rowsPerStep);
  const int stepCount = (total + per - 1) / per;
  for (int step = 0; step < stepCount; ++step) {
    if (stop && stop->requested()) {
      out.stopped = true;
      break;
    }
    const StepsOutcome one = RunGuarded(
        [&] {
          StepsOutcome done;
          Transaction tx(conn);
          done.written = write(step);
          tx.commit();
          return done;
        },
        stop);
    if (one.stopped || !one.ok()) {
      out.stopped = one.stopped;
      out.error = one.error;
      break;
    }
    out.written += one.written;
    if (progress) progress(static_cast<int>(std::min<qint64>(qint64(step + 1) * per, total)), total);
  }
  return out;
}

BulkWriteCache::BulkWriteCache(Database& conn) : m_conn(conn) {
  if (conn.engine() != DbEngine::SQLite) return;
  m_previous = QueryScalar(conn, QStringLiteral("PRAGMA cache_size"));
  conn.execute(QStringLiteral("PRAGMA cache_size = -65536"));
}

BulkWriteCache::~BulkWriteCache() {
  if (!m_previous.isValid()) return;
  try {
    m_conn.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_previous.toLongLong()));
  } catch (const DbError&) {
  }
}

}  // namespace vm

/*
 * Splits the CLIENTINFO rows matching a condition into steps of key ranges and runs a write for
 * each step in its own transaction. RecordSteps is built first: it picks the key column (rowid on
 * SQLite, ClientID otherwise) and stores each step's first and last key, and rangeCondition gives
 * a BETWEEN test on that key for one step's bounds. RunSteps checks for a stop request before each
 * step and ends at the first stop or failure, reporting the rows written up to then.
 * BulkWriteCache enlarges SQLite's page cache for its lifetime and puts the earlier size back when
 * destroyed.
 */
#include "core/records/RecordSteps.h"

#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"
#include "platform/database/Transaction.h"

#include <algorithm>
#include <limits>

namespace vm {

QString RecordSteps::keyColumn(const Database& conn) {
  // SQLite's row number walks the table in its stored order and needs no
  // second index; it stays put within a transaction, which is all a step
  // relies on.
  return conn.engine() == DbEngine::SQLite ? QStringLiteral("CLIENTINFO.rowid") : QStringLiteral("CLIENTINFO.ClientID");
}

namespace {

// SQLite writes every page a transaction changed once more at its commit:
// a step that changes an index at places all over it writes most of that
// index again. With a bounded number of steps that costs a bounded share of
// the work, however large the table.
constexpr qint64 kMostSqliteSteps = 10;

// The step is never smaller than rowsPerStep, and it grows so that there are at most ten steps.
// For example, rowsPerStep 5000 and 120000 rows give ceil(120000/10) = 12000.
int sqliteStepSize(int rowsPerStep, qint64 rows) {
  return static_cast<int>(std::max<qint64>(rowsPerStep, (rows + kMostSqliteSteps - 1) / kMostSqliteSteps));
}

}  // namespace

RecordSteps::RecordSteps(Database& conn, const QString& condition, const QVariantList& params, int rowsPerStep,
                         Walk walk)
    : m_key(keyColumn(conn)), m_per(std::max(1, rowsPerStep)) {
  const bool sqlite = conn.engine() == DbEngine::SQLite;
  // The table walk on SQLite makes rowid ranges from min to max without reading each key. Gaps in
  // rowid leave some steps with fewer rows, and m_total counts the span (capped at int's maximum).
  // An empty table returns with no steps.
  if (walk == Walk::Table && sqlite) {
    Query q(conn);
    q.open(QStringLiteral("SELECT min(rowid), max(rowid) FROM CLIENTINFO"));
    if (!q.next() || q.value(0).isNull()) return;
    const qint64 first = q.value(0).toLongLong(), last = q.value(1).toLongLong();
    m_per = sqliteStepSize(m_per, last - first + 1);
    m_total = static_cast<int>(std::min<qint64>(last - first + 1, std::numeric_limits<int>::max()));
    for (qint64 from = first; from <= last; from += m_per) {
      m_firstKeys.push_back(from);
      m_lastKeys.push_back(std::min(last, from + m_per - 1));
    }
    return;
  }
  // The matching rows are counted first so that the step size still keeps to at most ten steps.
  if (sqlite)
    m_per = sqliteStepSize(
        m_per, QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1").arg(condition), params)
                   .toLongLong());
  Query q(conn);
  q.open(QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE %2 ORDER BY %1").arg(m_key, condition), params);
  QVariant key;
  while (q.next()) {
    key = q.value(0);
    // Keys arrive in order. A step opens at each multiple of m_per and closes when the count
    // reaches the next multiple. For example, with m_per 3 and 7 rows, steps open at rows 0, 3 and
    // 6 and close at rows 2 and 5.
    if (m_total % m_per == 0) m_firstKeys.push_back(key);
    if (++m_total % m_per == 0) m_lastKeys.push_back(key);
  }
  // A last, partial step closes on the final key read; in the example above that is row 6.
  if (m_lastKeys.size() < m_firstKeys.size()) m_lastKeys.push_back(key);
}

// Numeric keys count as dense when a step's span is at most eight times its row count; for
// example, 1000 rows over keys 1..5000 qualify. String keys never do.
bool RecordSteps::dense(int step) const {
  if (m_firstKeys[step].typeId() == QMetaType::QString) return false;
  const qint64 rows = std::min<qint64>(m_per, m_total - qint64(step) * m_per);
  const qint64 span = m_lastKeys[step].toLongLong() - m_firstKeys[step].toLongLong() + 1;
  return span <= 8 * rows;
}

QString RecordSteps::rangeCondition() const { return QStringLiteral("(%1 BETWEEN ? AND ?)").arg(m_key); }

// Only DbError is caught. It becomes a stop when one was requested, and an error message
// otherwise.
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
  // The step count is rounded up, so a total of 0 runs no step.
  const int stepCount = (total + per - 1) / per;
  for (int step = 0; step < stepCount; ++step) {
    if (stop && stop->requested()) {
      out.stopped = true;
      break;
    }
    const StepsOutcome one = RunGuarded(
        [&] {
          StepsOutcome done;
          // Each step commits on its own, so steps already committed stay written when a later
          // step fails or is stopped.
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
    // The rows covered so far are reported, capped at total for the short last step.
    if (progress) progress(static_cast<int>(std::min<qint64>(qint64(step + 1) * per, total)), total);
  }
  return out;
}

BulkWriteCache::BulkWriteCache(Database& conn, int kib) : m_conn(conn) {
  if (conn.engine() != DbEngine::SQLite) return;
  m_previous = QueryScalar(conn, QStringLiteral("PRAGMA cache_size"));
  // SQLite reads a negative cache_size as a size in KiB. On other engines m_previous stays
  // invalid, so the destructor changes nothing.
  conn.execute(QStringLiteral("PRAGMA cache_size = %1").arg(-kib));
}

BulkWriteCache::~BulkWriteCache() {
  if (!m_previous.isValid()) return;
  // Errors while restoring the cache size are swallowed, so the destructor never throws.
  try {
    m_conn.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_previous.toLongLong()));
  } catch (const DbError&) {
  }
}

}  // namespace vm

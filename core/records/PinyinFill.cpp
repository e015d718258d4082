/*
 * Fills empty ClientSName values with the upper-case pinyin initials of ClientName.
 * ReadNamesWithoutInitials and WriteInitials serve a caller that reads all names first and writes
 * chunks itself. FillMissingInitials works in RecordSteps ranges inside RunGuarded: where the
 * vm_initials function can be registered, each step is one UPDATE; otherwise each step's names are
 * read here and handed to InitialsWriter. Every stepped write repeats the empty-initials
 * condition.
 */
#include "core/records/PinyinFill.h"

#include "core/database/RepeatedStatement.h"
#include "core/records/PinyinCode.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/sql/EngineFunctions.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vm {

namespace {

// Added to every stepped write, so a record that got initials between the read and the write is
// left alone and not counted.
const QString kNoInitials =
    QStringLiteral("(CLIENTINFO.ClientSName IS NULL OR CLIENTINFO.ClientSName = '')");

// Rows of one multi-row write on a server: one round trip each.
constexpr int kRowsPerStatement = 1000;

using KeyedInitials = std::vector<std::pair<QVariant, QString>>;

// Writes initials by key, the fastest way each engine takes them: SQLite
// one prepared statement per row by row number (no round trips, no second
// index); a server many rows a statement.
class InitialsWriter {
 public:
  explicit InitialsWriter(Database& conn) : m_conn(conn) {}

  int write(const KeyedInitials& rows) {
    // Only SQLite takes the row-by-row path; any other engine gets the temporary-table join.
    return m_conn.engine() == DbEngine::SQLite ? writeRowByRow(rows) : writeManyAtOnce(rows);
  }

 private:
  int writeRowByRow(const KeyedInitials& rows) {
    // Prepared once per writer and reused by every later step; the key is bound as rowid, so the
    // step's read must give the row number as its key column.
    if (!m_single) {
      m_single.emplace(m_conn.handle());
      prepare(*m_single, QStringLiteral("UPDATE CLIENTINFO SET ClientSName = ? WHERE rowid = ? AND ") + kNoInitials);
    }
    int written = 0;
    for (const auto& [key, initials] : rows) {
      m_single->bindValue(0, initials);
      m_single->bindValue(1, key);
      run(*m_single);
      // numRowsAffected counts only rows whose initials were still empty, so the sum is the number
      // of records actually written.
      written += m_single->numRowsAffected();
    }
    return written;
  }

  // The step's initials go into a table of the connection's own, many rows
  // a statement, and one UPDATE joins them in, as a bulk load would.
  int writeManyAtOnce(const KeyedInitials& rows) {
    if (!m_tableMade) {
      // The table is made once per writer and emptied each step by TRUNCATE; the DROP first clears
      // one left on this connection by an earlier run.
      exec(QStringLiteral("DROP TABLE IF EXISTS vm_initials_sent"));
      exec(QStringLiteral("CREATE TEMP TABLE vm_initials_sent (id citext, code citext)"));
      m_tableMade = true;
    }
    exec(QStringLiteral("TRUNCATE vm_initials_sent"));
    // 2,500 rows go as 1000, 1000 and 500: both full statements share m_full, prepared once, and
    // the 500 prepares its own.
    for (size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
      const int count = static_cast<int>(std::min<size_t>(kRowsPerStatement, rows.size() - from));
      QSqlQuery part(m_conn.handle());
      QSqlQuery* q = &part;
      if (count == kRowsPerStatement) {
        if (!m_full) {
          m_full.emplace(m_conn.handle());
          prepare(*m_full, manyRows(count));
        }
        q = &*m_full;
      } else {
        prepare(part, manyRows(count));
      }
      for (int i = 0; i < count; ++i) {
        // Parameters alternate key and initials: row i binds to 2i and 2i + 1.
        q->bindValue(2 * i, rows[from + i].first);
        q->bindValue(2 * i + 1, rows[from + i].second);
      }
      run(*q);
    }
    // Gives the temporary table statistics so the join is planned for the step's real row count.
    exec(QStringLiteral("ANALYZE vm_initials_sent"));
    QSqlQuery update(m_conn.handle());
    run(update, QStringLiteral("UPDATE CLIENTINFO SET ClientSName = s.code FROM vm_initials_sent s WHERE "
                               "CLIENTINFO.ClientID = s.id AND ") +
                    kNoInitials);
    return update.numRowsAffected();
  }

  static QString manyRows(int count) {
    // chopped(1) drops the trailing comma: a count of 2 gives "(?,?),(?,?)".
    return QStringLiteral("INSERT INTO vm_initials_sent (id, code) VALUES ") +
           QStringLiteral("(?,?),").repeated(count).chopped(1);
  }

  void exec(const QString& sql) {
    QSqlQuery q(m_conn.handle());
    run(q, sql);
  }
  void run(QSqlQuery& q, const QString& sql) {
    if (!q.exec(sql)) throw DbError(m_conn.failureMessage(q.lastError()), sql, q.lastError().nativeErrorCode());
  }

  void prepare(QSqlQuery& q, const QString& sql) {
    if (!q.prepare(sql)) throw DbError(m_conn.failureMessage(q.lastError()), sql);
  }
  void run(QSqlQuery& q) {
    if (!q.exec())
      throw DbError(m_conn.failureMessage(q.lastError()), q.lastQuery(), q.lastError().nativeErrorCode());
  }

  Database& m_conn;
  std::optional<QSqlQuery> m_single, m_full;
  bool m_tableMade = false;
};

}  // namespace

QList<NameWithoutInitials> ReadNamesWithoutInitials(Database& conn, bool onlyMarked) {
  QString sql =
      QStringLiteral("SELECT ClientID, ClientName FROM CLIENTINFO WHERE ((ClientSName IS NULL) OR (ClientSName = ''))");
  // Restricts the list to the records marked by the session's last import.
  if (onlyMarked) sql += QStringLiteral(" AND (%1)").arg(MarkedCondition(conn, MarkSet::LastImport));
  QList<NameWithoutInitials> rows;
  Query q(conn);
  q.open(sql);
  while (q.next()) rows.append({q.value(0).toString(), q.value(1).toString()});
  return rows;
}

void WriteInitials(Database& conn, const QList<NameWithoutInitials>& rows, qsizetype begin, qsizetype end) {
  // An exception before commit leaves the transaction uncommitted. Unlike the stepped fill, the
  // UPDATE does not re-check that ClientSName is still empty.
  Transaction tx(conn);
  RepeatedStatement update(conn, QStringLiteral("UPDATE CLIENTINFO SET ClientSName = ? WHERE ClientID = ?"));
  // Indices are not checked: the caller keeps begin and end within rows.
  for (qsizetype i = begin; i < end; ++i) update.run({GetPinyinCode(rows[i].clientName, 3), rows[i].clientId});
  tx.commit();
}

StepsOutcome FillMissingInitials(Database& conn, bool onlyMarked, const StepProgress& progress,
                                 const StatementStop* stop, int rowsPerStep) {
  return RunGuarded(
      [&] {
        QString condition = kNoInitials;
        if (onlyMarked)
          condition += QStringLiteral(" AND (%1)").arg(
              MarkedCondition(conn, MarkSet::LastImport, QStringLiteral("CLIENTINFO.ClientID")));
        // Held for the whole fill and released when the lambda returns.
        BulkWriteCache cache(conn);
        const RecordSteps steps(conn, condition, {}, rowsPerStep);
        // Word of 0 done is given before the first step starts.
        if (progress) progress(0, steps.total());
        const QString read = QStringLiteral("SELECT %1, CLIENTINFO.ClientName FROM CLIENTINFO WHERE %2 AND %3")
                                 .arg(RecordSteps::keyColumn(conn), steps.rangeCondition(), condition);
        // SQLite makes the initials itself, through voyin: each step is one
        // set statement. A server gets them made here and sent back.
        const auto initials = [](const QString& name) { return GetPinyinCode(name, 3); };
        if (RegisterSqliteTextFunction(conn.handle(), "vm_initials", initials)) {
          // The index of the initials holds the empty ones of every step:
          // a step of records close together walks its stretch of the table.
          const QString update =
              QStringLiteral("UPDATE CLIENTINFO%1 SET ClientSName = vm_initials(COALESCE(CLIENTINFO.ClientName, '')) "
                             "WHERE %2 AND %3");
          // NOT INDEXED makes a dense step walk its stretch of the table; a sparse step leaves the
          // engine free to use an index.
          const QString walking = update.arg(QStringLiteral(" NOT INDEXED"), steps.rangeCondition(), condition);
          const QString searching = update.arg(QString(), steps.rangeCondition(), condition);
          return RunSteps(
              conn, steps,
              [&](int step) {
                conn.execute(steps.dense(step) ? walking : searching, steps.range(step));
                // The rows changed by the UPDATE are this step's records given initials.
                return conn.rowsAffected();
              },
              progress, stop);
        }
        InitialsWriter writer(conn);
        return RunSteps(
            conn, steps,
            [&](int step) {
              KeyedInitials rows;
              {
                Query q(conn);
                // The braces end the read before the writer starts writing on the same connection.
                q.open(read, steps.range(step));
                while (q.next()) rows.emplace_back(q.value(0), GetPinyinCode(q.value(1).toString(), 3));
              }
              // The writer's count, not the number read, becomes the step's result.
              return writer.write(rows);
            },
            progress, stop);
      },
      stop);
}

}  // namespace vm

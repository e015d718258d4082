#include "core/numbering/CustomerNumbering.h"

#include "core/database/StatementBeat.h"
#include "core/groups/GroupWrite.h"
#include "core/numbering/CustomerNumber.h"
#include "core/numbering/CustomerNumberCounter.h"
#include "core/records/RecordSteps.h"
#include "core/rights/Visibility.h"
#include "core/view/CustomerQuery.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vm {

namespace {

bool IsPlainName(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return plain.match(name).hasMatch();
}

QString GroupList(const QList<int>& ids) {
  QStringList out;
  for (int id : ids) out << QString::number(id);
  return out.join(QLatin1Char(','));
}

// The records of the checked groups the user may see, each once.
QString GroupCondition(const NumberingTarget& target) {
  return QStringLiteral(
             "(CLIENTINFO.ClientID IN (SELECT CLASSRECORD.CID FROM CLASSRECORD WHERE "
             "CLASSRECORD.CLASSID IN (%1))) AND %2")
      .arg(GroupList(target.groupIds), RecordLevelCondition(target.userRange, QStringLiteral("CLIENTINFO.")));
}

QStringList ReadClientIds(Database& conn, const QString& sql) {
  QStringList ids;
  Query q(conn);
  q.open(sql);
  const int column = q.columnIndex(QStringLiteral("ClientID"));
  if (column < 0) throw DbError(QStringLiteral("查询中没有 ClientID 字段。"), sql);
  while (q.next()) ids << q.value(column).toString();
  return ids;
}

// The records of a target other than View, as a condition on CLIENTINFO.
QString TargetCondition(const NumberingTarget& target) {
  switch (target.scope) {
    case NumberingScope::Selected:
      if (!target.resultSql.isEmpty())
        return QStringLiteral("CLIENTINFO.ClientID IN (SELECT vm_s.ClientID FROM (%1) vm_s)").arg(target.resultSql);
      return BuildClientIDFilter(target.selectedIds, QStringLiteral("CLIENTINFO.ClientID"));
    case NumberingScope::Groups:
      return GroupCondition(target);
    default:
      return QStringLiteral("1 = 1");
  }
}

QString SqlText(const QString& text) { return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\''); }

// `text` padded to `width` characters with `fill`, never cut (SQL that
// SQLite and PostgreSQL both run).
QString SqlPadded(const QString& text, int width, QChar fill, bool left) {
  if (width <= 0) return text;
  const QString pad = SqlText(QString(width, fill));
  const QString padded = left ? QStringLiteral("substr(%1 || %2, 1, %3)").arg(text, pad).arg(width)
                              : QStringLiteral("substr(%1 || %2, length(%2) + 1)").arg(pad, text);
  return QStringLiteral("(CASE WHEN length(%1) < %2 THEN %3 ELSE %1 END)").arg(text).arg(width).arg(padded);
}

// The number of the integer expression `value` as SQL, the same text
// FormatAutoID gives for values of 0 and above.
QString SqlAutoID(const AutoIDPattern& p, const QString& value) {
  QString digits = QStringLiteral("CAST(%1 AS TEXT)").arg(value);
  if (p.precision > 0) digits = SqlPadded(digits, p.precision, QLatin1Char('0'), false);
  digits = SqlPadded(digits, p.width, QLatin1Char(' '), p.leftAligned);
  return SqlText(p.prefix) + QStringLiteral(" || ") + digits + QStringLiteral(" || ") + SqlText(p.suffix);
}

void Run(Database& conn, const QString& sql, const QVariantList& params = {}) {
  QSqlQuery q(conn.handle());
  RunTranslated(q, sql, params, conn.engine());
}

}  // namespace

QList<SortFieldChoice> ReadNumberingSortFields(Database& conn) {
  QStringList columns;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE 1 = 0"));
    columns = q.columnNames();
  }
  QList<SortFieldChoice> out;
  Query q(conn);
  q.open(QStringLiteral(
      "SELECT VIEWCFG.OldFieldName,VIEWCFG.DisplayName FROM VIEWCFG WHERE VIEWCFG.IsSeachView = 0 ORDER BY "
      "VIEWCFG.FieldID ASC"));
  while (q.next()) {
    const QString field = q.text(QStringLiteral("OldFieldName"));
    // Rows of the other tables would sort by a column the customer table
    // lacks and fail the whole run.
    if (IsPlainName(field) && columns.contains(field, Qt::CaseInsensitive))
      out.append({field, q.text(QStringLiteral("DisplayName"))});
  }
  return out;
}

QList<GroupChoice> ReadGroupsBelowRange(Database& conn, int range) {
  QList<GroupChoice> out;
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM CLASS WHERE ") + GroupLevelCondition(range) +
         QStringLiteral(" ORDER BY ClassSort ASC"));
  while (q.next())
    out.append({q.integer(QStringLiteral("ID")), q.integer(QStringLiteral("PID")), q.text(QStringLiteral("Caption"))});
  return ReachableGroups(out);
}

QString BuildClientIDFilter(const QStringList& ids, const QString& column) {
  if (ids.isEmpty()) return QStringLiteral("(1 = 0)");
  QStringList lists;
  for (const QStringList& chunk : KeyChunks(ids)) {
    QStringList quoted;
    quoted.reserve(chunk.size());
    for (const QString& id : chunk) quoted << QLatin1Char('\'') + SqlQuote(id) + QLatin1Char('\'');
    lists << QStringLiteral("%1 IN (%2)").arg(column, quoted.join(QLatin1Char(',')));
  }
  return QLatin1Char('(') + lists.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString BuildOrderBy(const QString& field, bool descending, const QString& table) {
  if (!IsPlainName(field)) return {};
  const QString column = table.isEmpty() ? field : table + QLatin1Char('.') + field;
  return WithKeyLast(
      QStringLiteral(" ORDER BY %1 %2").arg(column, descending ? QStringLiteral("DESC") : QStringLiteral("ASC")),
      table.isEmpty() ? QStringLiteral("ClientID") : table + QStringLiteral(".ClientID"));
}

QString NumberingSelectSql(const NumberingTarget& target) {
  const QString order = BuildOrderBy(target.sortField, target.descending);
  switch (target.scope) {
    case NumberingScope::All:
      return QStringLiteral("select ClientID,AutoID from CLIENTINFO") + order;
    case NumberingScope::Selected:
      return QStringLiteral("SELECT ClientID,AutoID FROM CLIENTINFO WHERE ") +
             (target.resultSql.isEmpty() ? BuildClientIDFilter(target.selectedIds) : TargetCondition(target)) + order;
    case NumberingScope::View:
      return target.viewSql;
    case NumberingScope::Groups:
      return QStringLiteral("SELECT CLIENTINFO.AutoID, CLIENTINFO.ClientID FROM CLIENTINFO WHERE ") +
             GroupCondition(target) + BuildOrderBy(target.sortField, target.descending, QStringLiteral("CLIENTINFO"));
  }
  return {};
}

NumberingOutcome NumberRecords(Database& conn, const QString& selectSql, const QString& pattern, qint64 counter,
                               bool onlyEmpty, const NumberingProgress& progress, int batchRows,
                               const std::atomic<bool>* stop) {
  NumberingOutcome out;
  out.counter = counter;
  if (!IsValidAutoIDFormat(pattern)) {
    out.error = InvalidAutoIDFormatText(pattern);
    return out;
  }
  // (ClientID, has a number); read to the end before the first write, as a
  // streamed result holds the connection.
  std::vector<std::pair<QString, bool>> rows;
  try {
    Query q(conn);
    q.open(selectSql);
    const int id = q.columnIndex(QStringLiteral("ClientID"));
    const int number = q.columnIndex(QStringLiteral("AutoID"));
    if (id < 0 || number < 0) {
      out.error = QStringLiteral("查询中没有 ClientID 或 AutoID 字段。");
      return out;
    }
    while (q.next()) rows.emplace_back(q.value(id).toString(), !q.value(number).toString().isEmpty());
  } catch (const DbError& e) {
    out.error = e.message();
    return out;
  }

  const int total = static_cast<int>(rows.size());
  const QString update = QStringLiteral("UPDATE CLIENTINFO SET AutoID = ? WHERE ClientID = ?");
  const int batch = std::max(1, batchRows);
  qint64 running = counter;
  int visited = 0;
  try {
    QSqlQuery write(conn.handle());
    if (!write.prepare(conn.translate(update))) throw DbError(write.lastError().text(), update);
    while (visited < total) {
      if (stop && stop->load()) {
        out.stopped = true;
        break;
      }
      Transaction tx(conn);
      int given = 0;
      const int end = std::min(total, visited + batch);
      for (; visited < end; ++visited) {
        ++running;
        const QString text = *FormatAutoID(pattern, running);
        const auto& [clientId, hasNumber] = rows[visited];
        if (!onlyEmpty || !hasNumber) {
          for (const QVariant& v : ToEngineParams({text, clientId}, conn.engine())) write.addBindValue(v);
          if (!write.exec()) throw DbError(write.lastError().text(), update);
          ++given;
        }
        if (progress) progress(visited + 1, total, text);
      }
      tx.commit();
      out.given += given;
      out.counter = running;
    }
  } catch (const DbError& e) {
    out.error = e.message();
  }
  return out;
}

namespace {

// How often a long phase reports how far it is, at the least.
constexpr qint64 kProgressEveryMs = 500;
// A server's part of the numbering: its first one, and how long the next
// ones are meant to take.
constexpr qint64 kFirstServerPart = 2000;
constexpr qint64 kServerPartMs = 1000;
// The places (their statement, index and statistics) as the first stage of
// the progress: its steps, and a guess at its time (a few seconds at a
// million wide rows).
constexpr int kPlacesStage = 1000;
constexpr qint64 kPlacesExpectedMs = 5000;

// The first stage's word: how far the places have likely come, in
// thousandths, without a number.
void ReportPlacesStage(const NumberingProgress& progress, qint64 elapsedMs) {
  if (progress)
    progress(static_cast<int>(EstimatedShare(elapsedMs, kPlacesExpectedMs) * kPlacesStage), kPlacesStage, QString());
}

// SQLite: the records' row numbers are read once in the chosen order (their
// places), then the numbers are written in the table's own order. Written
// place by place, each record lies on another page of a table of wide rows,
// and a table larger than the page cache is read and written again for
// nearly every record; in row-number order each page is written once. A
// step holds at least a tenth of the records, as the other bulk writes
// (RecordSteps.h): every commit writes the changed index pages again.
NumberingOutcome NumberInTableOrder(Database& conn, const NumberingTarget& target, const QString& pattern,
                                    qint64 counter, bool onlyEmpty, const NumberingProgress& progress, int batchRows,
                                    const std::atomic<bool>* stop) {
  NumberingOutcome out;
  out.counter = counter;
  QElapsedTimer sinceReport;
  sinceReport.start();
  const auto report = [&](int visited, int total, qint64 place, bool always) {
    if (!progress || (!always && sinceReport.elapsed() < kProgressEveryMs)) return;
    progress(visited, total, *FormatAutoID(pattern, counter + place));
    sinceReport.restart();
  };
  // The first stage, reading the places: the engine sorts the whole target
  // before the first of them (seconds at a million records by a column
  // without an index). Their number is the size of the work: no count
  // beforehand, which cost a second pass over the target (as long again
  // for checked groups).
  bool inStage = true;
  try {
    std::vector<std::pair<qint64, qint64>> places;  // (row number, place)
    {
      // Beside the window the engine gives word from inside that work every
      // half second, as the bar's first stage (as on a server), and a stop
      // ends it there.
      std::optional<SqliteStatementBeat> stage;
      if (BesideGuiThread())
        stage.emplace(
            conn, kStatementBeatMs,
            [&](qint64 elapsedMs) { ReportPlacesStage(progress, elapsedMs); },
            [stop] { return stop && stop->load(); });
      Query q(conn);
      q.open(QStringLiteral("SELECT CLIENTINFO.rowid FROM CLIENTINFO WHERE %1%2")
                 .arg(TargetCondition(target),
                      BuildOrderBy(target.sortField, target.descending, QStringLiteral("CLIENTINFO"))));
      while (q.next()) {
        places.emplace_back(q.value(0).toLongLong(), static_cast<qint64>(places.size()) + 1);
        if (stop && stop->load()) {
          out.stopped = true;
          return out;
        }
      }
    }
    inStage = false;
    // The size of the work, as a server says it once the places are known.
    if (progress) progress(0, static_cast<int>(places.size()), QString());
    sinceReport.restart();
    std::sort(places.begin(), places.end());
    const int count = static_cast<int>(places.size());
    const int per = std::max({1, batchRows, (count + 9) / 10});
    const QString update = QStringLiteral("UPDATE CLIENTINFO SET AutoID = ? WHERE rowid = ?") +
                           (onlyEmpty ? QStringLiteral(" AND (AutoID IS NULL OR AutoID = '')") : QString());
    BulkWriteCache cache(conn);
    QSqlQuery write(conn.handle());
    if (!write.prepare(update)) throw DbError(write.lastError().text(), update);
    qint64 highest = 0;  // the highest place written: the counter after a stop covers it
    for (int done = 0; done < count;) {
      if (stop && stop->load()) {
        out.stopped = true;
        break;
      }
      const int end = std::min(count, done + per);
      Transaction tx(conn);
      int given = 0;
      qint64 stepHighest = highest;
      for (int i = done; i < end; ++i) {
        write.addBindValue(*FormatAutoID(pattern, counter + places[i].second));
        write.addBindValue(places[i].first);
        if (!write.exec()) throw DbError(write.lastError().text(), update);
        given += write.numRowsAffected();
        stepHighest = std::max(stepHighest, places[i].second);
        report(i + 1, count, places[i].second, false);
      }
      tx.commit();
      out.given += given;
      highest = stepHighest;
      out.counter = counter + highest;
      done = end;
      report(done, count, highest, true);
    }
  } catch (const DbError& e) {
    // The stop's interrupt ends the first stage with nothing numbered.
    if (inStage && stop && stop->load())
      out.stopped = true;
    else
      out.error = e.message();
  }
  return out;
}

}  // namespace

NumberingOutcome NumberTarget(Database& conn, const NumberingTarget& target, const QString& pattern, qint64 counter,
                              bool onlyEmpty, const NumberingProgress& progress, int batchRows,
                              const std::atomic<bool>* stop) {
  const std::optional<AutoIDPattern> parsed = ParseAutoIDFormat(pattern);
  const bool setBased = parsed && parsed->kind != QLatin1Char('x') && counter >= 0 &&
                        target.scope != NumberingScope::View && conn.engine() != DbEngine::SqlServer;
  NumberingOutcome out;
  if (!setBased) {
    out = NumberRecords(conn, NumberingSelectSql(target), pattern, counter, onlyEmpty, progress, batchRows, stop);
  } else if (conn.engine() == DbEngine::SQLite) {
    out = NumberInTableOrder(conn, target, pattern, counter, onlyEmpty, progress, batchRows, stop);
  } else {
    out.counter = counter;
    const QString order = BuildOrderBy(target.sortField, target.descending, QStringLiteral("CLIENTINFO"));
    // The order ends in the key (BuildOrderBy): ties take their places by it.
    const QString tie;
    try {
      // The places, in one statement: the counter advances for every record
      // of the target, numbered or not.
      Run(conn, QStringLiteral("DROP TABLE IF EXISTS vm_numbering"));
      // The statement's own count is the total: no second pass over the places.
      QSqlQuery create(conn.handle());
      // The order is taken for the whole target before anything is known
      // of its size (seconds at a million wide rows): beside the window the
      // bar's first stage says every half second how far the statement has
      // likely come, in thousandths, without a number.
      std::optional<StatementBeat> beat;
      if (progress && BesideGuiThread())
        beat.emplace(kStatementBeatMs, [&](qint64 elapsedMs) { ReportPlacesStage(progress, elapsedMs); });
      RunTranslated(create,
                    QStringLiteral("CREATE TEMP TABLE vm_numbering AS SELECT row_number() OVER (%1%2) AS Place, "
                                   "CLIENTINFO.ClientID AS ClientID FROM CLIENTINFO WHERE %3")
                        .arg(order.trimmed(), tie, TargetCondition(target)),
                    {}, conn.engine());
      const int total = create.numRowsAffected();
      // The places' index and statistics take seconds more at a million
      // records: still the first stage.
      Run(conn, QStringLiteral("CREATE INDEX vm_numbering_place ON vm_numbering (Place)"));
      Run(conn, QStringLiteral("ANALYZE vm_numbering"));
      beat.reset();
      if (progress) progress(0, total, QString());
      const QString update =
          QStringLiteral(
              "UPDATE CLIENTINFO SET AutoID = %1 FROM vm_numbering WHERE vm_numbering.Place BETWEEN ? AND ? "
              "AND CLIENTINFO.ClientID = vm_numbering.ClientID%2")
              .arg(
                  SqlAutoID(*parsed, QString::number(counter) + QStringLiteral(" + vm_numbering.Place")),
                  onlyEmpty ? QStringLiteral(" AND (CLIENTINFO.AutoID IS NULL OR CLIENTINFO.AutoID = '')") : QString());
      // Parts of about a second of the server's pace, never more than
      // `batchRows` places: a server writes a few thousand wide rows a
      // second, so fixed parts of 50,000 left the progress still for 7-12 s.
      // The first part is small; a quick part lets the next grow at most
      // fourfold.
      const qint64 most = std::max(1, batchRows);
      qint64 part = std::min<qint64>(most, kFirstServerPart);
      QSqlQuery write(conn.handle());
      if (!write.prepare(update)) throw DbError(write.lastError().text(), update);
      for (int done = 0; done < total;) {
        if (stop && stop->load()) {
          out.stopped = true;
          break;
        }
        const int end = static_cast<int>(std::min<qint64>(total, done + part));
        QElapsedTimer took;
        took.start();
        Transaction tx(conn);
        write.addBindValue(done + 1);
        write.addBindValue(end);
        if (!write.exec()) throw DbError(write.lastError().text(), update);
        const int given = write.numRowsAffected();
        tx.commit();
        out.given += given;
        out.counter = counter + end;
        const qint64 ms = std::max<qint64>(1, took.elapsed());
        part = std::clamp<qint64>(qint64(end - done) * kServerPartMs / ms, 1, std::min(most, part * 4));
        done = end;
        if (progress) progress(done, total, *FormatAutoID(pattern, out.counter));
      }
    } catch (const DbError& e) {
      out.error = e.message();
    }
    try {
      Run(conn, QStringLiteral("DROP TABLE IF EXISTS vm_numbering"));
    } catch (const DbError&) {
      // A temporary table: it goes with the connection.
    }
  }
  if (out.counter > counter) {
    try {
      RaiseNumberCounter(conn, out.counter);
    } catch (const DbError& e) {
      if (out.error.isEmpty()) out.error = e.message();
    }
  }
  return out;
}

NumberingOutcome NumberTargetBeside(Database& conn, const NumberingTarget& target, const QString& pattern,
                                    qint64 counter, bool onlyEmpty, const NumberingProgress& progress, int batchRows,
                                    const std::atomic<bool>* stop) {
  ConnectionAhead worker(conn.settings());
  return NumberTargetBeside(worker, target, pattern, counter, onlyEmpty, progress, batchRows, stop);
}

NumberingOutcome NumberTargetBeside(ConnectionAhead& worker, const NumberingTarget& target, const QString& pattern,
                                    qint64 counter, bool onlyEmpty, const NumberingProgress& progress, int batchRows,
                                    const std::atomic<bool>* stop) {
  NumberingOutcome out;
  QEventLoop wait;
  worker.run([&](Database* own, const QString& error) {
    if (!own) {
      out.error = error;
    } else {
      const auto report = [&](int visited, int total, const QString& number) {
        if (progress)
          QMetaObject::invokeMethod(
              &wait, [&progress, visited, total, number] { progress(visited, total, number); }, Qt::QueuedConnection);
      };
      out = NumberTarget(*own, target, pattern, counter, onlyEmpty, report, batchRows, stop);
    }
    // After the last progress report: the loop runs them all first.
    QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
  });
  wait.exec();
  // The connection is closed before the caller goes on.
  worker.waitEnded();
  return out;
}

StepsOutcome ClearNumbers(Database& conn, const NumberingTarget& target, const StepProgress& progress,
                          const StatementStop* stop, int rowsPerStep) {
  // Records already without a number are left as they are: the same end,
  // fewer writes.
  const QString numbered = QStringLiteral("(CLIENTINFO.AutoID IS NULL OR CLIENTINFO.AutoID <> '')");
  const QString clear = QStringLiteral("UPDATE CLIENTINFO SET AutoID = '' WHERE ");
  return RunGuarded(
      [&] {
        if (target.scope == NumberingScope::Selected || target.scope == NumberingScope::View) {
          const QStringList ids =
              target.scope == NumberingScope::View ? ReadClientIds(conn, target.viewSql) : target.selectedIds;
          const QList<QStringList> chunks = KeyChunks(ids);
          // Whole lists of keys a step.
          const int chunksPerStep = std::max<int>(1, rowsPerStep / std::max<int>(1, chunks.value(0).size()));
          int total = 0;
          for (const QStringList& chunk : chunks) total += static_cast<int>(chunk.size());
          const int keysPerStep = chunksPerStep * std::max<int>(1, chunks.value(0).size());
          return RunSteps(
              conn, total, keysPerStep,
              [&](int step) {
                int written = 0;
                for (int c = step * chunksPerStep; c < std::min<int>((step + 1) * chunksPerStep, chunks.size()); ++c) {
                  conn.execute(clear + BuildClientIDFilter(chunks[c]) + QStringLiteral(" AND ") + numbered);
                  written += conn.rowsAffected();
                }
                return written;
              },
              progress, stop);
        }
        if (target.scope == NumberingScope::Groups && target.groupIds.isEmpty()) return StepsOutcome{};
        const QString condition = QStringLiteral("%1 AND (%2)").arg(numbered, TargetCondition(target));
        BulkWriteCache cache(conn);
        // "Not empty" leads to no index: SQLite walks the table in steps.
        const RecordSteps steps(conn, condition, {}, rowsPerStep, RecordSteps::Walk::Table);
        if (progress) progress(0, steps.total());
        return RunSteps(
            conn, steps,
            [&](int step) {
              conn.execute(clear + steps.rangeCondition() + QStringLiteral(" AND ") + condition, steps.range(step));
              return conn.rowsAffected();
            },
            progress, stop);
      },
      stop);
}

}  // namespace vm

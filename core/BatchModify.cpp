#include "core/BatchModify.h"

#include "core/ColumnLengths.h"
#include "core/ConflictRetry.h"
#include "core/SessionMarks.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/SqlText.h"
#include "platform/Transaction.h"

#include <QDate>
#include <QSet>

#include <atomic>

namespace vm {

const QString kBatchStoppedMessage = QStringLiteral("修改已停止，没有修改任何记录。");

namespace {

// Rows of a step: SQLite steps through row numbers (its writer holds the
// whole file, so there is no lock order to keep, and the table's own order
// keeps the write one pass over it); PostgreSQL through keys, each step
// locking its records lowest key first before writing them.
constexpr qint64 kRowNumbersPerStep = 50000;
constexpr int kKeysPerStep = 20000;
std::atomic<int> stepSize{0};

// Every record has a key: the condition of the whole table, in a form the
// key's index can serve.
const QString kEveryRecord = QStringLiteral("ClientID > ''");

QStringList numberTexts(const QList<int>& ids) {
  QStringList out;
  QSet<int> seen;
  for (int id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      out << QString::number(id);
    }
  return out;
}

bool isColumn(const QString& column, const char* name) {
  return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isDateColumn(const QString& column) {
  return isColumn(column, "Birthday") || isColumn(column, "InputDate") || isColumn(column, "ComDay");
}

// Names of the CLIENTINFO columns, lower-cased.
QSet<QString> clientColumns(Database& conn) {
  QSet<QString> columns;
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE 1 = 0"));
  for (const QString& c : q.columnNames()) columns.insert(c.toLower());
  return columns;
}

void throwIfStopped(const StatementStop* stop) {
  if (stop && stop->requested()) throw DbError(kBatchStoppedMessage, QString());
}

// The records of the checked groups, as a condition each record is tested
// by on its own: a step of a change then finds its records through the
// links' key index beside the table's, instead of gathering every link of
// the groups again for each step. SQLite (which has no statistics here)
// is kept off the group index, which would make each test a scan of the
// group. `linksFrom` bounds the links read (a step's "C.CID > ?").
QString inGroups(Database& conn, const QList<int>& groupIds, const QString& linksFrom = {}) {
  return QStringLiteral(
             "EXISTS (SELECT C.CID FROM CLASSRECORD C WHERE C.CID = CLIENTINFO.ClientID AND %1%2C.CLASSID IN (%3))")
      .arg(linksFrom.isEmpty() ? QString() : linksFrom + QStringLiteral(" AND "),
           conn.engine() == DbEngine::SQLite ? QStringLiteral("+") : QString(),
           numberTexts(groupIds).join(QLatin1Char(',')));
}

// The records of a change: `where` holds for all of them; `step` for those
// above a key, each of its "?" standing for that key. A step's records are
// read in key order beside the index of the marks or links, and that read
// must start at the step's key too: the engine does not carry a bound on
// the table's key over to the other side of the join, and reading it from
// its start again at each step grows with the square of the records.
struct ChangeRecords {
  QString where;
  QString step;
  int count = 0;
  bool rowList = false;  // SQLite: the records' row numbers are in kRowList
  bool markedFirst = false;  // the gauge's first part went to marking them
};

// The gauge of a change that marks its records first: marking them moves it
// over its first fifth, writing them over the rest, so it moves from the
// start and never goes back.
constexpr qint64 kMarkingShare = 5;

int markingGauge(qint64 marked, qint64 total) {
  return total <= 0 ? 0 : static_cast<int>(std::min(marked, total) * (total / kMarkingShare) / total);
}

int writingGauge(qint64 written, qint64 total, bool markedFirst) {
  written = std::min(written, total);
  if (!markedFirst || total <= 0) return static_cast<int>(written);
  const qint64 marking = total / kMarkingShare;
  return static_cast<int>(marking + written * (total - marking) / total);
}

// The grid's rows: its own statement (without its sort tail), each key once.
QString gridRowsSelect(const BatchMarkRequest& scope) {
  return QStringLiteral("SELECT DISTINCT V.ClientID FROM (%1) V WHERE V.ClientID > ''")
      .arg(SplitOrderBy(scope.viewSql).trimmed());
}

// PostgreSQL: marks the grid's rows or selection for a change as
// MarkSelection does, a part at a time with progress after each, so the
// gauge moves while a large grid is marked and a stop is honoured between
// parts. `total` is the gauge's end (-1 when not known: no progress then).
void markGridRows(Database& conn, const BatchMarkRequest& scope, int total, const ProgressFn& progress,
                  const StatementStop* stop) {
  const int part = stepSize > 0 ? stepSize.load() : kKeysPerStep;
  const auto marked = [&](int count) {
    if (progress && total >= 0) progress(markingGauge(count, total), total);
    throwIfStopped(stop);
  };
  ClearMarks(conn, MarkSet::Command);
  if (scope.scope == BatchScope::View) {
    // The marks were just cleared, so there are none to look for.
    MarkUniqueRowsInParts(conn, MarkSet::Command, gridRowsSelect(scope), part, marked);
    return;
  }
  const QStringList keys = DistinctKeys(scope.selectedIds);
  for (qsizetype from = 0; from < keys.size(); from += part) {
    AddMarks(conn, MarkSet::Command, keys.mid(from, part));
    marked(static_cast<int>(std::min<qsizetype>(from + part, keys.size())));
  }
}

// SQLite: the row numbers of the grid's records, for the length of a
// change. Its steps then take their records from this list, a step's
// stretch of it, instead of testing every row of the table against keys.
const QString kRowList = QStringLiteral("VMBATCHROWS");

// Lists the row numbers of the grid's rows or selection (each record once,
// keys compared as the table compares them); the records listed.
int listGridRows(Database& conn, const BatchMarkRequest& scope) {
  conn.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (RowRef INTEGER PRIMARY KEY)").arg(kRowList));
  conn.execute(QStringLiteral("DELETE FROM %1").arg(kRowList));
  int rows = 0;
  if (scope.scope == BatchScope::View) {
    // Each of the grid's keys looked up once in the table's key index.
    conn.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (RowRef) SELECT C.rowid FROM (SELECT V.ClientID FROM (%2) V) "
                                "S CROSS JOIN CLIENTINFO C WHERE C.ClientID = S.ClientID")
                     .arg(kRowList, SplitOrderBy(scope.viewSql).trimmed()));
    return conn.rowsAffected();
  }
  for (const QStringList& chunk : KeyChunks(DistinctKeys(scope.selectedIds))) {
    conn.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (RowRef) SELECT rowid FROM CLIENTINFO WHERE ClientID IN (%2)")
                     .arg(kRowList, Placeholders(chunk.size())),
                 KeyParams(chunk));
    rows += conn.rowsAffected();
  }
  return rows;
}

// The scope's records for a change: every record and the checked groups by
// conditions of their own, without marks; the grid's rows and selection by
// the marks made now (PostgreSQL, where a step locks its records through
// them) or by their row numbers (SQLite). The count is how many there are
// (every mark or listed row is a record taken from the table), or for a
// condition the count the caller gives (`counted`, the question's count a
// moment ago) when it gives one: counting a condition reads as much as a
// good part of the change, before its first progress.
ChangeRecords changeRecordsOf(Database& conn, const BatchMarkRequest& scope, int counted, const ProgressFn& progress,
                              const StatementStop* stop) {
  ChangeRecords r;
  const QString after = QStringLiteral("CLIENTINFO.ClientID > ?");
  switch (scope.scope) {
    case BatchScope::All:
      r.where = kEveryRecord;
      r.step = after;
      break;
    case BatchScope::Groups:
      r.where = QStringLiteral("%1 AND %2").arg(kEveryRecord, inGroups(conn, scope.groupIds));
      r.step = QStringLiteral("%1 AND %2").arg(after, inGroups(conn, scope.groupIds, QStringLiteral("C.CID > ?")));
      break;
    case BatchScope::Selected:
    case BatchScope::View:
      if (conn.engine() == DbEngine::SQLite) {
        r.rowList = true;
        r.count = listGridRows(conn, scope);
        return r;
      }
      markGridRows(conn, scope,
                   counted >= 0 || scope.scope == BatchScope::View
                       ? counted
                       : static_cast<int>(DistinctKeys(scope.selectedIds).size()),
                   progress, stop);
      MeasureMarks(conn);
      r.markedFirst = true;
      r.count = CountMarks(conn, MarkSet::Command);
      r.where = MarkedExists(conn, MarkSet::Command, QStringLiteral("CLIENTINFO.ClientID"));
      r.step = QStringLiteral(
                   "%1 AND EXISTS (SELECT K.ClientID FROM (%2) K WHERE K.ClientID = CLIENTINFO.ClientID "
                   "AND K.ClientID > ?)")
                   .arg(after, MarkedKeysSelect(conn, MarkSet::Command));
      return r;
  }
  r.count = counted >= 0
                ? counted
                : QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1").arg(r.where)).toInt();
  return r;
}

// "UPDATE CLIENTINFO SET <assignments> WHERE <condition>" in steps, inside
// the caller's transaction, over about `total` records (the gauge's end;
// the steps go on until no record is left); progress after each step, a
// stop between them. The rows written.
int updateInSteps(Database& conn, const QString& assignments, const QVariantList& values, const ChangeRecords& records,
                  const ProgressFn& progress, const StatementStop* stop) {
  const QString& condition = records.where;
  const int total = records.count;
  if (progress) progress(writingGauge(0, total, records.markedFirst), total);
  const QString update = QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE (%2)").arg(assignments, condition);
  int written = 0;
  const auto stepDone = [&] {
    written += conn.rowsAffected();
    if (progress) progress(writingGauge(written, total, records.markedFirst), total);
  };
  switch (conn.engine()) {
    case DbEngine::SQLite: {
      qint64 first = 0, last = -1;
      {
        Query bounds(conn);
        bounds.open(records.rowList ? QStringLiteral("SELECT min(RowRef), max(RowRef) FROM %1").arg(kRowList)
                                    : QStringLiteral("SELECT min(rowid), max(rowid) FROM CLIENTINFO"));
        if (bounds.next()) {
          first = bounds.value(0).toLongLong();
          last = bounds.value(1).toLongLong();
        }
      }
      const qint64 step = stepSize > 0 ? stepSize.load() : kRowNumbersPerStep;
      for (qint64 from = first; from <= last; from += step) {
        throwIfStopped(stop);
        conn.execute(records.rowList ? QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE rowid IN (SELECT RowRef FROM %2 "
                                                      "WHERE RowRef BETWEEN ? AND ?)")
                                           .arg(assignments, kRowList)
                                     : update + QStringLiteral(" AND rowid BETWEEN ? AND ?"),
                     QVariantList(values) << from << from + step - 1);
        stepDone();
      }
      break;
    }
    case DbEngine::PostgreSQL: {
      // Each step locks its records lowest key first, so changes over the
      // same records wait for each other instead of deadlocking (an UPDATE
      // locks in whatever order its plan visits the rows), with the lock an
      // UPDATE of other columns than the key takes. Then it writes exactly
      // the rows it locked, found by their addresses, in a statement of its
      // own: that one sees each row as it is now it is held, also a row
      // another workstation changed while the step waited for it. Looking
      // the records up again by their keys costs as much as the write.
      const QString lock = QStringLiteral(
                               "SELECT count(*), max(L.ClientID), array_agg(L.RowRef) FROM (SELECT ctid AS RowRef, "
                               "ClientID FROM CLIENTINFO WHERE %1 ORDER BY ClientID LIMIT %2 FOR NO KEY UPDATE) L")
                               .arg(records.step)
                               .arg(stepSize > 0 ? stepSize.load() : kKeysPerStep);
      const QString write = QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE ctid = ANY (?)").arg(assignments);
      QVariant after = QStringLiteral("");
      for (;;) {
        throwIfStopped(stop);
        int locked = 0;
        QVariant rows;
        {
          Query step(conn);
          step.open(lock, QVariantList(records.step.count(QLatin1Char('?')), after));
          if (step.next()) {
            locked = step.value(0).toInt();
            after = step.value(1);
            rows = step.value(2);
          }
        }
        if (locked == 0) break;
        conn.execute(write, QVariantList(values) << rows);
        // Rows held by this transaction cannot move or go: a step that
        // wrote others than it locked is a fault, and nothing is kept.
        if (conn.rowsAffected() != locked)
          throw DbError(QStringLiteral("批量修改写入的记录与锁定的记录不符（%1 / %2），没有修改任何记录。")
                            .arg(conn.rowsAffected())
                            .arg(locked),
                        write);
        stepDone();
      }
      break;
    }
    default:
      conn.lockRowsInKeyOrder(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), condition);
      conn.execute(update, values);
      stepDone();
      break;
  }
  return written;
}

// One change of the scope's records, tried again after a conflict.
int changeRecords(Database& conn, const BatchMarkRequest& scope, const QString& assignments, const QVariantList& values,
                  const ProgressFn& progress, const StatementStop* stop, int counted) {
  if (CheckScope(scope) != MarkOutcome::Marked || assignments.isEmpty()) return 0;
  return RetryOnConflict(conn, [&] {
    throwIfStopped(stop);
    Transaction tx(conn);
    const ChangeRecords records = changeRecordsOf(conn, scope, counted, progress, stop);
    const int rows = updateInSteps(conn, assignments, values, records, progress, stop);
    throwIfStopped(stop);
    tx.commit();
    return rows;
  });
}

}  // namespace

void SetBatchStepSize(int records) { stepSize = records; }

// ------------------------------------------------------------------ marking

MarkOutcome CheckScope(const BatchMarkRequest& request) {
  switch (request.scope) {
    case BatchScope::All:
      break;
    case BatchScope::Selected:
      if (DistinctKeys(request.selectedIds).isEmpty()) return MarkOutcome::NothingSelected;
      break;
    case BatchScope::View:
      if (!request.viewOpen || SplitOrderBy(request.viewSql).trimmed().isEmpty()) return MarkOutcome::ViewNotOpen;
      break;
    case BatchScope::Groups:
      if (request.groupIds.isEmpty()) return MarkOutcome::NoGroupChecked;
      break;
  }
  return MarkOutcome::Marked;
}

MarkOutcome MarkSelection(Database& conn, const BatchMarkRequest& request) {
  const MarkOutcome outcome = CheckScope(request);
  if (outcome != MarkOutcome::Marked) return outcome;
  ClearMarks(conn, MarkSet::Command);
  switch (request.scope) {
    case BatchScope::All:
      MarkUniqueRows(conn, MarkSet::Command,
                     QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1").arg(kEveryRecord));
      break;
    case BatchScope::Selected:
      AddMarks(conn, MarkSet::Command, request.selectedIds);
      break;
    case BatchScope::View:
      // The grid's own statement (without its sort tail) picks the rows,
      // each key once; the marks were just cleared, so there are none to
      // look for.
      MarkUniqueRows(conn, MarkSet::Command, gridRowsSelect(request));
      break;
    case BatchScope::Groups:
      // Each record once, whatever groups of it are checked.
      MarkUniqueRows(conn, MarkSet::Command,
                     QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1 AND %2")
                         .arg(kEveryRecord, inGroups(conn, request.groupIds)));
      break;
  }
  return MarkOutcome::Marked;
}

int CountScope(Database& conn, const BatchMarkRequest& request) {
  if (CheckScope(request) != MarkOutcome::Marked) return 0;
  // Scopes that are conditions are counted by them; keys from the grid are
  // marked in a transaction that is then undone, which settles keys that
  // are gone or differ only in case as marking does.
  switch (request.scope) {
    case BatchScope::All:
      return QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1").arg(kEveryRecord)).toInt();
    case BatchScope::View:
      return QueryScalar(conn, QStringLiteral("SELECT count(DISTINCT V.ClientID) FROM (%1) V WHERE V.ClientID > ''")
                                   .arg(SplitOrderBy(request.viewSql).trimmed()))
          .toInt();
    case BatchScope::Groups:
      return QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1 AND %2")
                                   .arg(kEveryRecord, inGroups(conn, request.groupIds)))
          .toInt();
    case BatchScope::Selected:
      break;
  }
  return RetryOnConflict(conn, [&] {
    Transaction tx(conn);
    MarkSelection(conn, request);
    return CountMarks(conn, MarkSet::Command);
  });
}

// ------------------------------------------------------------------- fields

BatchEditor EditorOfColumn(const QString& column) {
  if (isDateColumn(column)) return BatchEditor::Date;
  if (isColumn(column, "Remark") || isColumn(column, "CORemark")) return BatchEditor::Memo;
  if (isColumn(column, "ClassView")) return BatchEditor::Groups;
  return BatchEditor::Text;
}

bool BuildSetClause(Database& conn, const QList<BatchValue>& values, SetClause* out, QString* error) {
  *out = SetClause();
  const QSet<QString> columns = clientColumns(conn);
  QStringList assignments;
  for (const BatchValue& v : values) {
    if (v.value.isEmpty()) continue;
    QString column;
    QString caption;
    int answers = 0;
    {
      Query q(conn);
      q.open(QStringLiteral("SELECT OldFieldName,DisplayName FROM VIEWCFG WHERE (FieldID = ?)"), {v.fieldId});
      while (q.next()) {
        ++answers;
        column = q.text(QStringLiteral("OldFieldName")).trimmed();
        caption = q.text(QStringLiteral("DisplayName"));
      }
    }
    if (answers != 1) continue;
    // The hobby field is stored as Love; older settings may call it Like.
    if (isColumn(column, "Like")) column = QStringLiteral("Love");
    // Only a real column goes into the statement, so a setting cannot add SQL.
    if (column.isEmpty() || !columns.contains(column.toLower())) continue;
    // Neither engine bounds a text by its declared length here: a longer
    // value is refused before anything is written, as the record editor
    // refuses it. The group row holds the group names its text will get.
    if (const int limit = DeclaredTextLength(QStringLiteral("CLIENTINFO"), column);
        limit > 0 && v.value.size() > limit) {
      if (error)
        *error = OverlongTextMessage(caption, OverlongText{column, limit, static_cast<int>(v.value.size())});
      *out = SetClause();
      return false;
    }
    if (isColumn(column, "ClassView")) {
      out->changeGroups = true;
      continue;
    }
    QString literal = v.value;
    if (isDateColumn(column)) {
      const QDate date = QDate::fromString(v.value.trimmed(), QStringLiteral("yyyy-MM-dd"));
      if (!date.isValid()) {
        if (error)
          *error = QStringLiteral("“%1”的内容“%2”不是有效的日期，请按 yyyy-mm-dd 填写。").arg(caption, v.value);
        *out = SetClause();
        return false;
      }
      literal = SqlDateText(date);
    }
    assignments << QStringLiteral("%1 = '%2'").arg(column, SqlQuote(literal));
  }
  out->assignments = assignments.join(QLatin1Char(','));
  return true;
}

int ApplySetClause(Database& conn, const BatchMarkRequest& scope, const QString& assignments,
                   const ProgressFn& progress, const StatementStop* stop, int counted) {
  return changeRecords(conn, scope, assignments, {}, progress, stop, counted);
}

// ------------------------------------------------------------------- groups

bool RewriteGroupLinks(Database& conn, const BatchMarkRequest& scope, const QStringList& groupIds,
                       const QString& captions, QString* error, const ProgressFn& progress, const StatementStop* stop) {
  QList<int> ids;
  for (const QString& text : groupIds) {
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    if (!ok) {
      if (error) *error = kGroupGoneMessage;
      return false;
    }
    if (!ids.contains(id)) ids << id;
  }
  if (CheckScope(scope) != MarkOutcome::Marked) return true;
  const auto work = [&](GroupWrite& w) {
    for (int id : ids)
      if (!QueryScalar(w.conn(), QStringLiteral("SELECT ID FROM CLASS WHERE ID = ?"), {id}).isValid())
        throw GroupRefusal(kGroupGoneMessage);
    // The records once, locked lowest key first; then each step one set
    // statement over the marks: the old links, the new links group by
    // group, the group texts.
    MarkSelection(w.conn(), scope);
    MeasureMarks(w.conn());
    LockMarkedRecords(w.conn(), MarkSet::Command);
    // The gauge counts records: each step's share of them.
    const int records = progress ? CountMarks(w.conn(), MarkSet::Command) : 0;
    const int steps = static_cast<int>(ids.size()) + 2;
    int done = 0;
    const auto stepDone = [&] {
      ++done;
      if (progress) progress(static_cast<int>(qint64(records) * done / steps), records);
      throwIfStopped(stop);
    };
    if (progress) progress(0, records);
    throwIfStopped(stop);
    w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE %1")
                  .arg(MarkedExists(w.conn(), MarkSet::Command, QStringLiteral("CLASSRECORD.CID"))));
    stepDone();
    for (int id : ids) {
      w.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) SELECT %1, M.ClientID FROM (%2) M")
                    .arg(id)
                    .arg(MarkedKeysSelect(w.conn(), MarkSet::Command)));
      stepDone();
    }
    w.execute(QStringLiteral("UPDATE CLIENTINFO SET ClassView = ? WHERE %1")
                  .arg(MarkedExists(w.conn(), MarkSet::Command, QStringLiteral("CLIENTINFO.ClientID"))),
              {captions});
    stepDone();
  };
  try {
    RetryOnConflict(conn, [&] { WriteGroups(conn, work); });
    return true;
  } catch (const GroupRefusal& e) {
    if (error) *error = e.message();
  } catch (const DbError& e) {
    if (error) *error = e.message();
  }
  return false;
}

// -------------------------------------------------------------------- owner

int ChangeSelectedOwner(Database& conn, const BatchMarkRequest& scope, const QString& userId,
                        const ProgressFn& progress, const StatementStop* stop, int counted) {
  return changeRecords(conn, scope, QStringLiteral("UserID = ?"), {userId}, progress, stop, counted);
}

}  // namespace vm

#include "core/BatchModify.h"

#include "core/ConflictRetry.h"
#include "core/SessionMarks.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/SqlText.h"
#include "platform/Transaction.h"

#include <QDate>
#include <QSet>

namespace vm {

namespace {

constexpr qsizetype kRowsPerInsert = 50;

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

bool isColumn(const QString& column, const char* name) { return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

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

}  // namespace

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
      MarkSelected(conn, MarkSet::Command, QStringLiteral("SELECT ClientID FROM CLIENTINFO"));
      break;
    case BatchScope::Selected:
      AddMarks(conn, MarkSet::Command, request.selectedIds);
      break;
    case BatchScope::View:
      // The grid's own statement (without its sort tail) picks the rows.
      MarkSelected(conn, MarkSet::Command,
                   QStringLiteral("SELECT V.ClientID FROM (%1) V").arg(SplitOrderBy(request.viewSql).trimmed()));
      break;
    case BatchScope::Groups:
      for (const QStringList& chunk : KeyChunks(numberTexts(request.groupIds)))
        MarkSelected(conn, MarkSet::Command,
                     QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID IN "
                                    "(SELECT CID FROM CLASSRECORD WHERE CLASSID IN (%1))")
                         .arg(chunk.join(QLatin1Char(','))));
      break;
  }
  return MarkOutcome::Marked;
}

int CountScope(Database& conn, const BatchMarkRequest& request) {
  if (CheckScope(request) != MarkOutcome::Marked) return 0;
  return RetryOnConflict(conn, [&] {
    // Marked and counted in a transaction that is then undone: the count is
    // what the change would mark now.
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

int ApplySetClause(Database& conn, const BatchMarkRequest& scope, const QString& assignments) {
  if (CheckScope(scope) != MarkOutcome::Marked || assignments.isEmpty()) return 0;
  return RetryOnConflict(conn, [&] {
    Transaction tx(conn);
    MarkSelection(conn, scope);
    LockMarkedRecords(conn, MarkSet::Command);
    conn.execute(
        QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE %2").arg(assignments, MarkedCondition(conn, MarkSet::Command)));
    const int rows = conn.rowsAffected();
    tx.commit();
    return rows;
  });
}

// ------------------------------------------------------------------- groups

bool RewriteGroupLinks(Database& conn, const BatchMarkRequest& scope, const QStringList& groupIds,
                       const QString& captions, QString* error, const ProgressFn& progress) {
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
    // The records once, lowest key first, locked in that order; then
    // by key, which the indexes serve.
    MarkSelection(w.conn(), scope);
    LockMarkedRecords(w.conn(), MarkSet::Command);
    const QStringList marked = MarkedKeys(w.conn(), MarkSet::Command);
    const int total = static_cast<int>(marked.size());
    int done = 0;
    if (progress) progress(0, total);
    for (const QStringList& chunk : KeyChunks(marked)) {
      const QString in = Placeholders(chunk.size());
      const QVariantList keys = KeyParams(chunk);
      w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID IN (%1)").arg(in), keys);
      // The new links from the keys in hand, a few rows a statement: the
      // SQLite driver looks each bound value up among all of the
      // statement's, so long lists cost more per value.
      for (int id : ids)
        for (qsizetype from = 0; from < chunk.size(); from += kRowsPerInsert) {
          const QStringList part = chunk.mid(from, kRowsPerInsert);
          QStringList rows;
          QVariantList values;
          for (const QString& key : part) {
            rows << QStringLiteral("(?,?)");
            values << id << key;
          }
          w.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES %1").arg(rows.join(QLatin1Char(','))),
                    values);
        }
      done += static_cast<int>(chunk.size());
      if (progress) progress(done, total);
    }
    w.execute(
        QStringLiteral("UPDATE CLIENTINFO SET ClassView = ? WHERE %1").arg(MarkedCondition(w.conn(), MarkSet::Command)),
        {captions});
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

int ChangeSelectedOwner(Database& conn, const BatchMarkRequest& scope, const QString& userId) {
  if (CheckScope(scope) != MarkOutcome::Marked) return 0;
  return RetryOnConflict(conn, [&] {
    Transaction tx(conn);
    MarkSelection(conn, scope);
    LockMarkedRecords(conn, MarkSet::Command);
    conn.execute(
        QStringLiteral("UPDATE CLIENTINFO SET UserID = ? WHERE %1").arg(MarkedCondition(conn, MarkSet::Command)),
        {userId});
    const int rows = conn.rowsAffected();
    tx.commit();
    return rows;
  });
}

}  // namespace vm

/*
 * Builds the SQL text of the contact list, the key-word search and the export, deletes contact
 * records, and writes an export workbook. A list statement from ContactListSql or ContactAllSql
 * can be wrapped by ContactSearchSql. An export statement from ContactExportSql is run by
 * ExportContactRecords. That function finds each ContactExportColumns field in the result by name,
 * turns each value into cell text with ContactExportText, and writes rows through a
 * SpreadsheetWriter. The writer's file is discarded when a row fails or the progress callback says
 * stop.
 */
#include "core/records/ContactStore.h"

#include "core/records/RecordEditorStore.h"
#include "core/rights/Visibility.h"
#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/files/SpreadsheetWriter.h"

#include <QDateTime>
#include <QSet>

namespace vm {

namespace {

const QString kListHead = QStringLiteral(
    "SELECT C.*,CI.ClientName AS XClientName FROM CONTACT AS C,CLIENTINFO AS CI WHERE (C.ClientID = CI.ClientID)");

// Each id goes through SqlQuote, is wrapped in single quotes, and the results are joined by commas
// with no spaces, so two ids give 'first','second' as long as quoting changes neither.
QString quotedInList(const QStringList& ids) {
  QStringList quoted;
  quoted.reserve(ids.size());
  for (const QString& id : ids) quoted << QLatin1Char('\'') + SqlQuote(id) + QLatin1Char('\'');
  return quoted.join(QLatin1Char(','));
}

// Memo fields whose line breaks would split a cell.
bool isMemoField(const QString& field) {
  // The match ignores case. Only these three fields have their line breaks replaced in
  // ContactExportText.
  for (const char* name : {"Remark", "ContactContent", "NextTaskMatter"})
    if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool isDateField(const QString& field) {
  for (const char* name : {"ContactBeginTime", "NextContactDate", "InputDate"})
    if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// SQLite keeps dates as text; the other engines give date values.
QDateTime asDateTime(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  if (value.typeId() == QMetaType::QDate) return value.toDate().startOfDay();
  const QString text = value.toString().trimmed();
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) {
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    if (d.isValid() && text.size() == 10) t = d.startOfDay();
  }
  return t;
}

}  // namespace

// The parentheses let callers join the result with " and ". An empty alias gives column names with
// no prefix.
QString VisibleClientCondition(const Session& session, const QString& alias) {
  return QLatin1Char('(') +
         VisibleOwnOrPublicCondition(session, alias.isEmpty() ? QString() : alias + QLatin1Char('.')) +
         QLatin1Char(')');
}

QString ContactListSql(const QString& clientId) {
  return kListHead + QStringLiteral(" and (C.ClientID = '") + SqlQuote(clientId) + QStringLiteral("')");
}

QString ContactAllSql(const Session& session) {
  return kListHead + QStringLiteral(" and ") + VisibleClientCondition(session, QStringLiteral("CI"));
}

// The list becomes the derived table DERIVEDTBL so the condition can name its columns, XClientName
// included. A blank key word or an empty condition returns the list unchanged.
QString ContactSearchSql(const QString& listSql, const QString& keyword) {
  if (listSql.isEmpty()) return {};
  const QString key = keyword.trimmed();
  if (key.isEmpty()) return listSql;
  const QString condition = BuildContactSearch(key);
  if (condition.isEmpty()) return listSql;
  return QStringLiteral("SELECT * FROM (") + listSql + QStringLiteral(") DERIVEDTBL WHERE (") + condition +
         QStringLiteral(")");
}

// Every id is looked up before its delete. A customer's name is read only the first time that
// customer is met, tracked by `seen`, and the commit comes only after every id.
QStringList DeleteContacts(Database& conn, const QStringList& contactIds) {
  QStringList names;
  QSet<QString> seen;
  Transaction tx(conn);
  for (const QString& id : contactIds) {
    const QVariant found = QueryScalar(conn, QStringLiteral("SELECT ClientID FROM CONTACT WHERE ContactID = ?"), {id});
    // Already deleted by another workstation: nothing of it is deleted here.
    if (!found.isValid()) continue;
    const QString client = found.toString();
    if (!seen.contains(client)) {
      seen.insert(client);
      QString name;
      GetClientName(conn, client, name);
      names << name;
    }
    conn.execute(QStringLiteral("DELETE FROM CONTACT WHERE ContactID = ?"), {id});
  }
  tx.commit();
  return names;
}

// Built once on first use. The order of entries is the column order of the export, and each field
// is found in the result by name.
const QList<ContactExportColumn>& ContactExportColumns() {
  static const QList<ContactExportColumn> columns = {
      {"XClientName", "姓名"},
      {"ClientType", "客户性质"},
      {"ContactContent", "联系内容"},
      {"ContactBeginTime", "联系日期"},
      {"ContactAddress", "联系地点"},
      {"ContactMode", "联系方式"},
      {"ContactType", "联系性质"},
      {"ContactCourse", "联系进程"},
      {"NextContactDate", "下次联系日期"},
      {"NextTaskMatter", "下次工作内容"},
      {"InputDate", "登记日期"},
      {"Remark", "备注"},
  };
  return columns;
}

QString ContactExportSql(ContactExportMode mode, const QString& currentClientId, const QStringList& selectedIds,
                         const Session& session) {
  QString condition;
  switch (mode) {
    case ContactExportMode::Current:
      condition = QStringLiteral("(CONTACT.ClientID = '") + SqlQuote(currentClientId) + QStringLiteral("')");
      break;
    case ContactExportMode::Selected: {
      // Lists of at most 500 keys: SQLite refuses deeper expressions.
      QStringList lists;
      // The ids are split into slices of 500. For example, 1200 ids give three IN lists of 500,
      // 500 and 200, joined with " or ".
      for (qsizetype i = 0; i < selectedIds.size(); i += 500)
        lists << QStringLiteral("(CONTACT.ClientID IN (") + quotedInList(selectedIds.mid(i, 500)) +
                     QStringLiteral("))");
      // An empty selection gives a condition that is always false, so the export finds nothing
      // instead of every record.
      condition = lists.isEmpty() ? QStringLiteral("(1 = 0)")
                                  : QStringLiteral("(") + lists.join(QStringLiteral(" or ")) + QStringLiteral(")");
      break;
    }
    // All leaves the condition empty, so only the visibility condition limits the rows.
    case ContactExportMode::All:
      break;
  }
  QString where = VisibleClientCondition(session, QStringLiteral("CLIENTINFO"));
  if (!condition.isEmpty()) where = condition + QStringLiteral(" and ") + where;
  return QStringLiteral(
             "SELECT CONTACT.*, CLIENTINFO.ClientName  AS XClientName FROM CONTACT INNER JOIN CLIENTINFO ON "
             "CONTACT.ClientID = CLIENTINFO.ClientID WHERE ") +
         where + QStringLiteral(" ORDER BY CONTACT.ClientID");
}

QString ContactExportText(const QString& field, const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  if (isDateField(field)) {
    const QDateTime t = asDateTime(value);
    if (t.isValid()) return t.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    return value.toString();
  }
  QString text = value.toString();
  // Only the two-character CRLF pair is replaced; a lone line feed stays as it is.
  if (isMemoField(field)) text.replace(QLatin1String("\r\n"), QString(QChar(6)));
  return text;
}

ContactExportOutcome ExportContactRecords(Database& conn, const QString& sql, const QString& path,
                                          const std::function<bool(int rows)>& progress) {
  ContactExportOutcome out;
  const QList<ContactExportColumn>& columns = ContactExportColumns();
  try {
    Query q(conn);
    q.open(sql);
    std::vector<int> index;
    // A field that is missing from the result gets a negative index and is written as an empty
    // cell.
    for (const ContactExportColumn& c : columns) index.push_back(q.columnIndex(QString::fromLatin1(c.field)));
    // With no rows the function returns before the writer is opened, so no file is made and rows
    // stays 0.
    if (!q.next()) return out;
    SpreadsheetWriter writer;
    writer.setTextCells(true);
    QVariantList row;
    // The first row written is the captions.
    for (const ContactExportColumn& c : columns) row << QString::fromUtf8(c.caption);
    if (!writer.open(path, QStringLiteral("sheet1")) || !writer.writeRow(row)) {
      out.error = writer.errorString();
      return out;
    }
    do {
      row.clear();
      for (int i = 0; i < columns.size(); ++i)
        row << (index[i] < 0 ? QString() : ContactExportText(QString::fromLatin1(columns[i].field), q.value(index[i])));
      if (!writer.writeRow(row)) {
        out.error = writer.errorString();
        writer.discard();
        return out;
      }
      ++out.rows;
      // A false from progress discards the file, sets rows back to 0 and marks the outcome
      // stopped.
      if (progress && !progress(out.rows)) {
        writer.discard();
        out.rows = 0;
        out.stopped = true;
        return out;
      }
    } while (q.next());
    if (!writer.close()) out.error = writer.errorString();
  } catch (const DbError& e) {
    out.error = e.message();
  }
  // Any error also sets rows to 0, so a nonzero count means a finished file.
  if (!out.ok()) out.rows = 0;
  return out;
}

}  // namespace vm

/*
 * Gathers the small statements the program runs: raw SQL with a bool or message result,
 * operation-log lines written on a given connection, on the data module's connection or on a
 * background worker, count-based existence and duplicate checks, and rights lookups. Most checks
 * build a SELECT count(*) text, pass text values through SqlQuote and format numbers as digits,
 * then read the first column through countOf. Functions that go through DM return quietly or
 * refuse when the data module or its connection is absent. The background log writer keeps an
 * atomic count of lines not yet written, so a reader can wait for them.
 */
#include "core/database/DatabaseHelpers.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/system/Prompt.h"

#include <QUuid>

#include <atomic>

namespace vm {

namespace {

// Only the first column of the first row matters; a value that does not convert to an int reads as
// 0, which every caller treats as "none".
int countOf(Database& conn, const QString& sql) { return QueryScalar(conn, sql).toInt(); }

// Blanks and control characters only?
bool isBlankText(const QString& text) {
  // Compares by character code, so every code at or below U+0020 counts as blank and an empty text
  // is blank too: "\t\r\n " is blank, " x" is not, and any non-ASCII character counts as text.
  for (QChar c : text)
    if (c > QChar(' ')) return false;
  return true;
}

}  // namespace

bool ExecSql(Database& conn, const QString& sql) {
  // Blank SQL fails without touching the connection.
  if (isBlankText(sql)) return false;
  try {
    conn.execute(sql);
    return true;
  } catch (const DbError&) {
    return false;  // reported through the result only, by definition
  }
}

bool ExecSqlWithMessage(Database& conn, const QString& sql, QString& msg) {
  // Nothing to run is no success to report.
  if (isBlankText(sql)) {
    msg = QStringLiteral("没有要执行的语句。");
    return false;
  }
  // Set before running so a success keeps it; a failure below replaces it with the engine's
  // message or the exception's text.
  msg = QStringLiteral("执行成功！");
  try {
    conn.execute(sql);
    return true;
  } catch (const DbError& e) {
    msg = e.message();
  } catch (const std::exception& e) {
    msg = QString::fromUtf8(e.what());
  }
  return false;
}

void WriteOperationLog(Database& conn, const QString& operatorName, const QString& remark) {
  // The log line never decides whether a command succeeded.
  try {
    // Operator and remark are bound to the two placeholders, so their text never becomes part of
    // the statement; GETDATE() takes the time from the server.
    conn.execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES(GETDATE(), ?, ?)"),
                 {operatorName, remark});
  } catch (const DbError&) {
  }
}

void WriteOperationLog(const QString& remark) {
  // With no data module or no connection the line is dropped without notice.
  if (!DM || !DM->ADOCM) return;
  WriteOperationLog(*DM->ADOCM, CurrentUserName, remark);
}

namespace {
std::atomic<int> linesInFlight{0};
}  // namespace

void WriteOperationLogBeside(const QString& remark) {
  if (!DM || !DM->ADOCM) return;
  // Raised before the job is handed over and lowered inside the job after the write is tried, also
  // when the worker got no connection, so the count returns to zero once each job has run.
  ++linesInFlight;
  // Handed over, the work runs to its end though the object goes now.
  ConnectionAhead worker(DM->ADOCM->settings());
  // The user name is copied when the job is made, so a later change of CurrentUserName does not
  // alter this line.
  worker.run([operatorName = CurrentUserName, remark](Database* conn, const QString&) {
    if (conn) WriteOperationLog(*conn, operatorName, remark);
    --linesInFlight;
  });
}

int OperationLogLinesInFlight() { return linesInFlight; }

bool ValueExists(Database& conn, const QString& table, const QString& field, const QString& value,
                 const QString& exceptField, const QString& exceptValue) {
  // An empty exceptValue drops the exclusion even when exceptField is given. Example: value "Li",
  // exceptField "ID", exceptValue "7" gives WHERE ((Name = 'Li') AND (ID <> '7')), so the record
  // being edited does not count against itself.
  const QString sql =
      exceptValue.isEmpty()
          ? QStringLiteral("SELECT count(*) AS xcount FROM %1 WHERE (%2 = '%3')").arg(table, field, SqlQuote(value))
          : QStringLiteral("SELECT count(*) AS xcount FROM %1 WHERE ((%2 = '%3') AND (%4 <> '%5'))")
                .arg(table, field, SqlQuote(value), exceptField, SqlQuote(exceptValue));
  return countOf(conn, sql) != 0;
}

bool IntValueExists(Database& conn, const QString& table, const QString& field, int n) {
  return countOf(conn, QStringLiteral("SELECT count(*) AS xcount FROM %1 WHERE (%2 = %3)").arg(table, field).arg(n)) !=
         0;
}

bool KeyValueExists(Database& conn, const QString& table, const QString& field, const QString& value, bool isNumber,
                    const QString& exceptId) {
  QString sql;
  if (isNumber) {
    // A number goes in unquoted: accept only digits so nothing else can.
    bool ok = false;
    // Surrounding blanks are trimmed and a sign still parses: " 42 " and "-5" pass, "4a" throws
    // before any query runs.
    const qlonglong n = value.trimmed().toLongLong(&ok);
    if (!ok) throw DbError(QStringLiteral("not a number: %1").arg(value), QString());
    if (exceptId.isEmpty()) {
      sql = QStringLiteral("SELECT count(*) AS xcount FROM %1 WHERE (%2 = %3)").arg(table, field).arg(n);
    } else {
      // The exclusion always compares the column named ID, not `field`.
      const qlonglong id = exceptId.trimmed().toLongLong(&ok);
      if (!ok) throw DbError(QStringLiteral("not a number: %1").arg(exceptId), QString());
      sql = QStringLiteral("SELECT count(*) AS xcount FROM %1 WHERE ((%2 = %3) AND (ID <> %4))")
                .arg(table, field)
                .arg(n)
                .arg(id);
    }
  } else if (exceptId.isEmpty()) {
    sql = QStringLiteral("SELECT count(*) AS xcount FROM %1 WHERE (%2 = '%3')").arg(table, field, SqlQuote(value));
  } else {
    // In the text case the ID is compared as quoted text.
    sql = QStringLiteral("SELECT count(*) AS xcount FROM %1 WHERE ((%2 = '%3') AND (ID <> '%4'))")
              .arg(table, field, SqlQuote(value), SqlQuote(exceptId));
  }
  return countOf(conn, sql) != 0;
}

bool HasDuplicatePair(Database& conn, const QString& table, const QString& intField, int n, const QString& strField,
                      const QString& s) {
  // More than one, not at least one: the row just saved counts once, so only a second row with the
  // same pair is a duplicate.
  return countOf(conn, QStringLiteral("SELECT count(*) as xcount FROM %1 WHERE ((%2 = %3) and (%4 = '%5'))")
                           .arg(table, intField)
                           .arg(n)
                           .arg(strField, SqlQuote(s))) > 1;
}

bool HasDuplicateValue(Database& conn, const QString& table, const QString& field, const QString& s) {
  return countOf(conn,
                 QStringLiteral("SELECT count(*) as xcount FROM %1 WHERE (%2 = '%3')").arg(table, field, SqlQuote(s))) >
         1;
}

bool PhoneNumberExists(Database& conn, const QString& table, const QString& number, const QString& exceptClientId) {
  // The number is wrapped in % before quoting, so it matches anywhere inside any of the seven
  // phone columns: "1380" finds "021-13800". An empty number becomes '%%' and matches every
  // non-null phone.
  const QString p = SqlQuote(QLatin1Char('%') + number + QLatin1Char('%'));
  QString where = QStringLiteral(
                      "((COTel like '%1') OR (COFax like '%1') OR (MobileTel like '%1') OR (MobileTel2 like '%1')  OR "
                      "(MoveTel like '%1') OR (HomeTel like '%1') OR (HomeFax like '%1'))")
                      .arg(p);
  if (!exceptClientId.isEmpty())
    where = QStringLiteral("(%1 AND (ClientID <> '%2'))").arg(where, SqlQuote(exceptClientId));
  Query q(conn);
  q.open(QStringLiteral("SELECT COTel,COFax,MobileTel,MobileTel2,MoveTel,HomeTel,HomeFax FROM %1  WHERE %2")
             .arg(table, where));
  // True as soon as one row exists; no further rows are fetched.
  return q.next();
}

bool UserIdInUse(Database& conn, const QString& userId, const QString& table) {
  // Unlike the duplicate checks, one existing row is enough here.
  return countOf(conn, QStringLiteral("select count(*) as cu from %1 where (%2 = '%3')")
                           .arg(table, QStringLiteral("UserID"), SqlQuote(userId))) > 0;
}

int CountRows(Database& conn, const QString& table) {
  return countOf(conn, QStringLiteral("Select count(*) as xcount from %1").arg(table));
}

void HoldTableAgainstWriters(Database& conn, const QString& table) {
  // Other engines get no statement; PostgreSQL's SHARE lock lasts until the surrounding
  // transaction ends.
  if (conn.engine() == DbEngine::PostgreSQL) conn.execute(QStringLiteral("LOCK TABLE %1 IN SHARE MODE").arg(table));
}

int CountClientRecords(Database& conn) {
  return countOf(conn, QStringLiteral("SELECT count(*) as xcount FROM CLIENTINFO"));
}

bool UpdateAllRows(Database& conn, const QString& table, const QString& field, const QString& valueText) {
  // A failure throws out of execute, so the function returns only true.
  conn.execute(QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, field, valueText));
  return true;
}

QString NewGuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

bool CheckRight(const QString& rightModuleId, int categoryId, bool showMessage) {
  // Starts refused, so a missing data module or connection counts as no right.
  bool granted = false;
  if (DM && DM->ADOCM) {
    Query q(*DM->ADOCM);
    // The category number goes in as quoted text, like the module ID.
    q.open(QStringLiteral("select * from %1 where ((%2 = '%3') and (%4 = '%5'))")
               .arg(QStringLiteral("RightGroup"), QStringLiteral("ModuleID"), SqlQuote(rightModuleId),
                    QStringLiteral("CategoryID"), QString::number(categoryId)));
    // Any matching row grants the right.
    granted = q.next();
  }
  if (!granted && showMessage) AskUser(QStringLiteral("您无权进行此操作。"), QString(), PromptIcon::Information);
  return granted;
}

QString GetRightModuleName(Database& conn, const QString& moduleId) {
  Query q(conn);
  q.open(QStringLiteral("select * from %1 where (%2 = '%3')")
             .arg(QStringLiteral("RightModule"), QStringLiteral("ModuleID"), SqlQuote(moduleId)));
  // The first matching row supplies the name; no row gives an empty text.
  return q.next() ? q.text(QStringLiteral("ModuleName")) : QString();
}

}  // namespace vm

/*
 * Builds the SQL text of the print dialog and reads the sort fields and group tree it offers. ID
 * and group conditions are split into IN lists of kInListSize joined by OR, and an empty list
 * becomes "(1 = 0)", which no row meets. PrintGroupsStatement and CountPrintGroupRecords share
 * GroupsBody, so the count runs over the same FROM and WHERE as the list. Every statement names
 * the customer table CI, the alias PrintOrderBy qualifies its columns with.
 */
#include "core/export/PrintStatements.h"

#include "core/view/CustomerQuery.h"

#include "core/rights/Visibility.h"
#include "core/users/Session.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/sql/SqlText.h"

#include <QSet>

namespace vm {

namespace {

// Values per IN list: 1201 IDs become lists of 500, 500 and 201.
constexpr int kInListSize = 500;

const QString kOwnerColumns = QStringLiteral("select CI.*,Employee.Name,Dept.DeptName ");

// FROM and WHERE of the group statement.
QString GroupsBody(const QList<int>& groupIds, const Session& session) {
  QStringList lists;
  for (int i = 0; i < groupIds.size(); i += kInListSize) {
    QStringList ids;
    // Group IDs are integers, so they are written as numbers without quotes.
    for (int j = i; j < qMin(i + kInListSize, int(groupIds.size())); ++j) ids << QString::number(groupIds[j]);
    lists << QStringLiteral("(CLASSRECORD.CLASSID IN (%1))").arg(ids.join(QLatin1Char(',')));
  }
  // No groups gives a condition no row meets, rather than an empty IN list.
  if (lists.isEmpty()) lists << QStringLiteral("(1 = 0)");
  // Membership goes through a subquery on CLASSRECORD, so a record in several of the groups still
  // comes once.
  return QStringLiteral(
             "FROM CLIENTINFO CI INNER JOIN Employee ON CI.UserID = Employee.ID INNER JOIN Dept ON "
             "Employee.DeptID = Dept.DeptID WHERE ((CI.ClientID IN (SELECT CLASSRECORD.CID FROM CLASSRECORD WHERE ") +
         lists.join(QStringLiteral(" or ")) + QStringLiteral(")) and ") +
         VisibleRecordCondition(session, QStringLiteral("CI.")) + QLatin1Char(')');
}

}  // namespace

QString PrintOrderBy(const QList<PrintSortKey>& keys) {
  QString clause;
  // Each key ends in " ,": keys ClientName ascending and ClientSex descending give "CI.ClientName
  // ASC ,CI.ClientSex DESC ," before the chop.
  for (const PrintSortKey& key : keys)
    clause +=
        QStringLiteral("CI.") + key.field + (key.descending ? QStringLiteral(" DESC ,") : QStringLiteral(" ASC ,"));
  // Without keys there is no ORDER BY at all.
  if (clause.isEmpty()) return {};
  // Drops the last " ,".
  clause.chop(2);
  return WithKeyLast(QStringLiteral(" ORDER BY ") + clause, QStringLiteral("CI.ClientID"));
}

QString BuildClientIdFilter(const QStringList& ids) {
  QStringList lists;
  for (int i = 0; i < ids.size(); i += kInListSize) {
    QStringList quoted;
    for (int j = i; j < qMin(i + kInListSize, int(ids.size())); ++j)
      quoted << QLatin1Char('\'') + SqlQuote(ids[j]) + QLatin1Char('\'');
    lists << QStringLiteral("(CI.ClientID IN (%1))").arg(quoted.join(QLatin1Char(',')));
  }
  if (lists.isEmpty()) return QStringLiteral("(1 = 0)");
  // The outer parentheses keep the OR-joined lists one term when they are ANDed with other
  // conditions.
  return QLatin1Char('(') + lists.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QString PrintAllStatement(const Session& session) {
  return kOwnerColumns +
         QStringLiteral(
             "from CLIENTINFO AS CI,Employee,Dept where ((CI.UserID = Employee.ID) and (Employee.DeptID = "
             "Dept.DeptID) and ") +
         VisibleRecordCondition(session, QStringLiteral("CI.")) + QLatin1Char(')');
}

QString PrintSelectedStatement(const QStringList& ids, const Session& session) {
  return kOwnerColumns +
         QStringLiteral(
             "from CLIENTINFO AS CI,Employee,Dept where ((CI.UserID = Employee.ID) and (Employee.DeptID = "
             "Dept.DeptID) and ") +
         AndReadable(BuildClientIdFilter(ids), session, QStringLiteral("CI.")) + QLatin1Char(')');
}

QString PrintWholeResultStatement(const QString& resultSql) {
  // The grid's statement becomes a derived table named CI, so the CI. columns of PrintOrderBy
  // apply to it.
  return QStringLiteral("SELECT * FROM (%1) CI").arg(resultSql);
}

QString PrintGroupsStatement(const QList<int>& groupIds, const Session& session) {
  return QStringLiteral(" SELECT CI.*, Employee.Name, Dept.DeptName ") + GroupsBody(groupIds, session);
}

int CountPrintGroupRecords(Database& conn, const QList<int>& groupIds, const Session& session) {
  // DISTINCT counts each record once, as the IN subquery lists it once.
  return QueryScalar(conn, QStringLiteral("SELECT COUNT(DISTINCT CI.ClientID) ") + GroupsBody(groupIds, session))
      .toInt();
}

QList<PrintSortField> ReadPrintSortFields(Database& conn) {
  QSet<QString> columns;
  {
    Query q(conn);
    // WHERE 1 = 0 returns no rows but still gives the column names, which are lowercased for a
    // case-insensitive match below.
    q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE 1 = 0"));
    for (const QString& c : q.columnNames()) columns.insert(c.toLower());
  }
  QList<PrintSortField> out;
  Query q(conn);
  q.open(
      QStringLiteral("SELECT VIEWCFG.OldFieldName,VIEWCFG.DisplayName FROM VIEWCFG WHERE VIEWCFG.IsSeachView = 0 AND "
                     "VIEWCFG.TableName = 'CLIENTINFO' ORDER BY VIEWCFG.FieldID ASC"));
  while (q.next()) {
    const QString field = q.text(QStringLiteral("OldFieldName")).trimmed();
    // The trimmed OldFieldName must be a CLIENTINFO column; VIEWCFG rows naming anything else are
    // dropped.
    if (columns.contains(field.toLower())) out.append({field, q.text(QStringLiteral("DisplayName"))});
  }
  return out;
}

namespace {
// Reads all children of `parent` first, then descends into each one, so every level keeps
// ClassSort order.
void ReadChildren(Database& conn, int range, int parent, QList<PrintGroup>* out, QSet<int>* seen) {
  Query q(conn);
  q.open(QStringLiteral("select ID, Caption from CLASS where ") + GroupLevelCondition(range) +
             QStringLiteral(" and (PID = ?) order by ClassSort ASC"),
         {parent});
  while (q.next()) {
    PrintGroup g;
    g.id = q.integer(QStringLiteral("ID"));
    g.caption = q.text(QStringLiteral("Caption"));
    out->append(g);
  }
  for (PrintGroup& g : *out) {
    // A group already seen gets no children, which stops a cycle in the PID links.
    if (seen->contains(g.id)) continue;  // a loop in the PID links
    seen->insert(g.id);
    ReadChildren(conn, range, g.id, &g.children, seen);
  }
}
}  // namespace

QList<PrintGroup> ReadPrintGroups(Database& conn, int range) {
  QList<PrintGroup> out;
  // The root 0 starts as seen, so a group with ID 0 is never read again as a parent.
  QSet<int> seen{0};
  ReadChildren(conn, range, 0, &out, &seen);
  return out;
}

}  // namespace vm

/*
 * Builds the SQL text of customer lists. Node statements join CLIENTINFO with Employee and Dept so
 * that each row carries its owner's Name and DeptName, restricted by the visibility conditions of
 * the given Session. Group nodes take the records linked in CLASSRECORD to the node or its
 * sub-groups. The key-word search, the pinyin tabs and the sort tail wrap or extend a node
 * statement the caller passes in rather than rebuilding it. Literals inside the text are quoted
 * with SqlQuote, while the two queries run here, in BuildUserFilter and ReadSearchFields, bind
 * their values.
 */
#include "core/view/CustomerQuery.h"

#include "core/groups/GroupStore.h"
#include "core/records/CustomerFieldLists.h"
#include "core/rights/Visibility.h"
#include "core/users/Session.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

namespace vm {

namespace {

// The owner's Name and DeptName come from the join, not from CLIENTINFO.
bool isJoinField(const QString& field) {
  // The comparison ignores case, so "name" also counts as a join field.
  return field.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("DeptName"), Qt::CaseInsensitive) == 0;
}

// Records of an owner who is a known employee of a known department.
QString ownerJoin(const QString& condition) {
  // These are comma joins, so a record whose UserID matches no Employee row, or whose employee has
  // no Dept row, appears in no node list.
  return QStringLiteral(
             "select CI.*,Employee.Name,Dept.DeptName from CLIENTINFO AS CI,Employee,Dept where ((CI.UserID = "
             "Employee.ID) and (Employee.DeptID = Dept.DeptID) and (") +
         condition + QStringLiteral("))");
}

// The same for the records linked to the groups of groupCondition, each once.
QString groupJoin(const QString& groupCondition, const QString& visible) {
  // GROUP BY C.CID collapses a record linked to several of the groups into one row of T1, so the
  // join does not repeat it.
  return QStringLiteral(
             " SELECT CI.*,Employee.Name,Dept.DeptName FROM CLIENTINFO AS CI,(SELECT C.CID FROM CLASSRECORD AS C "
             "WHERE (") +
         groupCondition +
         QStringLiteral(
             ") GROUP BY C.CID ) AS T1,Employee,Dept  WHERE ((CI.UserID = Employee.ID) and (Employee.DeptID = "
             "Dept.DeptID) and (CI.ClientID = T1.CID) AND ") +
         visible + QStringLiteral(") ");
}

QString systemNodeQuery(const CatalogRow& node, const Session& session) {
  switch (node.Kind) {
    case KindAllRecords:
      return ownerJoin(VisibleRecordCondition(session, QStringLiteral("CI.")));
    case KindPublic:
      return ownerJoin(VisiblePublicCondition(session));
    case KindOwner:  // the owner's records among those the user may see
      // The owner's ID is embedded as a quoted literal, since the text is stored and reused.
      return ownerJoin(QStringLiteral("(CI.UserID = '") + SqlQuote(node.UserID) + QStringLiteral("') and ") +
                       VisibleRecordCondition(session, QStringLiteral("CI.")));
    default:  // the owners' heading lists nothing
      return {};
  }
}

QString groupNodeQuery(Database& conn, const CatalogRow& node, const Session& session) {
  // A node with no visible sub-groups yields empty text here.
  QString subGroups = SubGroupFilter(conn, node.ID, QString(), session.Range);
  const QString id = QString::number(node.ID);
  QString groupCondition;
  if (subGroups.isEmpty()) {
    // Node 7 without sub-groups gives "C.CLASSID = 7". With sub-groups it gives "(C.CLASSID = 7)
    // OR " followed by the sub-group terms.
    groupCondition = QStringLiteral("C.CLASSID = ") + id;
  } else {
    subGroups.chop(3);  // the last "OR "
    groupCondition = QStringLiteral("(C.CLASSID = ") + id + QStringLiteral(") OR ") + subGroups + QStringLiteral(" ");
  }
  // Public group nodes use the public condition; all others use the ordinary record condition.
  return groupJoin(groupCondition, node.Kind == KindPublic ? VisiblePublicCondition(session, QStringLiteral("CI."))
                                                           : VisibleRecordCondition(session, QStringLiteral("CI.")));
}

}  // namespace

// ------------------------------------------------------------ user filter

QString BuildUserFilter(Database& conn, const QString& rightModuleId, const QString& userId, const QString& fieldName) {
  // The filter is stored and nested in further statements as text.
  auto term = [&fieldName](const QString& owner) {
    // Each term ends in "or ", so the filter can grow in the loop and be trimmed once at the end.
    return QStringLiteral(" (") + fieldName + QStringLiteral(" = '") + SqlQuote(owner) + QStringLiteral("') or ");
  };
  // The user's own term is always present, so the final chop never cuts into a term.
  QString filter = term(userId);
  Query q(conn);
  // Skipping the user's own row keeps the own term from appearing twice.
  q.open(QStringLiteral("select * from RightQuery where ((ModuleID = ?) and (UserID <> ?))"), {rightModuleId, userId});
  while (q.next()) filter += term(q.text(QStringLiteral("UserID")));
  // For user u1 with one other row u2 this gives " (UserID = 'u1') or  (UserID = 'u2') ".
  filter.chop(3);  // the last "or "
  return filter;
}

// -------------------------------------------------------- node statements

QString BuildClientQuery(Database& conn, const CatalogRow& node, const Session& session) {
  // Any non-zero IsSystem selects the fixed nodes; everything else is treated as a group.
  if (node.IsSystem != 0) return systemNodeQuery(node, session);
  return groupNodeQuery(conn, node, session);
}

// -------------------------------------------------------------- sort tail

bool IsSortableTerm(const QString& term) {
  if (term.isEmpty()) return false;
  QString name = term;
  QString direction;
  // The test is case-sensitive. "ClientName asc" is not split and is looked up as one whole name.
  if (term.contains(QStringLiteral("ASC"))) {
    // For "ClientName DESC" the name becomes "ClientName" and the direction "DESC". The right five
    // characters are " DESC" before trimming.
    name = term.left(term.size() - 4);
    direction = term.right(4).trimmed();
  } else if (term.contains(QStringLiteral("DESC"))) {
    name = term.left(term.size() - 5);
    direction = term.right(5).trimmed();
  }
  name = name.trimmed();
  // The term goes into the statement as written, so what follows the name
  // must be a direction word and nothing else.
  if (!direction.isEmpty() && direction != QStringLiteral("ASC") && direction != QStringLiteral("DESC")) return false;
  if (name.isEmpty()) return false;
  return SortableFieldNames().contains(name);
}

// "ClientName/InputDate DESC" gives " ORDER BY ClientName,InputDate DESC,ClientID DESC". Empty
// input fails IsSortableTerm and falls back to the default.
QString BuildOrderBy(const QString& sortTerms) {
  const QString orderBy = QStringLiteral(" ORDER BY ");
  if (sortTerms.contains(QLatin1Char('/'))) {
    const QStringList terms = sortTerms.split(QLatin1Char('/'));
    for (const QString& term : terms)
      if (!IsSortableTerm(term)) return {};
    return WithKeyLast(orderBy + terms.join(QLatin1Char(',')));
  }
  if (IsSortableTerm(sortTerms)) return WithKeyLast(orderBy + sortTerms);
  return WithKeyLast(QStringLiteral(" ORDER BY ClientName ASC"));
}

QString WithKeyLast(const QString& orderBy, const QString& key) {
  if (orderBy.trimmed().isEmpty()) return orderBy;
  // Only the part after the last comma decides the key's direction. A matching " DESC" needs the
  // blank before it and ignores case.
  const QString last = orderBy.section(QLatin1Char(','), -1).trimmed();
  const bool descending = last.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
  return orderBy + QLatin1Char(',') + key + (descending ? QStringLiteral(" DESC") : QString());
}

// ------------------------------------------------ LIKE over many fields

QString LikeAnyField(const QString& term, const QStringList& fields) {
  // The typed text is matched as it stands: its wildcards and the escape
  // character are escaped, and the escape is named, since the engines'
  // defaults differ (PostgreSQL escapes with a backslash, SQLite not at all).
  QString literal;
  literal.reserve(term.size());
  // Each %, _ and ! gains a ! in front, so "50%_off" becomes "50!%!_off" before quoting.
  for (const QChar c : term) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!')) literal += QLatin1Char('!');
    literal += c;
  }
  // The closing parenthesis here matches the "(" put before each field on the next line.
  const QString pattern = QStringLiteral(" LIKE '%") + SqlQuote(literal) + QStringLiteral("%' ESCAPE '!')");
  QStringList tests;
  for (const QString& field : fields) tests << QStringLiteral("(") + field + pattern;
  // Every field tests the same pattern, and any one match satisfies the condition.
  return tests.join(QStringLiteral(" OR "));
}

QString BuildContactSearch(const QString& keyword) {
  return QStringLiteral("(") + LikeAnyField(keyword, ContactSearchFields()) + QStringLiteral(" )");
}

// ------------------------------------------------------ key-word search

QStringList ReadSearchFields(Database& conn) {
  QStringList fields;
  Query q(conn);
  q.open(
      QStringLiteral("SELECT CN.OldFieldName,CN.TableName FROM VIEWCFG AS CN WHERE ((CN.IsSeach = 1) and "
                     "(CN.TableName = 'CLIENTINFO')) ORDER BY CN.SeachSort"));
  while (q.next()) fields << q.text(QStringLiteral("OldFieldName")).trimmed();
  return fields;
}

QStringList SplitKeywordTerms(const QString& keyword) {
  const QString trimmed = keyword.trimmed();
  if (trimmed.isEmpty()) return {};
  // "a  b" gives "a", "" and "b".
  return trimmed.split(QLatin1Char(' '));
}

QString KeywordTermCondition(const QString& term, const QStringList& fields, bool prefixed) {
  QStringList columns;
  for (const QString& field : fields)
    columns << (prefixed && !isJoinField(field) ? QStringLiteral("CI.") + field : field);
  return QStringLiteral("(") + LikeAnyField(term, columns) + QStringLiteral(")");
}

QString KeywordCondition(const QStringList& terms, const QStringList& fields, bool prefixed) {
  QStringList parts;
  for (const QString& term : terms) parts << KeywordTermCondition(term, fields, prefixed);
  // Every term must match, each in any one of the fields.
  return parts.join(QStringLiteral(" AND "));
}

QString KeywordStatement(const KeywordSearch& s, const Session& session) {
  // No index serves LIKE '%term%': the customers are scanned and the few
  // found sorted, instead of walking the sort column's index over them all.
  const QStringList terms = SplitKeywordTerms(s.keyword);
  if (terms.isEmpty()) return {};
  QString sql;
  if (!s.insideNode) {
    // The columns carry the CI. prefix because Employee and Dept join in. INDEX(0) is the table
    // hint that asks for a scan of the table.
    sql = QStringLiteral(
              "SELECT CI.*, Employee.Name, Dept.DeptName FROM CLIENTINFO CI WITH (INDEX(0)) INNER JOIN Employee ON "
              "CI.UserID = "
              "Employee.ID INNER JOIN Dept ON Employee.DeptID = Dept.DeptID WHERE ") +
          VisibleRecordCondition(session, QStringLiteral("CI.")) + QStringLiteral(" AND ") +
          KeywordCondition(terms, s.fields, true);
  } else {
    // Inside a node the search wraps the stored node statement, whose columns no longer have the
    // CI. prefix. The view level is applied again with RecordLevelCondition.
    if (s.nodeSql.isEmpty()) return {};
    sql = QStringLiteral("SELECT * FROM (") + s.nodeSql + QStringLiteral(") DERIVEDTBL WHERE (") +
          RecordLevelCondition(session.Range) + QStringLiteral(" and ") + KeywordCondition(terms, s.fields, false) +
          QStringLiteral(")");
  }
  // The sort tail is appended exactly as given; it is not passed through WithKeyLast here.
  return sql + s.orderBy;
}

// ----------------------------------------------------------- pinyin tabs

const QStringList& InitialLetters() {
  // The list is built once, on the first call, and holds 27 entries.
  static const QStringList letters = [] {
    QStringList out{QStringLiteral("All")};
    for (char c = 'A'; c <= 'Z'; ++c) out << QString(QLatin1Char(c));
    return out;
  }();
  return letters;
}

QString InitialFilterStatement(const QString& nodeSql, const QString& letter, const QString& orderBy) {
  if (nodeSql.isEmpty()) return {};
  if (letter == QLatin1String("All")) return nodeSql + orderBy;
  // Letter "B" gives "... tbl WHERE (ClientSName like 'B%')". The sort tail follows the wrapper,
  // so it orders the outer select.
  return QStringLiteral("SELECT * FROM (") + nodeSql + QStringLiteral(") tbl WHERE (ClientSName like '") +
         SqlQuote(letter + QStringLiteral("%")) + QStringLiteral("')") + orderBy;
}

}  // namespace vm

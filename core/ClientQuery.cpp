#include "core/ClientQuery.h"

#include "core/ClientFieldLists.h"
#include "core/GroupStore.h"
#include "platform/Database.h"

namespace vm {

namespace {

const char kOwnerJoin[] =
    "select CI.*,Employee.Name,Dept.DeptName from CLIENTINFO AS CI,Employee,Dept where ((CI.UserID = Employee.ID) "
    "and (Employee.DeptID = Dept.DeptID) and (%1))";
const char kGroupJoin[] =
    " SELECT CI.*,Employee.Name,Dept.DeptName FROM CLIENTINFO AS CI,(SELECT C.CID FROM CLASSRECORD AS C WHERE (%1) "
    "GROUP BY C.CID ) AS T1,Employee,Dept  WHERE ((CI.UserID = Employee.ID) and (Employee.DeptID = Dept.DeptID) and "
    "(CI.ClientID = T1.CID) AND (CI.RangeEdit < %2) and (%3)) ";

QString systemNodeQuery(const rCatalogData& node, int range, const QString& filter) {
  QString condition;
  switch (node.Kind) {
    case KindAllRecords:
      condition = QStringLiteral("(CI.%1 < %2) and (%3)").arg(QStringLiteral("RangeEdit")).arg(range).arg(filter);
      break;
    case KindPublic:
      condition = QStringLiteral("(%1 < %2) and (%3 <> 0)")
                      .arg(QStringLiteral("RangeEdit"))
                      .arg(range)
                      .arg(QStringLiteral("IsPublic"));
      break;
    case KindOwner:
      condition = QStringLiteral("(%1 = '%2')").arg(QStringLiteral("UserID"), SqlQuote(node.UserID));
      break;
    default:
      return {};
  }
  return QString::fromUtf8(kOwnerJoin).arg(condition);
}

QString groupNodeQuery(Database& conn, const rCatalogData& node, int range, const QString& filter) {
  QString subGroups = SubGroupFilter(conn, node.ID, QString(), range);
  QString groupCondition;
  if (subGroups.isEmpty()) {
    groupCondition = QStringLiteral("C.CLASSID = %1").arg(node.ID);
  } else {
    subGroups.chop(3);  // the last "OR "
    groupCondition = QStringLiteral("(C.CLASSID = %1) OR %2 ").arg(node.ID).arg(subGroups);
  }
  const QString last = node.Kind == KindPublic ? QStringLiteral("IsPublic <> 0") : filter;
  return QString::fromUtf8(kGroupJoin).arg(groupCondition).arg(range).arg(last);
}

}  // namespace

QString BuildClientQuery(Database& conn, const rCatalogData& node, int range, const QString& filter) {
  if (node.IsSystem != 0) return systemNodeQuery(node, range, filter);
  return groupNodeQuery(conn, node, range, filter);
}

bool IsSortableTerm(const QString& term) {
  if (term.isEmpty()) return false;
  QString name = term;
  QString direction;
  if (term.contains(QStringLiteral("ASC"))) {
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

QString BuildOrderBy(const QString& sortTerms) {
  const QString orderBy = QStringLiteral(" ORDER BY ");
  if (sortTerms.contains(QLatin1Char('/'))) {
    const QStringList terms = sortTerms.split(QLatin1Char('/'));
    for (const QString& term : terms)
      if (!IsSortableTerm(term)) return {};
    return orderBy + terms.join(QLatin1Char(','));
  }
  if (IsSortableTerm(sortTerms)) return orderBy + sortTerms;
  return QStringLiteral(" ORDER BY ClientName ASC");
}

QString BuildContactSearch(const QString& keyword) {
  const QString quoted = SqlQuote(keyword);
  QString condition = QStringLiteral("(");
  for (const QString& field : ContactSearchFields())
    condition += field + QStringLiteral(" LIKE '%") + quoted + QStringLiteral("%') OR (");
  condition.chop(4);
  return QStringLiteral("(") + condition + QStringLiteral(")");
}

}  // namespace vm

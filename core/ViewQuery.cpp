#include "core/ViewQuery.h"

#include "platform/Database.h"
#include "platform/Query.h"

namespace vm {

namespace {

bool isJoinField(const QString& field) {
  return field.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("DeptName"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString SearchFieldsSql() {
  return QStringLiteral(
      "SELECT CN.OldFieldName,CN.TableName FROM VIEWCFG AS CN WHERE ((CN.IsSeach = 1) and (CN.TableName = "
      "'CLIENTINFO')) ORDER BY CN.SeachSort");
}

QStringList ReadSearchFields(Database& conn) {
  QStringList fields;
  Query q(conn);
  q.open(SearchFieldsSql());
  while (q.next()) fields << q.text(QStringLiteral("OldFieldName")).trimmed();
  return fields;
}

QStringList SplitKeywordTerms(const QString& keyword) {
  const QString trimmed = keyword.trimmed();
  if (trimmed.isEmpty()) return {};
  return trimmed.split(QLatin1Char(' '));
}

QString KeywordTermCondition(const QString& term, const QStringList& fields, bool prefixed) {
  const QString quoted = SqlQuote(term);
  QString condition = QStringLiteral("(");
  for (const QString& field : fields) {
    const QString prefix = prefixed && !isJoinField(field) ? QStringLiteral("CI.") : QString();
    condition += QStringLiteral("(") + prefix + field + QStringLiteral(" LIKE '%") + quoted + QStringLiteral("%') OR ");
  }
  if (!fields.isEmpty()) condition.chop(4);  // the last " OR "
  return condition + QStringLiteral(")");
}

QString KeywordCondition(const QStringList& terms, const QStringList& fields, bool prefixed) {
  QStringList parts;
  for (const QString& term : terms) parts << KeywordTermCondition(term, fields, prefixed);
  return parts.join(QStringLiteral(" AND "));
}

QString KeywordStatement(const KeywordSearch& s) {
  const QStringList terms = SplitKeywordTerms(s.keyword);
  if (terms.isEmpty()) return {};
  QString sql;
  if (!s.insideNode) {
    sql = QStringLiteral(
              "SELECT CI.*, Employee.Name, Dept.DeptName FROM CLIENTINFO CI INNER JOIN Employee ON CI.UserID = "
              "Employee.ID INNER JOIN Dept ON Employee.DeptID = Dept.DeptID WHERE (CI.RangeEdit < ") +
          QString::number(s.range) + QStringLiteral(") AND ") + QStringLiteral("(") + s.userFilter +
          QStringLiteral(") AND ") + KeywordCondition(terms, s.fields, true);
  } else {
    if (s.nodeSql.isEmpty()) return {};
    sql = QStringLiteral("SELECT * FROM (") + s.nodeSql +
          QStringLiteral(") DERIVEDTBL WHERE ((%1 < %2) and ").arg(QStringLiteral("RangeEdit")).arg(s.range) +
          KeywordCondition(terms, s.fields, false) + QStringLiteral(")");
  }
  return sql + s.orderBy;
}

const QStringList& InitialLetters() {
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
  return QStringLiteral("SELECT * FROM (") + nodeSql + QStringLiteral(") tbl WHERE (ClientSName like '") +
         SqlQuote(letter + QStringLiteral("%")) + QStringLiteral("')") + orderBy;
}

int IndicatorWidth(int rowCount) {
  if (rowCount <= 10) return 12;
  if (rowCount <= 100) return 25;
  if (rowCount <= 1000) return 35;
  if (rowCount <= 10000) return 45;
  return 55;
}

const QList<SortCommand>& SortCommands() {
  static const QList<SortCommand> commands = {
      {"actSortbySName", "按姓氏拼音", "ClientSName"}, {"actSortbyName", "姓名", "ClientName"},
      {"actSortbySex", "性别", "ClientSex"},          {"actSortbyImportant", "等级", "ClientGrade"},
      {"actSortbyRegdate", "登记日期", "InputDate"},
  };
  return commands;
}

QString RecordCountText(int count) { return QStringLiteral("记录数为: %1").arg(count); }
QString SearchCountText(int count) { return QStringLiteral(" 记录数为: %1").arg(count); }
QString SearchFoundText(int count) { return QStringLiteral(" 共找到 %1 条记录").arg(count); }
QString InitialFilterText(const QString& letter) { return QStringLiteral(" 当前显示首字为 %1 的记录!").arg(letter); }

QString SelectionText(int selectedCount, const QString& focusedName) {
  if (selectedCount >= 2) return QStringLiteral("当前操作已选择了 ") + QString::number(selectedCount) + QStringLiteral(" 条记录");
  return focusedName + QStringLiteral(" 被选中!");
}

QString ClassCountSql(int count, int classId) {
  return QStringLiteral("UPDATE CLASS SET RCount = %1 WHERE (ID = %2)").arg(count).arg(classId);
}

}  // namespace vm

#pragma once
// The statements and status texts of the customer view, as plain functions:
// the key-word search over the searched fields, the pinyin-initial tabs, the
// sort commands and the texts of the status panes. The view widget
// (ClientView.h) runs what these compose.

#include <QString>
#include <QStringList>

#include <optional>

namespace vm {

class Database;

// The fields marked for searching, in their search order.
QString SearchFieldsSql();
QStringList ReadSearchFields(Database& conn);

// The key word cut at every single blank; two blanks in a row give an empty
// term (which matches every non-null value). Empty for a blank key word.
QStringList SplitKeywordTerms(const QString& keyword);

// "((f1 LIKE '%t%') OR (f2 LIKE '%t%'))" with every field prefixed "CI."
// when `prefixed`, except the owner's Name and DeptName of the join. The
// term is quoted, so it cannot end the literal. No fields give "()".
QString KeywordTermCondition(const QString& term, const QStringList& fields, bool prefixed);
// The conditions of all terms joined with " AND ".
QString KeywordCondition(const QStringList& terms, const QStringList& fields, bool prefixed);

// The key-word statement with the sort tail, or empty when there is nothing
// to run: a blank key word, or a search inside the node (insideNode) before
// any node was opened (empty nodeSql).
struct KeywordSearch {
  QString keyword;
  QStringList fields;
  int range = 0;        // CurrentRange
  QString userFilter;   // CurrentUserFilter
  bool insideNode = false;  // IsSortSeach
  QString nodeSql;      // CurrentViewSql
  QString orderBy;      // CurrentOrderBy
};
QString KeywordStatement(const KeywordSearch& search);

// "All" and "A" .. "Z", in tab order.
const QStringList& InitialLetters();
// The node statement narrowed to names whose pinyin initials start with
// `letter`, with the sort tail; the node statement itself for "All". Empty
// when no node statement is given.
QString InitialFilterStatement(const QString& nodeSql, const QString& letter, const QString& orderBy);

// Width of the row-number column for a number of rows.
int IndicatorWidth(int rowCount);

// The sort commands and the column each sorts by.
struct SortCommand {
  const char* action;
  const char* caption;
  const char* column;
};
const QList<SortCommand>& SortCommands();

// Status texts.
QString RecordCountText(int count);            // "记录数为: n" after a node opens
QString SearchCountText(int count);            // " 记录数为: n" after a search
QString SearchFoundText(int count);            // " 共找到 n 条记录"
QString InitialFilterText(const QString& letter);  // " 当前显示首字为 X 的记录!"
QString SelectionText(int selectedCount, const QString& focusedName);
QString ClassCountSql(int count, int classId);

inline const char* const kAllRecordsOnlyForAdmins = "非管理员不能查看全部记录";

}  // namespace vm

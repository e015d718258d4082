#pragma once
// Every statement that lists customers, in one place: the user's visibility
// filter, the records of a group-tree node, the key-word search, the
// pinyin-initial tabs, the sort tail and the contact key-word condition.
// The builders read the user from the Session they are given and the view's
// fragments (node statement, sort tail) from their arguments, never from the
// process-wide values.
//
// The statements built here are handed on as text (stored as
// CurrentViewSql, set on a dataset, nested in a further statement), so the
// values inside them are quoted with SqlQuote. What runs here directly binds
// its values.

#include "core/groups/GroupTree.h"

#include <QString>
#include <QStringList>

namespace vm {

class Database;
struct Session;

// ------------------------------------------------------------ user filter

// The visibility filter of a user: " (F = 'own') or  (F = 'other') ", the
// user's own term first, then one term per RightQuery row of the rights
// group (the user's own row skipped). Throws DbError.
QString BuildUserFilter(Database& conn, const QString& rightModuleId, const QString& userId, const QString& fieldName);

// -------------------------------------------------------- node statements

// The customer records of a tree node as `session` may see them (its view
// level and visibility filter); empty for the owners' heading. Group nodes
// read their visible sub-groups from conn. Throws DbError.
QString BuildClientQuery(Database& conn, const CatalogRow& node, const Session& session);

// -------------------------------------------------------------- sort tail

// " ORDER BY ..." from terms separated by "/", each a sortable column with
// an optional ASC or DESC, and the key last (WithKeyLast). A single unknown
// term orders by ClientName; an unknown term in a list gives no ordering
// (empty text).
QString BuildOrderBy(const QString& sortTerms);
// An " ORDER BY ..." tail made total: `key` follows the terms in the
// direction of the last one (so an index on the sort column and the key
// serves the order both ways). Records that share every sort value then
// come in one order whatever plan the engine picks, so first rows, last
// rows and every page are the same rows. Empty stays empty (no order asked).
QString WithKeyLast(const QString& orderBy, const QString& key = QStringLiteral("ClientID"));
// True when the term is a sortable column, optionally followed by ASC or DESC.
bool IsSortableTerm(const QString& term);

// ------------------------------------------------ LIKE over many fields

// "(f1 LIKE '%t%' ESCAPE '!') OR (f2 LIKE '%t%' ESCAPE '!') ..." with the
// fields as given; the term is matched literally (its %, _ and ! escaped
// with !) and quoted, so it cannot end the literal. Empty without fields.
QString LikeAnyField(const QString& term, const QStringList& fields);

// "((f1 LIKE '%k%') OR ... (f14 LIKE '%k%') )" over ContactSearchFields.
QString BuildContactSearch(const QString& keyword);

// ------------------------------------------------------ key-word search

// The CLIENTINFO fields marked for searching, in their search order.
// Throws DbError.
QStringList ReadSearchFields(Database& conn);

// The key word cut at every single blank; two blanks in a row give an empty
// term (which matches every non-null value). Empty for a blank key word.
QStringList SplitKeywordTerms(const QString& keyword);

// "((f1 LIKE '%t%') OR (f2 LIKE '%t%'))" with every field prefixed "CI."
// when `prefixed`, except the owner's Name and DeptName of the join. No
// fields give "()".
QString KeywordTermCondition(const QString& term, const QStringList& fields, bool prefixed);
// The conditions of all terms joined with " AND ".
QString KeywordCondition(const QStringList& terms, const QStringList& fields, bool prefixed);

struct KeywordSearch {
  QString keyword;
  QStringList fields;       // ReadSearchFields
  bool insideNode = false;  // IsSortSeach: search the node's records only
  QString nodeSql;          // CurrentViewSql
  QString orderBy;          // CurrentOrderBy
};
// The key-word statement with the sort tail, or empty when there is nothing
// to run: a blank key word, or a search inside the node before any node was
// opened (empty nodeSql).
QString KeywordStatement(const KeywordSearch& search, const Session& session);

// ----------------------------------------------------------- pinyin tabs

// "All" and "A" .. "Z", in tab order.
const QStringList& InitialLetters();
// The node statement narrowed to names whose pinyin initials start with
// `letter`, with the sort tail; the node statement itself for "All". Empty
// when no node statement is given.
QString InitialFilterStatement(const QString& nodeSql, const QString& letter, const QString& orderBy);

}  // namespace vm

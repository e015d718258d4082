#pragma once
// The statements of the customer grid: the records of a group-tree node, the
// ORDER BY tail from the user's sort terms and the contact key-word condition.

#include "core/GroupTree.h"

#include <QString>

namespace vm {

class Database;

// The customer records of a tree node for a user with view level range and
// visibility filter `filter` (CurrentRange, CurrentUserFilter); empty for
// the owners' heading. Group nodes read their visible sub-groups from conn.
QString BuildClientQuery(Database& conn, const rCatalogData& node, int range, const QString& filter);

// " ORDER BY ..." from terms separated by "/", each a sortable column with
// an optional ASC or DESC. A single unknown term orders by ClientName; an
// unknown term in a list gives no ordering (empty text).
QString BuildOrderBy(const QString& sortTerms);
// True when the term is a sortable column, optionally followed by ASC or DESC.
bool IsSortableTerm(const QString& term);

// "((f1 LIKE '%k%') OR (f2 LIKE '%k%') ... )" over ContactSearchFields.
QString BuildContactSearch(const QString& keyword);

}  // namespace vm

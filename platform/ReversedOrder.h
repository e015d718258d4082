#pragma once
// The same SELECT with its closing ORDER BY turned around, so an engine can
// give the last rows of a result first (a few of them with a LIMIT) from
// the index the forward order walks.

#include <QString>

namespace vm {

// `sql` with each term of its outermost ORDER BY flipped: ASC and DESC
// swap, NULLS FIRST and NULLS LAST swap, a term without a direction becomes
// DESC (the engines' default null placement turns around with it).
// Parentheses, commas inside them, quoted names and COLLATE stay as they
// are. Empty when there is no ORDER BY, when the statement limits or skips
// rows (TOP, LIMIT, OFFSET, FETCH) or when a term holds anything else.
QString ReversedOrder(const QString& sql);

}  // namespace vm

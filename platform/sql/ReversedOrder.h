#pragma once
// The same SELECT with its closing ORDER BY turned around, so an engine can
// give the last rows of a result first (a few of them with a LIMIT) from
// the index the forward order walks.

#include <QList>
#include <QString>

namespace vm {

// `sql` with each term of its outermost ORDER BY flipped: ASC and DESC
// swap, NULLS FIRST and NULLS LAST swap, a term without a direction becomes
// DESC (the engines' default null placement turns around with it).
// Parentheses, commas inside them, quoted names and COLLATE stay as they
// are. Empty when there is no ORDER BY, when the statement limits or skips
// rows (TOP, LIMIT, OFFSET, FETCH) or when a term holds anything else.
QString ReversedOrder(const QString& sql);

// One term of a statement's outermost ORDER BY.
struct OrderTerm {
  QString expression;  // as written, without its direction
  bool descending = false;
};
// The terms of `sql`'s outermost ORDER BY, in order; false (nothing given)
// when there is none, when the statement limits or skips rows, or when a
// term names its own null placement or collation, or anything but an
// expression and a direction.
bool OrderTerms(const QString& sql, QList<OrderTerm>* terms);

}  // namespace vm

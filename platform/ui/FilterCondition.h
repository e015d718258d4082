#pragma once
// The conditions of a grid's filter builder: groups joined by AND, OR, NOT
// AND or NOT OR holding conditions on columns, tested against the texts a
// row shows. Numbers compare as numbers, "yyyy-mm-dd" dates as dates, other
// texts without regard to case, as the database compares them.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

enum class FilterOperator {
  Equal,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Like,
  NotLike,
  Between,
  NotBetween,
  In,
  NotIn,
  Blank,
  NotBlank,
  BeginsWith,
  NotBeginsWith,
  EndsWith,
  NotEndsWith,
  Contains,
  NotContains,
  Yesterday,
  Today,
  Tomorrow,
  LastWeek,
  LastMonth,
  LastYear,
  ThisWeek,
  ThisMonth,
  ThisYear,
  NextWeek,
  NextMonth,
  NextYear,
};

// Every operator in the order the builder offers them.
const QList<FilterOperator>& FilterOperators();
// The operator's text as the grid shows it ("等于" once localised).
QString FilterOperatorText(FilterOperator op);
// How many values the operator takes: 0 (blank, dates), 1, or 2 (between).
// In and not in take one text holding the values separated by commas.
int FilterOperatorValueCount(FilterOperator op);

enum class FilterJoin { And, Or, NotAnd, NotOr };
QString FilterJoinText(FilterJoin join);

struct FilterNode {
  bool isGroup = true;
  // Group.
  FilterJoin join = FilterJoin::And;
  QList<FilterNode> children;
  // Condition.
  int column = -1;
  FilterOperator op = FilterOperator::Equal;
  QString value;
  QString value2;

  static FilterNode group(FilterJoin join, QList<FilterNode> children = {}) {
    FilterNode n;
    n.join = join;
    n.children = std::move(children);
    return n;
  }
  static FilterNode condition(int column, FilterOperator op, QString value = {}, QString value2 = {}) {
    FilterNode n;
    n.isGroup = false;
    n.column = column;
    n.op = op;
    n.value = std::move(value);
    n.value2 = std::move(value2);
    return n;
  }
  // A group without conditions (at any depth) filters nothing.
  bool isEmpty() const;
};

// Whether a row passes: `textOf(column)` gives the text the row shows in a
// column; `today` anchors the date operators (weeks start on Monday).
bool FilterMatches(const FilterNode& node, const std::function<QString(int column)>& textOf, const QDate& today);

}  // namespace vm

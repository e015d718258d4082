/*
 * Tests filter trees against the texts a grid row shows, and supplies the operator texts and value
 * counts the builder offers. kOperators is the one table behind the operator list, each operator's
 * English text (passed through GridText for the shown wording) and how many values it takes.
 * FilterMatches walks a group tree, skips empty groups, stops as soon as a child decides the group
 * and hands each condition to conditionMatches. conditionMatches compares by number, date or
 * case-blind text rules and resolves the relative date operators against the given day.
 */
#include "platform/ui/FilterCondition.h"

#include "platform/ui/GridStrings.h"

#include <QRegularExpression>

#include <optional>

namespace vm {

namespace {

// One row of the operator table: the operator, the English text handed to GridText for lookup, and
// its value count (0, 1 or 2).
struct OperatorInfo {
  FilterOperator op;
  const char* english;
  int values;
};

// The order here is the order FilterOperators returns, and so the order the builder offers; an
// operator without a row here falls back to the first row in info.
const OperatorInfo kOperators[] = {
    {FilterOperator::Equal, "equals", 1},
    {FilterOperator::NotEqual, "does not equal", 1},
    {FilterOperator::Less, "is less than", 1},
    {FilterOperator::LessEqual, "is less than or equal to", 1},
    {FilterOperator::Greater, "is greater than", 1},
    {FilterOperator::GreaterEqual, "is greater than or equal to", 1},
    {FilterOperator::Like, "like", 1},
    {FilterOperator::NotLike, "not like", 1},
    {FilterOperator::Between, "between", 2},
    {FilterOperator::NotBetween, "not between", 2},
    {FilterOperator::In, "in", 1},
    {FilterOperator::NotIn, "not in", 1},
    {FilterOperator::Blank, "is blank", 0},
    {FilterOperator::NotBlank, "is not blank", 0},
    {FilterOperator::BeginsWith, "begins with", 1},
    {FilterOperator::NotBeginsWith, "does not begin with", 1},
    {FilterOperator::EndsWith, "ends with", 1},
    {FilterOperator::NotEndsWith, "does not end with", 1},
    {FilterOperator::Contains, "contains", 1},
    {FilterOperator::NotContains, "does not contain", 1},
    {FilterOperator::Yesterday, "is yesterday", 0},
    {FilterOperator::Today, "is today", 0},
    {FilterOperator::Tomorrow, "is tomorrow", 0},
    {FilterOperator::LastWeek, "is last week", 0},
    {FilterOperator::LastMonth, "is last month", 0},
    {FilterOperator::LastYear, "is last year", 0},
    {FilterOperator::ThisWeek, "is this week", 0},
    {FilterOperator::ThisMonth, "is this month", 0},
    {FilterOperator::ThisYear, "is this year", 0},
    {FilterOperator::NextWeek, "is next week", 0},
    {FilterOperator::NextMonth, "is next month", 0},
    {FilterOperator::NextYear, "is next year", 0},
};

// Linear search of the table; an operator missing from it gets the Equal row, so its text reads
// "equals" and it takes one value.
const OperatorInfo& info(FilterOperator op) {
  for (const OperatorInfo& i : kOperators)
    if (i.op == op) return i;
  return kOperators[0];
}

// Whitespace is trimmed first, so " 12 " reads as 12; text that is not wholly a number gives
// nothing.
std::optional<double> number(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// A date at the start of the text ("yyyy-mm-dd", a time may follow).
std::optional<QDate> date(const QString& text) {
  const QString t = text.trimmed();
  // Fewer than ten characters cannot hold the date, so it fails before parsing; only the first ten
  // are parsed, so a trailing time is ignored.
  if (t.size() < 10) return std::nullopt;
  const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// <0, 0, >0 as the cell sorts before, with or after the value.
int compare(const QString& cell, const QString& value) {
  // Numbers win over dates and dates over text, and only when both sides parse: "10" against "9"
  // gives 1 as numbers, where text order would give -1. A number cell against a text value falls
  // through to the text comparison.
  if (const auto a = number(cell), b = number(value); a && b) return *a < *b ? -1 : (*a > *b ? 1 : 0);
  if (const auto a = date(cell), b = date(value); a && b) return *a < *b ? -1 : (*a > *b ? 1 : 0);
  return QString::compare(cell.trimmed(), value.trimmed(), Qt::CaseInsensitive);
}

// Turns a LIKE pattern into a regular expression: % becomes .*, _ becomes ., and every other
// character is escaped, so "a%c" becomes a.*c.
bool like(const QString& cell, const QString& pattern) {
  QString rx;
  for (const QChar c : pattern) {
    if (c == QLatin1Char('%'))
      rx += QStringLiteral(".*");
    else if (c == QLatin1Char('_'))
      rx += QLatin1Char('.');
    else
      rx += QRegularExpression::escape(QString(c));
  }
  // Anchored to the whole cell and case-blind, so "a%c" matches "ABxC" but not "xabc"; the dots
  // also match line breaks.
  const QRegularExpression re(
      QRegularExpression::anchoredPattern(rx),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return re.match(cell).hasMatch();
}

bool inList(const QString& cell, const QString& list) {
  // Commas split the list and empty parts are dropped, so "1,,2" holds two values; each goes
  // through compare, which trims, so " 2" matches a cell "2.0" as a number.
  for (const QString& v : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (compare(cell, v) == 0) return true;
  return false;
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday (3) steps back two days to its
// Monday.
QDate weekStart(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

// A cell without a leading date never falls in a range, so every relative date operator fails on
// it.
bool inDateRange(const QString& cell, const QDate& first, const QDate& last) {
  const auto d = date(cell);
  return d && *d >= first && *d <= last;
}

bool conditionMatches(const FilterNode& c, const QString& cell, const QDate& today) {
  const Qt::CaseSensitivity ci = Qt::CaseInsensitive;
  const QString text = cell.trimmed();
  // monthStart and yearStart anchor the month and year operators; each range below runs from its
  // first day to its last day inclusive.
  const QDate monthStart(today.year(), today.month(), 1);
  const QDate yearStart(today.year(), 1, 1);
  switch (c.op) {
    case FilterOperator::Equal:
      return compare(cell, c.value) == 0;
    case FilterOperator::NotEqual:
      return compare(cell, c.value) != 0;
    case FilterOperator::Less:
      // A blank cell fails Less, LessEqual and Between and passes NotBetween.
      return !text.isEmpty() && compare(cell, c.value) < 0;
    case FilterOperator::LessEqual:
      return !text.isEmpty() && compare(cell, c.value) <= 0;
    case FilterOperator::Greater:
      return compare(cell, c.value) > 0;
    case FilterOperator::GreaterEqual:
      return compare(cell, c.value) >= 0;
    case FilterOperator::Like:
      return like(cell, c.value);
    case FilterOperator::NotLike:
      return !like(cell, c.value);
    case FilterOperator::Between:
      return !text.isEmpty() && compare(cell, c.value) >= 0 && compare(cell, c.value2) <= 0;
    case FilterOperator::NotBetween:
      return text.isEmpty() || compare(cell, c.value) < 0 || compare(cell, c.value2) > 0;
    case FilterOperator::In:
      return inList(cell, c.value);
    case FilterOperator::NotIn:
      return !inList(cell, c.value);
    case FilterOperator::Blank:
      return text.isEmpty();
    case FilterOperator::NotBlank:
      return !text.isEmpty();
    case FilterOperator::BeginsWith:
      // The text operators trim both cell and value and ignore case; an empty value counts as at
      // the start of, at the end of and inside any text.
      return text.startsWith(c.value.trimmed(), ci);
    case FilterOperator::NotBeginsWith:
      return !text.startsWith(c.value.trimmed(), ci);
    case FilterOperator::EndsWith:
      return text.endsWith(c.value.trimmed(), ci);
    case FilterOperator::NotEndsWith:
      return !text.endsWith(c.value.trimmed(), ci);
    case FilterOperator::Contains:
      return text.contains(c.value.trimmed(), ci);
    case FilterOperator::NotContains:
      return !text.contains(c.value.trimmed(), ci);
    case FilterOperator::Yesterday:
      return inDateRange(cell, today.addDays(-1), today.addDays(-1));
    case FilterOperator::Today:
      return inDateRange(cell, today, today);
    case FilterOperator::Tomorrow:
      return inDateRange(cell, today.addDays(1), today.addDays(1));
    case FilterOperator::LastWeek:
      // Last week runs from the Monday seven days before this week's Monday through the Sunday
      // just before it; next week is the seven days from the following Monday.
      return inDateRange(cell, weekStart(today).addDays(-7), weekStart(today).addDays(-1));
    case FilterOperator::ThisWeek:
      return inDateRange(cell, weekStart(today), weekStart(today).addDays(6));
    case FilterOperator::NextWeek:
      return inDateRange(cell, weekStart(today).addDays(7), weekStart(today).addDays(13));
    case FilterOperator::LastMonth:
      // Last month runs from the first of the previous month to the day before this month's first,
      // so no table of month lengths is needed.
      return inDateRange(cell, monthStart.addMonths(-1), monthStart.addDays(-1));
    case FilterOperator::ThisMonth:
      return inDateRange(cell, monthStart, monthStart.addMonths(1).addDays(-1));
    case FilterOperator::NextMonth:
      return inDateRange(cell, monthStart.addMonths(1), monthStart.addMonths(2).addDays(-1));
    case FilterOperator::LastYear:
      return inDateRange(cell, yearStart.addYears(-1), yearStart.addDays(-1));
    case FilterOperator::ThisYear:
      return inDateRange(cell, yearStart, yearStart.addYears(1).addDays(-1));
    case FilterOperator::NextYear:
      return inDateRange(cell, yearStart.addYears(1), yearStart.addYears(2).addDays(-1));
  }
  // Reached only for a value outside the enum, which matches nothing.
  return false;
}

}  // namespace

// Built once on the first call, from the table and in table order.
const QList<FilterOperator>& FilterOperators() {
  static const QList<FilterOperator> all = [] {
    QList<FilterOperator> list;
    for (const OperatorInfo& i : kOperators) list.append(i.op);
    return list;
  }();
  return all;
}

QString FilterOperatorText(FilterOperator op) {
  return GridText(GridTextGroup::FilterOperator, QString::fromLatin1(info(op).english));
}

int FilterOperatorValueCount(FilterOperator op) { return info(op).values; }

QString FilterJoinText(FilterJoin join) {
  // Indexed by the enum's value, so the names must follow And, Or, NotAnd, NotOr in that order.
  static const char* const names[] = {"AND", "OR", "NOT AND", "NOT OR"};
  return GridText(GridTextGroup::FilterBuilder, QString::fromLatin1(names[static_cast<int>(join)]));
}

bool FilterNode::isEmpty() const {
  // A condition is never empty; a group is empty when it has no children or every child is itself
  // empty.
  if (!isGroup) return false;
  for (const FilterNode& c : children)
    if (!c.isEmpty()) return false;
  return true;
}

bool FilterMatches(const FilterNode& node, const std::function<QString(int column)>& textOf, const QDate& today) {
  if (!node.isGroup) return conditionMatches(node, textOf(node.column), today);
  // Or and NotOr need one passing child, while And and NotAnd need all of them; result starts at
  // the answer that holds when no child decides (false for any, true for all).
  const bool any = node.join == FilterJoin::Or || node.join == FilterJoin::NotOr;
  bool result = !any;
  bool counted = false;
  for (const FilterNode& child : node.children) {
    // Empty sub-groups are skipped, so they neither pass nor fail a row.
    if (child.isEmpty()) continue;
    counted = true;
    const bool m = FilterMatches(child, textOf, today);
    // Stops at the first child that decides: a pass under Or, a fail under And.
    if (any && m) {
      result = true;
      break;
    }
    if (!any && !m) {
      result = false;
      break;
    }
  }
  // Negation is not applied on this path, so a NOT group with nothing to test also passes every
  // row.
  if (!counted) return true;  // nothing to test: every row passes
  // NotAnd fails a row only when all children pass; NotOr passes it only when none does.
  const bool negate = node.join == FilterJoin::NotAnd || node.join == FilterJoin::NotOr;
  return negate ? !result : result;
}

}  // namespace vm

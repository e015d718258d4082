#include "platform/sql/ReversedOrder.h"

#include "platform/sql/SqlText.h"

#include <QStringList>

namespace vm {

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The outermost pieces of an ORDER BY's terms: split at commas outside
// quotes, brackets and parentheses, each with its outermost words (upper
// case) for the checks below. False when quotes or parentheses do not close.
struct Term {
  QString text;
  QStringList words;  // words outside quotes and parentheses
};

bool splitTerms(const QString& list, QList<Term>* terms) {
  Term term;
  QString word;
  int depth = 0;
  const auto endWord = [&] {
    if (!word.isEmpty()) term.words << word.toUpper();
    word.clear();
  };
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QChar c = list[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
      endWord();
      const QChar close = c == u'[' ? QChar(u']') : c;
      const qsizetype from = i;
      for (++i; i < list.size(); ++i) {
        if (list[i] != close) continue;
        if (close != u']' && i + 1 < list.size() && list[i + 1] == close) {
          ++i;
          continue;
        }
        break;
      }
      if (i >= list.size()) return false;
      term.text += list.mid(from, i - from + 1);
      if (depth == 0) term.words << QStringLiteral("\"");  // a quoted piece, never a keyword
      continue;
    }
    if (c == u'(') ++depth;
    if (c == u')' && --depth < 0) return false;
    if (depth == 0 && c == u',') {
      endWord();
      *terms << term;
      term = Term();
      continue;
    }
    if (depth == 0 && isWordChar(c))
      word += c;
    else
      endWord();
    term.text += c;
  }
  endWord();
  if (depth != 0) return false;
  *terms << term;
  return true;
}

// Cuts `count` trailing words off a term's text (they are its last words).
void dropTrailingWords(Term* term, int count) {
  QString& t = term->text;
  for (int n = 0; n < count; ++n) {
    t = t.trimmed();
    qsizetype i = t.size();
    while (i > 0 && isWordChar(t[i - 1])) --i;
    t.truncate(i);
    term->words.removeLast();
  }
  t = t.trimmed();
}

// The term list after " ORDER BY " of the outermost ORDER BY, split; false
// when there is none or it does not split.
bool outerTerms(const QString& sql, QString* before, QList<Term>* terms) {
  QString statement = sql.trimmed();
  while (statement.endsWith(u';')) statement = statement.chopped(1).trimmed();
  if (LimitsRows(statement)) return false;
  QString orderBy;
  *before = SplitOrderBy(statement, &orderBy);
  orderBy = orderBy.trimmed();
  if (orderBy.isEmpty()) return false;
  // " ORDER BY …": the list after the two words.
  qsizetype at = 5;
  while (at < orderBy.size() && orderBy[at].isSpace()) ++at;
  return splitTerms(orderBy.mid(at + 2), terms);
}

}  // namespace

bool OrderTerms(const QString& sql, QList<OrderTerm>* out) {
  QString before;
  QList<Term> terms;
  if (!outerTerms(sql, &before, &terms)) return false;
  QList<OrderTerm> result;
  for (Term term : terms) {
    static const QStringList kOnlyPlain = {
        QStringLiteral("NULLS"), QStringLiteral("COLLATE"),   QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),
        QStringLiteral("FETCH"), QStringLiteral("FOR"),       QStringLiteral("USING"),  QStringLiteral("ROWS"),
        QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"), QStringLiteral("TOP")};
    OrderTerm t;
    if (!term.words.isEmpty() &&
        (term.words.last() == QStringLiteral("ASC") || term.words.last() == QStringLiteral("DESC"))) {
      t.descending = term.words.last() == QStringLiteral("DESC");
      dropTrailingWords(&term, 1);
    }
    for (const QString& w : std::as_const(term.words))
      if (kOnlyPlain.contains(w) || w == QStringLiteral("ASC") || w == QStringLiteral("DESC")) return false;
    t.expression = term.text.trimmed();
    if (t.expression.isEmpty()) return false;
    result << t;
  }
  *out = result;
  return true;
}

QString ReversedOrder(const QString& sql) {
  QString before;
  QList<Term> terms;
  if (!outerTerms(sql, &before, &terms)) return {};
  QStringList flipped;
  for (Term term : terms) {
    static const QStringList kNotUnderstood = {
        QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"), QStringLiteral("FETCH"), QStringLiteral("FOR"),
        QStringLiteral("USING"),  QStringLiteral("ROWS"),   QStringLiteral("UNION"), QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"), QStringLiteral("TOP")};
    for (const QString& w : std::as_const(term.words))
      if (kNotUnderstood.contains(w)) return {};
    QString nulls;
    const qsizetype n = term.words.size();
    if (n >= 2 && term.words[n - 2] == QStringLiteral("NULLS")) {
      if (term.words[n - 1] == QStringLiteral("FIRST"))
        nulls = QStringLiteral(" NULLS LAST");
      else if (term.words[n - 1] == QStringLiteral("LAST"))
        nulls = QStringLiteral(" NULLS FIRST");
      else
        return {};
      dropTrailingWords(&term, 2);
    }
    QString direction = QStringLiteral(" DESC");
    if (!term.words.isEmpty() &&
        (term.words.last() == QStringLiteral("ASC") || term.words.last() == QStringLiteral("DESC"))) {
      if (term.words.last() == QStringLiteral("DESC")) direction = QStringLiteral(" ASC");
      dropTrailingWords(&term, 1);
    }
    // What is left is the expression, with its collation: nothing of it
    // may be a direction or a null placement of its own.
    const QString expression = term.text.trimmed();
    if (expression.isEmpty() || term.words.contains(QStringLiteral("NULLS")) ||
        term.words.contains(QStringLiteral("ASC")) || term.words.contains(QStringLiteral("DESC")) ||
        term.words.endsWith(QStringLiteral("COLLATE")))
      return {};
    flipped << expression + direction + nulls;
  }
  return before + QStringLiteral(" ORDER BY ") + flipped.join(QStringLiteral(", "));
}

}  // namespace vm

/*
 * Turns values and clauses into statement text. SqlSafeText repairs invalid UTF-16, and SqlQuote
 * builds on it to double single quotes. SplitOrderBy and LimitsRows look only at the outermost
 * statement, through forEachTopLevel, which steps over quoted text, bracketed names and
 * parenthesised parts. Dates become fixed-format text, and string lists become one PostgreSQL
 * array literal.
 */
#include "platform/sql/SqlText.h"

namespace vm {

QString SqlSafeText(const QString& value) {
  // Most values are clean: only copy when something must change.
  qsizetype i = 0;
  const qsizetype n = value.size();
  // The first pass stops at the first NUL or lone surrogate; a valid high/low pair is stepped over
  // as one unit.
  for (; i < n; ++i) {
    const QChar c = value[i];
    if (c.unicode() == 0) break;
    if (c.isHighSurrogate() && i + 1 < n && value[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) break;
  }
  // i reaches n only when nothing needs changing.
  if (i == n) return value;

  QString out;
  out.reserve(n);
  // The units before i are known good and are copied in one piece; the second loop resumes at the
  // unit that stopped the scan.
  out.append(QStringView(value).left(i));
  for (; i < n; ++i) {
    const QChar c = value[i];
    if (c.unicode() == 0) continue;
    if (c.isHighSurrogate() && i + 1 < n && value[i + 1].isLowSurrogate()) {
      out.append(c).append(value[i + 1]);
      ++i;
    } else if (c.isSurrogate()) {
      out.append(QChar(QChar::ReplacementCharacter));
    } else {
      out.append(c);
    }
  }
  return out;
}

QString SqlQuote(const QString& value) {
  QString out = SqlSafeText(value);
  out.replace('\'', QStringLiteral("''"));
  return out;
}

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Whether `word` stands at i as a whole word (case-insensitive).
bool wordAt(const QString& sql, qsizetype i, QLatin1StringView word) {
  // "BORDER BY" does not match ORDER at 1 because a word character precedes it; the check after
  // the end rejects "ORDERS".
  if (i > 0 && isWordChar(sql[i - 1])) return false;
  // mid clips at the end of the text, so a word that would run past the end compares unequal
  // instead of reading beyond it.
  if (QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0) return false;
  const qsizetype end = i + word.size();
  return end >= sql.size() || !isWordChar(sql[end]);
}

// Calls visit(i) for each position of the outermost statement's code (not
// inside quotes, brackets or parentheses).
template <typename Visit>
void forEachTopLevel(const QString& sql, Visit visit) {
  int depth = 0;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    // A quote or bracket skips to its closing mark. Doubled '' or "" stay inside, but the first ]
    // always closes a bracket. An unclosed quote runs to the end, so nothing after it is visited.
    if (c == u'\'' || c == u'"' || c == u'[') {
      const QChar close = c == u'[' ? QChar(u']') : c;
      for (++i; i < sql.size(); ++i) {
        if (sql[i] != close) continue;
        if (close != u']' && i + 1 < sql.size() && sql[i + 1] == close) {
          ++i;  // a doubled quote stays inside
          continue;
        }
        break;
      }
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      // After an unbalanced ')' depth stays below zero, so no later position is visited.
      --depth;
    } else if (depth == 0) {
      visit(i);
    }
  }
}

}  // namespace

QString SplitOrderBy(const QString& sql, QString* orderBy) {
  qsizetype at = -1;
  // Each top-level ORDER followed by BY overwrites at, so the last one wins: the statement's
  // closing ORDER BY.
  forEachTopLevel(sql, [&](qsizetype i) {
    if (!wordAt(sql, i, QLatin1StringView("ORDER"))) return;
    qsizetype j = i + 5;
    while (j < sql.size() && sql[j].isSpace()) ++j;
    // j > i + 5 requires whitespace between the two words.
    if (j > i + 5 && wordAt(sql, j, QLatin1StringView("BY"))) at = i;
  });
  // The clause keeps one leading space: "SELECT a FROM t ORDER BY a " gives " ORDER BY a" and
  // returns "SELECT a FROM t".
  if (orderBy) *orderBy = at < 0 ? QString() : QStringLiteral(" ") + sql.mid(at).trimmed();
  return at < 0 ? sql : sql.left(at).trimmed();
}

bool LimitsRows(const QString& sql) {
  bool limits = false;
  forEachTopLevel(sql, [&](qsizetype i) {
    // Only the words TOP and LIMIT count, and only at top level; occurrences in subqueries or
    // quotes are skipped by the walk.
    if (wordAt(sql, i, QLatin1StringView("TOP")) || wordAt(sql, i, QLatin1StringView("LIMIT"))) limits = true;
  });
  return limits;
}

// Whole seconds with no zone; hh is 24-hour because the format has no AP marker.
QString SqlDateTimeText(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
QString SqlDateText(const QDate& value) { return value.toString(QStringLiteral("yyyy-MM-dd")); }

QString PostgresTextArray(const QStringList& texts) {
  QString text = QStringLiteral("{");
  for (const QString& value : texts) {
    // More than the opening brace means an element is already written and needs a comma; an empty
    // list gives "{}".
    if (text.size() > 1) text += u',';
    text += u'"';
    for (const QChar c : value) {
      // Every element is double-quoted, with '"' and '\' escaped by a backslash: c\d becomes
      // "c\\d".
      if (c == u'"' || c == u'\\') text += u'\\';
      text += c;
    }
    text += u'"';
  }
  return text + u'}';
}

}  // namespace vm

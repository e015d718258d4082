#include "core/view/GridRowNumbers.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace vm {

const QString kGridRowNumberColumn = QStringLiteral("VMROWREF");

namespace {

// A piece of the outermost statement: a word, a parenthesised group (one
// piece, whatever it holds), quoted text or a single other character.
struct Piece {
  qsizetype begin = 0;
  qsizetype end = 0;
  bool word = false;
  bool group = false;
};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The end of the quoted text opening at i (after its closing quote), or -1.
qsizetype quotedEnd(QStringView sql, qsizetype i) {
  const QChar close = sql[i] == u'[' ? QChar(u']') : sql[i];
  for (qsizetype j = i + 1; j < sql.size(); ++j) {
    if (sql[j] != close) continue;
    if (close != u']' && j + 1 < sql.size() && sql[j + 1] == close) {
      ++j;  // a doubled quote stays inside
      continue;
    }
    return j + 1;
  }
  return -1;
}

bool isQuote(QChar c) { return c == u'\'' || c == u'"' || c == u'['; }

// The outermost statement's pieces; false for text this reading does not
// follow (unbalanced, or a comment, which could hide what follows it).
bool piecesOf(QStringView sql, std::vector<Piece>* out) {
  for (qsizetype i = 0; i < sql.size();) {
    const QChar c = sql[i];
    if (c.isSpace()) {
      ++i;
    } else if (isWordChar(c)) {
      qsizetype j = i;
      while (j < sql.size() && isWordChar(sql[j])) ++j;
      out->push_back({i, j, true, false});
      i = j;
    } else if (isQuote(c)) {
      const qsizetype j = quotedEnd(sql, i);
      if (j < 0) return false;
      out->push_back({i, j, false, false});
      i = j;
    } else if (c == u'(') {
      int depth = 0;
      qsizetype j = i;
      for (; j < sql.size(); ++j) {
        if (isQuote(sql[j])) {
          const qsizetype end = quotedEnd(sql, j);
          if (end < 0) return false;
          j = end - 1;
        } else if (sql[j] == u'(') {
          ++depth;
        } else if (sql[j] == u')' && --depth == 0) {
          break;
        }
      }
      if (j >= sql.size()) return false;
      out->push_back({i, j + 1, false, true});
      i = j + 1;
    } else if (c == u')' || (c == u'-' && sql.mid(i, 2) == u"--") || (c == u'/' && sql.mid(i, 2) == u"/*")) {
      return false;
    } else {
      out->push_back({i, i + 1, false, false});
      ++i;
    }
  }
  return true;
}

bool isWord(QStringView sql, const Piece& p, QLatin1StringView word) {
  return p.word && sql.mid(p.begin, p.end - p.begin).compare(word, Qt::CaseInsensitive) == 0;
}

// Words that end a table's name in FROM rather than give it another.
bool isClauseWord(QStringView sql, const Piece& p) {
  static const char* const words[] = {"WHERE",   "WITH",   "INNER",     "LEFT",   "RIGHT",   "FULL",  "CROSS", "JOIN",
                                      "NATURAL", "OUTER",  "ON",        "USING",  "ORDER",   "GROUP", "LIMIT", "HAVING",
                                      "UNION",   "EXCEPT", "INTERSECT", "WINDOW", "INDEXED", "NOT",   "AS"};
  for (const char* w : words)
    if (isWord(sql, p, QLatin1StringView(w))) return true;
  return false;
}

QString rewrite(const QString& sql) {
  const QStringView text(sql);
  std::vector<Piece> pieces;
  if (!piecesOf(text, &pieces) || pieces.empty() || !isWord(text, pieces[0], QLatin1StringView("SELECT"))) return {};
  qsizetype from = -1;
  for (qsizetype i = 0; i < qsizetype(pieces.size()); ++i) {
    for (const char* w : {"UNION", "INTERSECT", "EXCEPT", "GROUP", "HAVING", "WINDOW"})
      if (isWord(text, pieces[i], QLatin1StringView(w))) return {};
    if (from < 0 && isWord(text, pieces[i], QLatin1StringView("FROM"))) from = i;
  }
  if (from < 2 || from + 1 >= qsizetype(pieces.size())) return {};
  // The columns, each as written without its spaces.
  QStringList columns{QString()};
  for (qsizetype i = 1; i < from; ++i) {
    if (text[pieces[i].begin] == u',' && !pieces[i].word)
      columns << QString();
    else
      columns.last() += text.mid(pieces[i].begin, pieces[i].end - pieces[i].begin);
  }
  const Piece& source = pieces[from + 1];
  if (source.group) {
    // SELECT * over a statement passes its row numbers on.
    if (columns != QStringList{QStringLiteral("*")}) return {};
    const QString inner = rewrite(sql.mid(source.begin + 1, source.end - source.begin - 2).trimmed());
    if (inner.isEmpty()) return {};
    return sql.left(source.begin + 1) + inner + sql.mid(source.end - 1);
  }
  if (!isWord(text, source, QLatin1StringView("CLIENTINFO"))) return {};
  QString qualifier = QStringLiteral("CLIENTINFO");
  qsizetype next = from + 2;
  if (next < qsizetype(pieces.size()) && !pieces[next].word && text[pieces[next].begin] == u'.') return {};
  if (next < qsizetype(pieces.size()) && isWord(text, pieces[next], QLatin1StringView("AS"))) ++next;
  if (next < qsizetype(pieces.size()) && pieces[next].word && !isClauseWord(text, pieces[next]))
    qualifier = text.mid(pieces[next].begin, pieces[next].end - pieces[next].begin).toString();
  else if (next > from + 2)
    return {};  // AS without a name
  // The grid's key is CLIENTINFO's: the same records as its keys name.
  const bool showsRecord = std::any_of(columns.begin(), columns.end(), [&](const QString& c) {
    return c == u"*" || c.compare(qualifier + QStringLiteral(".*"), Qt::CaseInsensitive) == 0 ||
           c.compare(QLatin1StringView("ClientID"), Qt::CaseInsensitive) == 0 ||
           c.compare(qualifier + QStringLiteral(".ClientID"), Qt::CaseInsensitive) == 0;
  });
  if (!showsRecord) return {};
  const qsizetype at = pieces[from].begin;
  return sql.left(at).trimmed() + QStringLiteral(", %1.rowid AS %2 ").arg(qualifier, kGridRowNumberColumn) +
         sql.mid(at);
}

}  // namespace

QString WithGridRowNumbers(const QString& gridSql) { return rewrite(gridSql.trimmed()); }

}  // namespace vm

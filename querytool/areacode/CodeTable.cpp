#include "querytool/areacode/CodeTable.h"

namespace vm {

namespace {

QList<CodeRow> toCodeRows(const SideFileRows& result) {
  const int id = result.column(QStringLiteral("ID"));
  const int shortName = result.column(QStringLiteral("short"));
  const int province = result.column(QStringLiteral("province"));
  const int area = result.column(QStringLiteral("area"));
  const int city = result.column(QStringLiteral("city"));
  const int postcode = result.column(QStringLiteral("postcode"));
  const int zonecode = result.column(QStringLiteral("zonecode"));
  const int taxis = result.column(QStringLiteral("Taxis"));
  QList<CodeRow> rows;
  rows.reserve(result.rows.size());
  for (const QVariantList& r : result.rows) {
    CodeRow row;
    row.id = r.value(id).toInt();
    row.shortName = r.value(shortName).toString();
    row.province = r.value(province).toString();
    row.area = r.value(area).toString();
    row.city = r.value(city).toString();
    row.postcode = r.value(postcode).toString();
    row.zonecode = r.value(zonecode).toString();
    row.taxis = r.value(taxis).toInt();
    rows << row;
  }
  return rows;
}

}  // namespace

QList<CodeRow> ListAllCodes(const SideFile& city) {
  return toCodeRows(city.select(QStringLiteral("SELECT * FROM code ORDER BY province, ID")));
}

QString LikeContainsPattern(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  for (const QChar c : text) {
    if (c == u'\\' || c == u'%' || c == u'_') escaped += u'\\';
    escaped += c;
  }
  return u'%' + escaped + u'%';
}

QList<CodeRow> FuzzyFindCodes(const SideFile& city, const QString& text) {
  const QString pattern = LikeContainsPattern(text);
  return toCodeRows(city.select(QStringLiteral("SELECT * FROM code WHERE (short LIKE ? ESCAPE '\\'"
                                               " OR province LIKE ? ESCAPE '\\'"
                                               " OR city LIKE ? ESCAPE '\\'"
                                               " OR postcode LIKE ? ESCAPE '\\'"
                                               " OR zonecode LIKE ? ESCAPE '\\')"
                                               " ORDER BY short, ID"),
                                {pattern, pattern, pattern, pattern, pattern}));
}

}  // namespace vm

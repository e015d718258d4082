#pragma once
// Table code of dat/city.dat: one row per city or district. postcode holds
// the telephone area code and zonecode the postal code.

#include "querytool/areacode/SideFile.h"

#include <QList>
#include <QString>

namespace vm {

struct CodeRow {
  int id = 0;
  QString shortName;  // column short: the province's short name
  QString province;
  QString area;      // region within the province
  QString city;      // city or district
  QString postcode;  // telephone area code
  QString zonecode;  // postal code
  int taxis = 0;
};

// Every row, ordered by province.
QList<CodeRow> ListAllCodes(const SideFile& city);

// Rows whose short name, province, city, area code or postal code contains
// `text` as typed (ASCII letters match either case; '%', '_' and every other
// character stand for themselves). Ordered by short name.
QList<CodeRow> FuzzyFindCodes(const SideFile& city, const QString& text);

// The LIKE pattern "%text%" with the wildcards of `text` escaped by '\'.
QString LikeContainsPattern(const QString& text);

}  // namespace vm

#pragma once
// The main program's reads of the side files: the address boxes and post
// codes of the record editor, the telephone-area lookup, and the region of a
// province and city for the data tools. Each call runs one query on an open
// SideFile and throws DbError when the file cannot be read; callers that
// report a missing file in their own words check SideFileExists first.

#include "querytool/areacode/MobileBlocks.h"
#include "querytool/areacode/SideFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vm {

// Opens a side file of the program folder with the configured password.
// Throws DbError.
std::unique_ptr<SideFile> OpenSideFile(SideFileKind kind, const QString& programFolder = QString());

// Distinct provinces, each once, in table order.
QStringList DistinctProvinces(const SideFile& city);

// Distinct regions of a province, each once, in ID order.
QStringList RegionsOfProvince(const SideFile& city, const QString& province);

// The cities of a province's region in Taxis order (repeats kept).
QStringList CitiesOfRegion(const SideFile& city, const QString& province, const QString& area);

// The postal code of the first row with this region and city; nullopt when
// there is none (a row with an empty postal code gives an empty text).
std::optional<QString> PostCodeOf(const SideFile& city, const QString& area, const QString& cityName);

// The region of a province's city (first row), empty when there is none.
QString AreaOfCity(const SideFile& city, const QString& province, const QString& cityName);

struct PhoneArea {
  QString province;   // of the last row found
  QStringList areas;  // distinct, in row order
};
// The rows whose telephone area code is `code`; nullopt when there is none.
std::optional<PhoneArea> PhoneAreaOf(const SideFile& city, const QString& code);

}  // namespace vm

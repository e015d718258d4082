#include "querytool/areacode/AddressLookup.h"

namespace vm {

namespace {

QStringList column(const SideFileRows& rows, int index, bool distinct) {
  QStringList values;
  for (const QVariantList& row : rows.rows) {
    const QString value = row.value(index).toString();
    if (!distinct || !values.contains(value)) values << value;
  }
  return values;
}

}  // namespace

std::unique_ptr<SideFile> OpenSideFile(SideFileKind kind, const QString& programFolder) {
  auto file = std::make_unique<SideFile>(SideFilePath(kind, programFolder));
  file->open(SideFilePassword(programFolder));
  return file;
}

QStringList DistinctProvinces(const SideFile& city) {
  return column(city.select(QStringLiteral("SELECT province FROM code ORDER BY ID")), 0, true);
}

QStringList RegionsOfProvince(const SideFile& city, const QString& province) {
  return column(city.select(QStringLiteral("SELECT area FROM code WHERE (province = ?) ORDER BY ID"), {province}), 0,
                true);
}

QStringList CitiesOfRegion(const SideFile& city, const QString& province, const QString& area) {
  return column(city.select(QStringLiteral("SELECT city FROM code WHERE ((province = ?) AND (area = ?))"
                                           " ORDER BY Taxis, ID"),
                            {province, area}),
                0, false);
}

std::optional<QString> PostCodeOf(const SideFile& city, const QString& area, const QString& cityName) {
  const SideFileRows rows = city.select(
      QStringLiteral("SELECT zonecode FROM code WHERE ((area = ?) AND (city = ?)) ORDER BY ID"), {area, cityName});
  if (rows.rows.isEmpty()) return std::nullopt;
  return rows.rows.first().value(0).toString();
}

QString AreaOfCity(const SideFile& city, const QString& province, const QString& cityName) {
  const SideFileRows rows = city.select(
      QStringLiteral("SELECT area FROM code WHERE (province = ?) AND (city = ?) ORDER BY ID"), {province, cityName});
  return rows.rows.isEmpty() ? QString() : rows.rows.first().value(0).toString();
}

std::optional<PhoneArea> PhoneAreaOf(const SideFile& city, const QString& code) {
  const SideFileRows rows =
      city.select(QStringLiteral("SELECT province, city, area FROM code WHERE (postcode = ?) ORDER BY ID"), {code});
  if (rows.rows.isEmpty()) return std::nullopt;
  PhoneArea result;
  result.areas = column(rows, rows.column(QStringLiteral("area")), true);
  result.province = rows.rows.last().value(rows.column(QStringLiteral("province"))).toString();
  return result;
}

}  // namespace vm

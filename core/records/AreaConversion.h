#pragma once
// "检查区域信息": the old country fields COCountry and HomeCountry become
// region fields. Where they hold "中国", the region of the address's
// province and city (from dat/city.dat) takes its place, or, where the
// address has no province or city, the field is emptied.

#include "core/reminders/LunarFill.h"

#include <QString>

#include <functional>
#include <optional>

namespace vm {

class Database;
class SideFile;

// The text the old fields hold.
extern const QString kOldCountryText;  // "中国"

// The region of the first row of city.dat's table for the province and
// city; nullopt when there is none (an existing row with an empty region
// gives an empty text). Throws DbError.
std::optional<QString> LookupArea(const SideFile& city, const QString& province, const QString& cityName);

struct AreaOutcome {
  int filled = 0;   // addresses given their region
  int cleared = 0;  // "中国" emptied for want of a province or city
  QString error;    // the engine's message; empty when all went well
  bool ok() const { return error.isEmpty(); }
};

// Converts the company and home address of every record whose COCountry or
// HomeCountry is "中国", kFillRowsPerTransaction records a transaction.
// An address whose province and city city.dat does not know gets the
// lookup's empty result and counts as filled. Each province and city is looked up once. Never
// throws: a failure comes back in the outcome with the counts written
// before it.
AreaOutcome ConvertCountryToArea(Database& conn, const SideFile& city,
                                 const std::function<void(int done, int total)>& progress = {});

}  // namespace vm

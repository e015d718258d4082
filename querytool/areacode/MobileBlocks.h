#pragma once
// Table phone of dat/mob.dat: blocks of seven-digit mobile prefixes, haomaa
// to haomab inclusive, with the home region and card type of the block.

#include "querytool/areacode/SideFile.h"

#include <QString>

#include <optional>

namespace vm {

struct MobileBlock {
  qint64 first = 0;  // haomaa
  qint64 last = 0;   // haomab
  QString area;
  QString type;
};

// The seven digits `text` as a number; false when it is not made of seven
// ASCII digits.
bool ParseMobilePrefix(const QString& text, qint64* prefix);

// The block that holds `prefix`, if any. Throws DbError.
std::optional<MobileBlock> FindMobileBlock(const SideFile& mob, qint64 prefix);

// As above for a prefix given as text; a text that is not a seven-digit
// number is an error (DbError), as it is for the database.
std::optional<MobileBlock> FindMobileBlock(const SideFile& mob, const QString& prefix);

}  // namespace vm

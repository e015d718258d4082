#pragma once
// The era table of the lunar date helper: 529 rows in chronological order,
// each "start year,number of years,unused,dynasty,ruler,personal name,era".

#include <QStringList>

namespace vm {

const QStringList& EraTable();

}  // namespace vm

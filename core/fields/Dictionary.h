#pragma once
// The drop-down lists of the record and contact editors: DICT rows, seeded
// once from dat/boxcfg.ini (one section per list; its key names, in file
// order, are the entries).

#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

class Database;

struct DictSectionDef {
  const char* section;        // section of boxcfg.ini, also DICT.SortSmName
  const char* sortName;       // DICT.SortName: the group of lists
  const char* sortSmOldName;  // DICT.SortSmOldName: the field the list feeds
};
// The twenty lists, in import order.
const QList<DictSectionDef>& DictSections();

// The path of dat/boxcfg.ini in the program folder (AppFolder).
QString BoxCfgPath();

// Imports every list of dat/boxcfg.ini into DICT. False, without a message,
// when the file is missing.
bool ImportDictionary(Database& conn);
// One DICT row per key, Taxis its 0-based position; failed inserts are
// skipped.
void ImportDictSection(Database& conn, const QStringList& keys, const QString& sortName, const QString& sortSmOldName,
                       const QString& sortSmName);

// The Content of a list's DICT rows in Taxis order. Throws DbError.
QStringList DictEntries(Database& conn, const QString& sortName, const QString& sortSmOldName);
// The entries of one section of dat/boxcfg.ini; false when the file is
// missing.
bool ReadBoxCfgSection(const QString& section, QStringList* entries);

}  // namespace vm

#pragma once
// Drop-down lists filled from the data dictionary or dat/boxcfg.ini.

#include <QString>

class QComboBox;

namespace vm {

class Database;

// Replaces the combo's entries with the list's DICT rows.
void LoadComboFromDict(Database& conn, const QString& sortName, const QString& sortSmOldName, QComboBox* combo);
// As LoadComboFromDict, with the entries read already (DictEntries).
void FillComboFromDict(QComboBox* combo, const QStringList& entries);
// Replaces the combo's entries with one section of dat/boxcfg.ini; when the
// file is missing says "没有找到配置文件" and leaves the entries alone.
void LoadComboFromBoxCfg(QComboBox* combo, const QString& section);

}  // namespace vm

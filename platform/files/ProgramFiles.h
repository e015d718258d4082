#pragma once
// The files the program keeps for itself in its folder: the connection and
// configuration files, the area-code and data files, card layouts, print
// templates and the SMS stores. The program writes them through their own
// windows; nothing a user saves — an export, a print into a file, an
// attachment or photo saved elsewhere — may land on one, open or not, and
// none is a database the connection wizard may open.

#include <QString>

namespace vm {

// True for `dbset.ini` and `Config.ini` of the program folder and anything
// inside its `dat/`, `Cards/`, `report/` and `sms/` folders, whichever name
// or link leads there.
bool IsProgramDataFile(const QString& path);

// The message for a refused program file, naming it.
QString ProgramDataFileMessage(const QString& path);

// Why `path` may not receive a file the user saves (the live database
// files and the program's own files), or an empty text when it may.
QString UserFileTargetRefusal(const QString& path);

}  // namespace vm

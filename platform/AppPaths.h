#pragma once
// The program folder and paths inside it. Relative paths stored in files use
// either separator ("dat\city.dat"); they are joined here with '/'.

#include <QString>

namespace vm {

// Folder of the running executable, ending in '/'. Tests may point it at a
// temporary program folder with SetProgramFolderOverride.
QString ProgramFolder();
void SetProgramFolderOverride(const QString& folder);  // empty restores the default

// base + relative, with '\' turned into '/' and exactly one '/' between them.
QString JoinPath(const QString& base, const QString& relative);

// Resolves `relative` inside `folder`. Returns false (and leaves *resolved
// alone) when the result would leave the folder: absolute paths, drive
// letters, or ".." that climbs out.
bool ResolveInside(const QString& folder, const QString& relative, QString* resolved);

// The program-folder path of a program the system starts by its file name
// ("Initdb.exe" is looked up as "Initdb" on this platform). Empty when the
// file does not exist or is not executable.
QString FindProgram(const QString& fileName);

}  // namespace vm

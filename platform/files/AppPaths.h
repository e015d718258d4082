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

// The path as the system finds it: every symbolic link along it replaced by
// its target (also a link whose target is missing) and "." and ".."
// applied where the links led; names that do not exist are kept as written.
// False for a loop of links.
bool ResolvePath(const QString& path, QString* resolved);

// Resolves `relative` inside `folder`, both as ResolvePath has them, so a
// link cannot lead out unnoticed. Returns false (and leaves *resolved
// alone) when the result would leave the folder: absolute paths, drive
// letters, ".." that climbs out, or a link to somewhere else. *resolved is
// the path with the links followed.
bool ResolveInside(const QString& folder, const QString& relative, QString* resolved);

// True when `path` (after ResolvePath) is `folder` or lies inside it.
bool IsInsideFolder(const QString& folder, const QString& path);

// The program-folder path of a program the system starts by its file name
// ("Initdb.exe" is looked up as "Initdb" on this platform). Empty when the
// file does not exist or is not executable.
QString FindProgram(const QString& fileName);

}  // namespace vm

/*
 * Decides whether a path the user chose is one of the program's own files or a live database file,
 * and gives the refusal text for it. Both files and folders are checked against the program
 * folder, the files by resolved path and the folders by containment.
 */
#include "platform/files/ProgramFiles.h"

#include "platform/database/LiveDatabaseFiles.h"
#include "platform/files/AppPaths.h"

#include <QDir>

namespace vm {

namespace {

const char* const kProgramFiles[] = {"dbset.ini", "Config.ini"};
const char* const kProgramFolders[] = {"dat", "Cards", "report", "sms"};

// A path that cannot be resolved never matches, so an unresolvable path is not refused here.
bool sameFile(const QString& a, const QString& b) {
  QString ra, rb;
  return ResolvePath(a, &ra) && ResolvePath(b, &rb) && ra == rb;
}

}  // namespace

bool IsProgramDataFile(const QString& path) {
  // A blank path is no program file.
  if (path.trimmed().isEmpty()) return false;
  const QString folder = ProgramFolder();
  for (const char* name : kProgramFiles)
    if (sameFile(path, JoinPath(folder, QLatin1String(name)))) return true;
  for (const char* name : kProgramFolders)
    if (IsInsideFolder(JoinPath(folder, QLatin1String(name)), path)) return true;
  return false;
}

QString ProgramDataFileMessage(const QString& path) {
  return QStringLiteral("“%1”是程序自己的数据文件，不能用来保存导出、打印或附件，也不能当作数据库打开。")
      .arg(QDir::toNativeSeparators(path));
}

QString UserFileTargetRefusal(const QString& path) {
  // The live database check comes first, so its message wins when both apply.
  if (IsLiveDatabaseFile(path)) return LiveDatabaseFileMessage(path);
  if (IsProgramDataFile(path)) return ProgramDataFileMessage(path);
  return {};
}

}  // namespace vm

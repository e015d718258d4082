#include "core/update/UpdateFiles.h"

#include "core/app/AppState.h"
#include "core/app/FileHelpers.h"
#include "platform/database/LiveDatabaseFiles.h"
#include "platform/files/AppPaths.h"
#include "platform/system/Prompt.h"
#include "platform/system/Shell.h"
#include "platform/system/SingleInstance.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vm {

namespace {

const QString kDatabaseToolName = QStringLiteral("voDataTool");
const QString kDatabaseToolFlag = QStringLiteral("Up3700.vop");

// "True"/"False" in any case, or a number (non-zero is true).
bool parseBoolText(const QString& text, bool* value) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
    *value = true;
    return true;
  }
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    *value = false;
    return true;
  }
  bool ok = false;
  const qlonglong n = t.toLongLong(&ok);
  if (ok) *value = n != 0;
  return ok;
}

// ResolveInside for a path put together from pieces; an empty one is the
// folder itself.
bool inside(const QString& folder, const QString& relative, QString* resolved) {
  if (!relative.isEmpty()) return ResolveInside(folder, relative, resolved);
  *resolved = QDir::cleanPath(QDir(folder).absolutePath());
  return true;
}

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

// Moves a file; like the system's move it does not overwrite.
bool moveFile(const QString& from, const QString& to) { return QFile::rename(from, to); }

// The database tool is one of our programs: it holds the single-instance
// guard of its program folder, which is ours.
bool databaseToolRunning() { return ProgramRunsInFolder(ProgramFolder(), kDatabaseToolName); }

QString firstFlagFile(const QString& folder) {
  QDir dir(folder);
  const QStringList names =
      dir.entryList({QStringLiteral("*.vop")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  return names.isEmpty() ? QString() : names.first();
}

QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = FromGbk(file.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
  if (text.endsWith('\n')) text.chop(1);
  if (text.isEmpty()) return {};
  return text.split('\n');
}

bool runDatabaseToolQuestion() {
  const PromptButton answer =
      AskUser(QStringLiteral("系统检测到根目录下更新文件标志，是否要运行升级工具。选\"是\"则运行数据库升级程序"),
              QStringLiteral("系统提示"), PromptIcon::Question, PromptYes | PromptNo);
  if (answer != PromptYes) return false;
  if (!databaseToolRunning()) {
    if (FindProgram(QStringLiteral("voDataTool.exe")).isEmpty() || !StartProgram(QStringLiteral("voDataTool.exe"))) {
      AskUser(QStringLiteral("数据库工具文件不存在！请重新升级程序或下载新的程序！"), QStringLiteral("提示"),
              PromptIcon::Warning);
    }
  }
  return true;
}

}  // namespace

QList<UpdateListLine> ParseUpdateList(const QStringList& lines) {
  QList<UpdateListLine> result;
  QStringList pieces;
  for (const QString& line : lines) {
    SplitText(line, QStringLiteral("%"), &pieces);
    if (pieces.size() < 6) continue;
    UpdateListLine item;
    item.entry.FileName = pieces[0];
    item.entry.TargetDir = pieces[1];
    item.entry.OldName = pieces[2];
    item.entry.OldDir = pieces[3];
    item.entry.NewName = pieces[5];
    item.valid = parseBoolText(pieces[4], &item.entry.Rename);
    result.append(item);
  }
  return result;
}

bool ApplyUpdateEntry(const UpdateFile& e, const QString& folder, const QString& bakFolder) {
  // Every path is settled before anything moves, so a refused entry changes
  // nothing.
  QString oldFile;
  if (!inside(folder, e.OldDir + e.OldName, &oldFile)) return false;

  if (e.TargetDir == QLatin1String("Del")) {
    return isFile(oldFile) && !IsLiveDatabaseFile(oldFile) && QFile::remove(oldFile);
  }

  QString newFile, targetDir, targetFile, bakOld, bakNew, renamed;
  if (!inside(folder, e.FileName, &newFile) || !inside(folder, e.TargetDir, &targetDir) ||
      !inside(folder, e.TargetDir + e.FileName, &targetFile) || !inside(bakFolder, e.OldName, &bakOld) ||
      !inside(bakFolder, e.FileName, &bakNew))
    return false;
  // Nor may a link send the replaced files out of the program folder.
  if (!IsInsideFolder(folder, bakOld) || !IsInsideFolder(folder, bakNew)) return false;
  const bool rename = e.Rename && !e.NewName.isEmpty();
  // A relative new name is taken in the program folder.
  if (rename && !inside(folder, e.NewName, &renamed)) return false;
  // A database file in use is replaced by nobody but its engine: moved
  // away, the program would go on writing into a file no one else reads.
  for (const QString& path : {oldFile, newFile, targetFile, renamed})
    if (IsLiveDatabaseFile(path)) return false;
  if (!isFile(newFile)) return false;

  // 1. Retire the old file into the backup folder.
  if (isFile(oldFile)) {
    if (!QDir().mkpath(bakFolder)) return false;
    if (QFileInfo::exists(bakOld) && !QFile::remove(bakOld)) return false;
    if (!moveFile(oldFile, bakOld)) return false;  // 不能移到旧的文件
  }
  // 2. The target folder.
  if (!QFileInfo(targetDir).isDir() && !QDir().mkpath(targetDir)) return false;
  // 3. Move the new file into it, backing up what it replaces.
  if (!e.TargetDir.isEmpty()) {
    if (isFile(targetFile)) {
      if (!QDir().mkpath(bakFolder)) return false;
      if (QFileInfo::exists(bakNew) && !QFile::remove(bakNew)) return false;
      if (!moveFile(targetFile, bakNew)) return false;  // 不能移动旧的文件到备份文件夹中
    }
    if (!moveFile(newFile, targetFile)) return false;  // 不能移动新的文件到指定的目录
  }
  // 4. Rename it.
  if (rename && !moveFile(targetFile, renamed)) return false;  // 不能更新文件名
  return true;
}

QString UpdateSummary(const QStringList& notes) {
  QString text = QStringLiteral("以下是更新信息:\n\n");
  for (const QString& note : notes) text += note + '\n';
  return text;
}

bool ApplyPendingUpdates() { return ApplyPendingUpdates(AppFolder); }

bool ApplyPendingUpdates(const QString& programFolder) {
  const QString name = firstFlagFile(programFolder);
  if (name.isEmpty()) return false;
  if (name == kDatabaseToolFlag) return runDatabaseToolQuestion();

  const QString flagPath = JoinPath(programFolder, name);
  const QStringList lines = readLines(flagPath);
  if (lines.isEmpty()) {
    QFile::remove(flagPath);
    return false;
  }
  const QString bakFolder = JoinPath(programFolder, QStringLiteral("bak/"));
  QStringList notes;
  for (const UpdateListLine& line : ParseUpdateList(lines)) {
    const bool ok = line.valid && ApplyUpdateEntry(line.entry, programFolder, bakFolder);
    notes.append(line.entry.FileName + (ok ? QStringLiteral("  更新成功!") : QStringLiteral("  更新失败!")));
  }
  AskUser(UpdateSummary(notes), ProductTitle, PromptIcon::None);
  QFile::remove(flagPath);
  return false;
}

}  // namespace vm

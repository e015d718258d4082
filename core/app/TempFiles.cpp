#include "core/app/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace vm {

namespace {

QString withSlash(QString folder) {
  folder.replace('\\', '/');
  if (!folder.endsWith('/')) folder += '/';
  return folder;
}

bool usableFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QFileInfo info(folder);
  if (info.isDir()) return info.isWritable();
  return QDir().mkpath(folder) && QFileInfo(folder).isWritable();
}

}  // namespace

QString GetTempFolder() {
  const QStringList candidates = {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
  for (const QString& folder : candidates) {
    if (usableFolder(folder)) return withSlash(folder);
  }
  throw SystemError(QStringLiteral("没有可用的临时文件夹: %1").arg(candidates.join(QStringLiteral(", "))));
}

QString CreateTempFileName(const QString& folder, const QString& prefix) {
  const QString dir = withSlash(folder.isEmpty() ? GetTempFolder() : folder);
  // The prefix is part of a file name: folder separators have no place in it.
  QString start = prefix;
  start.remove('/').remove('\\');
  QTemporaryFile file(dir + start.left(3) + QStringLiteral("XXXXXX.tmp"));
  file.setAutoRemove(false);
  if (!file.open()) throw SystemError(file.errorString());
  return QFileInfo(file.fileName()).absoluteFilePath();
}

QString MakeTempCopyName(const QString& fileName, const QString& folder, const QString& prefix) {
  const int dot = fileName.indexOf('.');
  const QString stem = dot < 0 ? fileName : fileName.left(dot);
  // Attachment names come from the database: no separator may carry the
  // copy out of its folder.
  QString ext = dot < 0 ? QString() : fileName.mid(dot + 1);
  ext = ext.remove('/').remove('\\').trimmed();
  const QString dir = withSlash(folder.isEmpty() ? GetTempFolder() : folder);

  const QString temp = CreateTempFileName(dir, stem);
  QFile::remove(temp);
  QString name = QFileInfo(temp).fileName();
  name = name.left(name.indexOf('.'));
  if (!prefix.isEmpty()) name.prepend(prefix);
  name = name.trimmed();
  // A name without extension gets no trailing dot.
  return ext.isEmpty() ? dir + name : dir + name + '.' + ext;
}

}  // namespace vm

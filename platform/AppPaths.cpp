#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vm {

namespace {
QString g_override;

QString withSlash(QString folder) {
  folder.replace('\\', '/');
  if (!folder.endsWith('/')) folder += '/';
  return folder;
}
}  // namespace

QString ProgramFolder() {
  if (!g_override.isEmpty()) return g_override;
  return withSlash(QCoreApplication::applicationDirPath());
}

void SetProgramFolderOverride(const QString& folder) { g_override = folder.isEmpty() ? QString() : withSlash(folder); }

QString JoinPath(const QString& base, const QString& relative) {
  QString rel = relative;
  rel.replace('\\', '/');
  while (rel.startsWith('/')) rel.remove(0, 1);
  if (base.isEmpty()) return rel;
  return withSlash(base) + rel;
}

bool ResolveInside(const QString& folder, const QString& relative, QString* resolved) {
  QString rel = relative;
  rel.replace('\\', '/');
  if (rel.isEmpty() || rel.startsWith('/') || (rel.size() >= 2 && rel[1] == ':')) return false;
  const QString root = QDir::cleanPath(QDir(folder).absolutePath());
  const QString full = QDir::cleanPath(root + '/' + rel);
  if (full != root && !full.startsWith(root + '/')) return false;
  if (resolved) *resolved = full;
  return true;
}

QString FindProgram(const QString& fileName) {
  QString name = fileName;
  if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
  QString path;
  if (!ResolveInside(ProgramFolder(), name, &path)) return {};
  const QFileInfo info(path);
  if (!info.isFile() || !info.isExecutable()) return {};
  return info.absoluteFilePath();
}

}  // namespace vm

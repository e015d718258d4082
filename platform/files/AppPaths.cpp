#include "platform/files/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vm {

namespace {
QString g_override;

// Links followed for one path before it counts as a loop (as the system's
// limit).
constexpr int kMaxLinks = 40;

// "/" or "C:/" at the start of an absolute path; 0 for a relative one.
int rootLength(const QString& path) {
  if (path.startsWith('/')) return 1;
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/') return 3;
  return 0;
}

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.left(qMax(slash, rootLength(path)));
}

QString child(const QString& folder, const QString& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The text of a symbolic link as stored (relative or absolute), or empty.
QString linkText(const QString& path) {
#ifdef Q_OS_UNIX
  QByteArray buffer(4096, '\0');
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
  if (n <= 0 || n >= buffer.size()) return {};
  return QFile::decodeName(buffer.left(n));
#else
  return QFileInfo(path).symLinkTarget();
#endif
}

// `path` is `root` or lies below it (both resolved).
bool within(const QString& root, const QString& path) {
  return path == root || path.startsWith(child(root, QString()));
}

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

// Walks an absolute path one name at a time as the system does: a symbolic
// link gives way to its target, ".." leaves the folder the links led to, and
// names that do not exist (yet) are taken as written. A loop of links fails.
bool ResolvePath(const QString& path, QString* resolved) {
  // Not QDir::absolutePath: it drops "x/.." by the text before x is known.
  QString absolute = QDir::fromNativeSeparators(path);
  if (rootLength(absolute) == 0) absolute = child(QDir::fromNativeSeparators(QDir::currentPath()), absolute);
  const int root = rootLength(absolute);
  QString current = absolute.left(root);
  QStringList pending = absolute.mid(root).split('/', Qt::SkipEmptyParts);
  int links = 0;
  while (!pending.isEmpty()) {
    const QString name = pending.takeFirst();
    if (name == QLatin1String(".")) continue;
    if (name == QLatin1String("..")) {
      current = parentOf(current);
      continue;
    }
    const QString next = child(current, name);
    const QFileInfo info(next);
    if (info.isSymLink()) {
      if (++links > kMaxLinks) return false;
      const QString target = QDir::fromNativeSeparators(linkText(next));
      if (target.isEmpty()) return false;
      const int targetRoot = rootLength(target);
      if (targetRoot > 0) current = target.left(targetRoot);
      pending = target.mid(targetRoot).split('/', Qt::SkipEmptyParts) + pending;
      continue;
    }
    current = next;
  }
  *resolved = current;
  return true;
}

bool ResolveInside(const QString& folder, const QString& relative, QString* resolved) {
  QString rel = relative;
  rel.replace('\\', '/');
  if (rel.isEmpty() || rel.startsWith('/') || (rel.size() >= 2 && rel[1] == ':')) return false;
  // The text alone is not enough: a link inside the folder may lead out of
  // it, so both sides are compared as the system would find them.
  QString root, full;
  if (!ResolvePath(folder, &root) || !ResolvePath(child(root, rel), &full)) return false;
  if (!within(root, full)) return false;
  if (resolved) *resolved = full;
  return true;
}

bool IsInsideFolder(const QString& folder, const QString& path) {
  QString root, full;
  return ResolvePath(folder, &root) && ResolvePath(path, &full) && within(root, full);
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

#include "platform/database/LiveDatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace vm {

namespace {

const char* const kSideSuffixes[] = {"", "-wal", "-shm", "-journal"};

struct Registry {
  QMutex mutex;
  QHash<QString, int> counts;  // absolute, cleaned path of the main file
};

Registry& registry() {
  static Registry r;
  return r;
}

QString absoluteClean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// stat() only: it opens nothing, so asking never costs the locks it guards.
bool sameFile(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void RegisterLiveDatabaseFile(const QString& path) {
  if (path.isEmpty() || path == QLatin1String(":memory:")) return;
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  ++r.counts[absoluteClean(path)];
}

void UnregisterLiveDatabaseFile(const QString& path) {
  if (path.isEmpty()) return;
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  const auto it = r.counts.find(absoluteClean(path));
  if (it == r.counts.end()) return;
  if (--it.value() <= 0) r.counts.erase(it);
}

namespace {

// Whether `path` leads to an open database file or, with side files, to
// one of those too.
bool isLive(const QString& path, bool sideFiles) {
  if (path.isEmpty()) return false;
  const QString asked = absoluteClean(path);
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  for (auto it = r.counts.cbegin(); it != r.counts.cend(); ++it) {
    for (const char* suffix : kSideSuffixes) {
      const QString live = it.key() + QLatin1String(suffix);
      if (asked == live || sameFile(asked, live)) return true;
      if (!sideFiles) break;
    }
  }
  return false;
}

}  // namespace

bool IsLiveDatabaseFile(const QString& path) { return isLive(path, true); }

bool IsOpenDatabaseFile(const QString& path) { return isLive(path, false); }

QString LiveDatabaseFileMessage(const QString& path) {
  return QStringLiteral("“%1”是程序正在使用的数据库文件，不能在这里打开或改写它。").arg(QDir::toNativeSeparators(path));
}

}  // namespace vm

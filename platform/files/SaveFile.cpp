#include "platform/files/SaveFile.h"

#include "platform/database/LiveDatabaseFiles.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vm {

namespace {

// The process's umask without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) return static_cast<mode_t>(mask & 0777);
    }
  }
  return 022;
}

// fsync reports what the file system could not place (quotas, network file
// systems); one that cannot sync says EINVAL or ENOTSUP.
bool SyncFailed(int fd) { return ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS; }

}  // namespace

QString FileErrorText(int errnum) {
  switch (errnum) {
    case ENOSPC:
      return QStringLiteral("磁盘空间不足");
    case EDQUOT:
      return QStringLiteral("磁盘空间不足(超出磁盘配额)");
    case EFBIG:
      return QStringLiteral("文件超出系统允许的大小");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有写入权限");
    case EROFS:
      return QStringLiteral("磁盘是只读的");
    case ENOENT:
      return QStringLiteral("文件夹不存在");
    case ENOTDIR:
      return QStringLiteral("路径中的文件夹不存在");
    case EISDIR:
      return QStringLiteral("同名的文件夹已存在");
    case ENAMETOOLONG:
      return QStringLiteral("文件名太长");
    case EIO:
      return QStringLiteral("磁盘读写错误");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("文件正在使用中");
    default:
      return QStringLiteral("系统错误 %1 (%2)").arg(errnum).arg(QString::fromLocal8Bit(std::strerror(errnum)));
  }
}

WholeFileWriter::WholeFileWriter(const QString& fileName) : m_fileName(fileName), m_target(fileName) {
  // A link is kept: the file it points at is the one replaced.
  const QFileInfo info(fileName);
  if (info.isSymLink()) m_target = info.symLinkTarget();
}

WholeFileWriter::~WholeFileWriter() { cancel(); }

bool WholeFileWriter::fail(int errnum) {
  if (m_error.isEmpty()) m_error = QStringLiteral("%1: %2").arg(m_fileName, FileErrorText(errnum));
  return false;
}

bool WholeFileWriter::open() {
  cancel();
  m_error.clear();
  const QFileInfo target(m_target);
  if (target.isDir()) return fail(EISDIR);
  // Renamed over, the database would live on only in the program's open
  // descriptors (see LiveDatabaseFiles.h).
  if (IsLiveDatabaseFile(m_target)) {
    m_error = LiveDatabaseFileMessage(m_fileName);
    return false;
  }
  // Beside the target, so the rename stays on one file system; hidden.
  QByteArray pattern =
      QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  m_fd = fd;
  m_tempPath = QFile::decodeName(pattern);
  return true;
}

bool WholeFileWriter::write(QByteArrayView bytes) {
  if (!m_error.isEmpty()) return false;
  if (m_fd < 0) return fail(EBADF);
  const char* data = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    data += n;
    left -= n;
  }
  return true;
}

bool WholeFileWriter::commit() {
  if (m_fd < 0 && m_error.isEmpty()) fail(EBADF);
  if (!m_error.isEmpty()) {
    cancel();
    return false;
  }
  const auto abandon = [this](int errnum) {
    fail(errnum);
    cancel();
    return false;
  };
  const QByteArray temp = QFile::encodeName(m_tempPath);
  const QByteArray target = QFile::encodeName(m_target);
  // Synced through the name too: a library given temporaryPath() may have
  // made the file afresh.
  const int named = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
  if (named < 0) return abandon(errno);
  const bool syncFailed = SyncFailed(named) || SyncFailed(m_fd);
  const int syncErrno = errno;
  ::close(named);
  if (syncFailed) return abandon(syncErrno);
  struct stat old {};
  const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::chmod(temp.constData(), mode) != 0) return abandon(errno);
  const int fd = std::exchange(m_fd, -1);
  if (::close(fd) != 0) return abandon(errno);
  if (::rename(temp.constData(), target.constData()) != 0) return abandon(errno);
  m_tempPath.clear();
  // The rename itself reaches the disk with the folder.
  const int folder =
      ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void WholeFileWriter::cancel() {
  if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
  if (!m_tempPath.isEmpty()) ::unlink(QFile::encodeName(std::exchange(m_tempPath, QString())).constData());
}

bool SaveWholeFile(const QString& fileName, const QByteArray& data, QString* error) {
  WholeFileWriter file(fileName);
  if (file.open() && file.write(data) && file.commit()) return true;
  if (error) *error = file.errorString();
  return false;
}

}  // namespace vm

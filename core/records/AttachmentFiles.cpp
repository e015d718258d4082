#include "core/records/AttachmentFiles.h"

#include "core/app/TempFiles.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vm {

namespace {

QString systemReason() { return FileErrorText(errno); }

}  // namespace

QString PrivateAttachmentFolder(const QString& tempFolder) {
  QString base = tempFolder.isEmpty() ? GetTempFolder() : tempFolder;
  if (!base.endsWith('/')) base += '/';
  const QString folder = base + QStringLiteral("vomarkcrm-%1/").arg(::getuid());
  const QByteArray path = QFile::encodeName(folder.chopped(1));
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    throw SystemError(QStringLiteral("无法创建临时文件夹 %1: %2").arg(folder, systemReason()));
  struct stat st {};
  // lstat: a link put in the folder's place is not followed.
  if (::lstat(path.constData(), &st) != 0)
    throw SystemError(QStringLiteral("无法使用临时文件夹 %1: %2").arg(folder, systemReason()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    throw SystemError(QStringLiteral("临时文件夹 %1 不属于当前用户").arg(folder));
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
    throw SystemError(QStringLiteral("无法设置临时文件夹 %1: %2").arg(folder, systemReason()));
  return folder;
}

QString WriteOpenedCopy(const QString& title, const QString& exName, const QByteArray& bytes,
                        const QString& tempFolder) {
  const QString folder = PrivateAttachmentFolder(tempFolder);
  const QString path = MakeTempCopyName(title + exName, folder, QStringLiteral("morb_"));
  // The name comes from the database: it must stay a plain name in the folder.
  if (QFileInfo(path).absolutePath() + '/' != folder)
    throw SystemError(QStringLiteral("附件名称无效: %1").arg(title + exName));
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw SystemError(QStringLiteral("无法创建临时文件 %1: %2").arg(path, systemReason()));
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const QString reason = systemReason();
      ::close(fd);
      ::unlink(name.constData());
      throw SystemError(QStringLiteral("无法写入临时文件 %1: %2").arg(path, reason));
    }
    done += n;
  }
  if (::close(fd) != 0) {
    const QString reason = systemReason();
    ::unlink(name.constData());
    throw SystemError(QStringLiteral("无法写入临时文件 %1: %2").arg(path, reason));
  }
  return path;
}

void WriteWholeFile(const QString& path, const QByteArray& bytes) {
  QString error;
  if (!SaveWholeFile(path, bytes, &error)) throw SystemError(QStringLiteral("无法写入文件 %1").arg(error));
}

QByteArray ReadWholeFile(const QString& path) {
  // Read through plain reads, never mapped: the file is one the user may be
  // changing, and a mapped file cut short under the program kills it.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError(QStringLiteral("无法读取文件 %1: %2").arg(path, systemReason()));
  constexpr qsizetype kChunk = 1 << 20;
  struct stat st {};
  QByteArray bytes;
  // Room for the whole file and the read that finds its end.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (qint64(1) << 40))
    bytes.reserve(static_cast<qsizetype>(st.st_size) + kChunk);
  for (;;) {
    const qsizetype at = bytes.size();
    // Grows by what is read, whatever the size said when the read began.
    if (bytes.capacity() - at < kChunk) bytes.reserve(at + std::max(kChunk, at / 2));
    bytes.resize(at + kChunk);
    const ssize_t n = ::read(fd, bytes.data() + at, static_cast<size_t>(kChunk));
    if (n < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    if (n < 0) {
      const QString reason = systemReason();
      ::close(fd);
      throw SystemError(QStringLiteral("无法读取文件 %1: %2").arg(path, reason));
    }
    bytes.resize(at + n);
    if (n == 0) break;
  }
  ::close(fd);
  return bytes;
}

}  // namespace vm

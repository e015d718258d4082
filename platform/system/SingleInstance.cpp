#include "platform/system/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace vm {

namespace {

// The folder as the system finds it, so a link to it is the same folder.
QString canonicalFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

QString userName() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
  return user;
}

QString digestOf(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

void prepare(QLockFile& lock) {
  // A running program holds its lock for days: only a dead owner makes the
  // lock stale, never its age.
  lock.setStaleLockTime(0);
}

}  // namespace

QString SingleInstanceGuard::lockFilePathFor(const QString& folder, const QString& program) {
  return QDir(canonicalFolder(folder)).filePath(program + QStringLiteral(".lock"));
}

QString SingleInstanceGuard::fallbackLockFilePathFor(const QString& folder, const QString& program) {
  // Keyed by the user too: another account's lock in the shared temp folder
  // could not be taken over when it goes stale.
  return QDir(QDir::tempPath())
      .filePath(QStringLiteral("vomark-") +
                digestOf(userName() + QChar(0) + canonicalFolder(folder) + QChar(0) + program) +
                QStringLiteral(".lock"));
}

QString SingleInstanceGuard::keyFor(const QString& folder, const QString& program) {
  return QStringLiteral("vomark-") + digestOf(userName() + QChar(0) + canonicalFolder(folder) + QChar(0) + program);
}

SingleInstanceGuard::SingleInstanceGuard(const QString& folder, const QString& program)
    : m_folder(canonicalFolder(folder)), m_key(keyFor(folder, program)) {
  bool possible = false;
  if (tryLock(lockFilePathFor(folder, program), &possible) || m_alreadyRunning) return;
  // The folder cannot hold the lock (read-only): the temp folder does, keyed
  // by the folder's path.
  if (!possible && (tryLock(fallbackLockFilePathFor(folder, program), &possible) || m_alreadyRunning)) return;
  if (possible) return;
  // Neither can: the local server has to decide.
  QLocalSocket probe;
  probe.connectToServer(m_key);
  if (probe.waitForConnected(500)) {
    m_alreadyRunning = true;
    return;
  }
  listen();
}

bool SingleInstanceGuard::tryLock(const QString& path, bool* lockPossible) {
  auto lock = std::make_unique<QLockFile>(path);
  prepare(*lock);
  if (lock->tryLock(0)) {
    *lockPossible = true;
    m_lock = std::move(lock);
    listen();
    return true;
  }
  *lockPossible = lock->error() == QLockFile::LockFailedError;
  if (*lockPossible) {
    m_alreadyRunning = true;
    QString host;
    if (!lock->getLockInfo(&m_ownerPid, &host, &m_ownerProgram)) {
      m_ownerPid = 0;
      m_ownerProgram.clear();
    }
  }
  return false;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (m_server) m_server->close();
  if (m_lock && m_lock->isLocked()) m_lock->unlock();
}

void SingleInstanceGuard::listen() {
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold the lock (or nobody answered), so a socket left by a crashed
  // copy is stale.
  QLocalServer::removeServer(m_key);
  m_server->listen(m_key);
}

QString SingleInstanceGuard::refusalText(const QString& refusal) const {
  QString text = refusal + QStringLiteral("\n\n程序目录：") + QDir::toNativeSeparators(m_folder);
  if (m_ownerPid > 0) {
    const QString program = m_ownerProgram.isEmpty() ? QStringLiteral("程序") : m_ownerProgram;
    text += QStringLiteral("\n正在运行的副本：%1（进程号 %2）").arg(program).arg(m_ownerPid);
  }
  return text;
}

bool ProgramRunsInFolder(const QString& folder, const QString& program) {
  for (const QString& path : {SingleInstanceGuard::lockFilePathFor(folder, program),
                              SingleInstanceGuard::fallbackLockFilePathFor(folder, program)}) {
    if (!QFileInfo::exists(path)) continue;
    QLockFile lock(path);
    prepare(lock);
    if (!lock.tryLock(0)) {
      if (lock.error() == QLockFile::LockFailedError) return true;
      continue;
    }
    lock.unlock();
  }
  return false;
}

}  // namespace vm

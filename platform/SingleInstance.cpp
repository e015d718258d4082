#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace vm {

QString SingleInstanceGuard::keyFor(const QString& name) {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
  const QByteArray digest =
      QCryptographicHash::hash((user + QChar(0) + name).toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("vomark-") + QString::fromLatin1(digest.left(32));
}

QString SingleInstanceGuard::lockFilePathFor(const QString& name) {
  return QDir(QDir::tempPath()).filePath(keyFor(name) + QStringLiteral(".lock"));
}

SingleInstanceGuard::SingleInstanceGuard(const QString& name) : m_key(keyFor(name)) {
  m_lock = std::make_unique<QLockFile>(lockFilePathFor(name));
  // A running program holds its lock for days: only a dead owner makes the
  // lock stale, never its age.
  m_lock->setStaleLockTime(0);
  if (m_lock->tryLock(0)) {
    listen();
    return;
  }
  if (m_lock->error() == QLockFile::LockFailedError) {
    m_alreadyRunning = true;
    return;
  }
  // The temp folder cannot hold the lock: the local server has to decide.
  QLocalSocket probe;
  probe.connectToServer(m_key);
  if (probe.waitForConnected(500)) {
    m_alreadyRunning = true;
    return;
  }
  listen();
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

}  // namespace vm

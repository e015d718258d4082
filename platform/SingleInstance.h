#pragma once
// Tells whether another copy of the program already runs for this user.
// A lock file in the temp folder decides; a local server of the same name
// stays open while the guard lives so a later copy could also reach this one.
// Both are named from a hash of the title and the user, so a Chinese title
// makes a safe file name and users on one machine do not block each other.

#include <QString>

#include <memory>

class QLockFile;
class QLocalServer;

namespace vm {

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const QString& name);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  bool alreadyRunning() const { return m_alreadyRunning; }

  static QString keyFor(const QString& name);
  static QString lockFilePathFor(const QString& name);

 private:
  void listen();

  QString m_key;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<QLocalServer> m_server;
  bool m_alreadyRunning = false;
};

}  // namespace vm

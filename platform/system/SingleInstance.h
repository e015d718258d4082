#pragma once
// Tells whether another copy of a program already runs on one program
// folder. Each folder is its own installation with its own database, so
// copies in other folders, whoever started them, run freely.
//
// A lock file in the folder decides (<folder>/<program>.lock, holding the
// owner's process id); where the folder cannot hold it, a lock file in the
// temp folder keyed by the folder's path takes its place. A local server
// keyed the same way stays open while the guard lives, so a later copy
// could also reach this one.

#include <QString>

#include <memory>

class QLockFile;
class QLocalServer;

namespace vm {

class SingleInstanceGuard {
 public:
  // `program` names the lock file: a plain file name such as "vomarkcrm".
  SingleInstanceGuard(const QString& folder, const QString& program);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  bool alreadyRunning() const { return m_alreadyRunning; }
  // The copy that holds the folder, as its lock file tells (0 and empty when
  // it does not say).
  qint64 ownerPid() const { return m_ownerPid; }
  QString ownerProgram() const { return m_ownerProgram; }
  // The folder as the guard took it (links followed).
  QString folder() const { return m_folder; }

  // The lock file in the folder, and the stand-in in the temp folder.
  static QString lockFilePathFor(const QString& folder, const QString& program);
  static QString fallbackLockFilePathFor(const QString& folder, const QString& program);
  // Name of the local server: per user, folder and program.
  static QString keyFor(const QString& folder, const QString& program);

  // What a second start is told: the given refusal, then the folder and the
  // running copy's process.
  QString refusalText(const QString& refusal) const;

 private:
  bool tryLock(const QString& path, bool* lockPossible);
  void listen();

  QString m_folder;
  QString m_key;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<QLocalServer> m_server;
  bool m_alreadyRunning = false;
  qint64 m_ownerPid = 0;
  QString m_ownerProgram;
};

// True when a copy of `program` holds the folder's guard now.
bool ProgramRunsInFolder(const QString& folder, const QString& program);

}  // namespace vm

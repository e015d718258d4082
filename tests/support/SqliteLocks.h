#pragma once
// Looking at an SQLite database's locks and users from outside: the lines
// of /proc/locks on a file, and another program that opens, reads and
// closes the database (and, taking itself for the last user, would
// checkpoint and delete the -wal and -shm files).

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace vmtest {

// Locks this process holds on the file's inode: POSIX locks with its
// process number, and open-file-description locks (listed without one;
// call it while no other program has the file open).
inline int LocksHeldOn(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return -1;
  const QByteArray pid = QByteArray::number(::getpid());
  const QByteArray inode = ':' + QByteArray::number(quint64(st.st_ino));
  int held = 0;
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    // "1: POSIX ADVISORY READ <pid> <maj:min:inode> <start> <end>"
    if (f.size() < 6 || !f[5].endsWith(inode)) continue;
    if (f[4] == pid || f[1] == "OFDLCK") ++held;
  }
  return held;
}

// Another program (Python's sqlite3, the system's engine with its POSIX
// locks) runs `sql` on the database and closes it; its output, or
// "<failed: …>".
inline QString QueryFromOtherProcess(const QString& dbPath, const QString& sql) {
  QProcess p;
  p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                      QStringLiteral("import sqlite3,sys\n"
                                                     "c=sqlite3.connect(sys.argv[1])\n"
                                                     "r=c.execute(sys.argv[2]).fetchone()\n"
                                                     "print('' if r is None or r[0] is None else r[0])\n"
                                                     "c.close()\n"),
                                      dbPath, sql});
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace vmtest

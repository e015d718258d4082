#include "platform/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A fresh name per test, so parallel runs do not see each other.
QString uniqueTitle() { return QStringLiteral("蓝栎客户管理局域网版 ") + QUuid::createUuid().toString(); }

TEST(SingleInstanceGuard, SecondGuardSeesTheFirstUntilItIsGone) {
  const QString title = uniqueTitle();
  {
    vm::SingleInstanceGuard first(title);
    EXPECT_FALSE(first.alreadyRunning());
    EXPECT_TRUE(QFile::exists(vm::SingleInstanceGuard::lockFilePathFor(title)));

    vm::SingleInstanceGuard second(title);
    EXPECT_TRUE(second.alreadyRunning());

    vm::SingleInstanceGuard other(uniqueTitle());
    EXPECT_FALSE(other.alreadyRunning());

    // The first copy can be reached by name.
    QLocalSocket socket;
    socket.connectToServer(vm::SingleInstanceGuard::keyFor(title));
    EXPECT_TRUE(socket.waitForConnected(2000));
  }
  EXPECT_FALSE(QFile::exists(vm::SingleInstanceGuard::lockFilePathFor(title)));
  vm::SingleInstanceGuard again(title);
  EXPECT_FALSE(again.alreadyRunning());
}

TEST(SingleInstanceGuard, KeyIsFileNameSafeAndDependsOnTheTitle) {
  const QString key = vm::SingleInstanceGuard::keyFor(QStringLiteral("蓝栎客户管理局域网版"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9-]+$")).match(key).hasMatch()) << key.toStdString();
  EXPECT_NE(key, vm::SingleInstanceGuard::keyFor(QStringLiteral("蓝栎客户管理单机版")));
  EXPECT_EQ(key, vm::SingleInstanceGuard::keyFor(QStringLiteral("蓝栎客户管理局域网版")));
}

TEST(SingleInstanceGuard, LockOfADeadProcessIsTakenOver) {
  const QString title = uniqueTitle();
  const QString lockPath = vm::SingleInstanceGuard::lockFilePathFor(title);

  // A lock file exactly as a real owner writes it, then given the PID of a
  // process that has ended.
  QByteArray content;
  {
    QLockFile real(lockPath);
    ASSERT_TRUE(real.tryLock(0));
    QFile file(lockPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    content = file.readAll();
  }
  QProcess process;
  process.start(QStringLiteral("/bin/true"));
  ASSERT_TRUE(process.waitForStarted());
  const qint64 deadPid = process.processId();
  ASSERT_TRUE(process.waitForFinished());
  const qsizetype nl = content.indexOf('\n');
  ASSERT_GT(nl, 0);
  content.replace(0, nl, QByteArray::number(deadPid));
  {
    QFile file(lockPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  vm::SingleInstanceGuard guard(title);
  EXPECT_FALSE(guard.alreadyRunning());
  vm::SingleInstanceGuard second(title);
  EXPECT_TRUE(second.alreadyRunning());
}

}  // namespace

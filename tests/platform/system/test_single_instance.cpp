#include "platform/system/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

namespace {

const QString kProgram = QStringLiteral("vomarkcrm");

// A fresh program name per test, so parallel runs do not see each other
// where the folder is shared.
QString uniqueProgram() { return QStringLiteral("vomarkcrm-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Another process of the same account holding the guard of `folder`: this
// test program again, running only the child below.
class GuardHolder {
 public:
  explicit GuardHolder(const QString& folder, const QString& program = kProgram) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VM_GUARD_FOLDER"), folder);
    env.insert(QStringLiteral("VM_GUARD_PROGRAM"), program);
    m_process.setProcessEnvironment(env);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=GuardChild.DISABLED_Holds")});
  }
  ~GuardHolder() {
    m_process.closeWriteChannel();  // the child lets go and ends
    if (!m_process.waitForFinished(10000)) m_process.kill();
  }
  // Waits for the child's word: "held" or "refused" (the test runner's
  // own lines come first).
  QString answer() {
    for (;;) {
      while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(10000)) return QStringLiteral("no answer");
      const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
      if (line == QLatin1String("held") || line == QLatin1String("refused")) return line;
    }
  }
  qint64 pid() const { return m_process.processId(); }

 private:
  QProcess m_process;
};

// The child: holds the guard until its input closes. Run only as another
// process by the tests below (a disabled case, not one of the suite).
TEST(GuardChild, DISABLED_Holds) {
  const QString folder = qEnvironmentVariable("VM_GUARD_FOLDER");
  ASSERT_FALSE(folder.isEmpty()) << "only run as another process by the tests below";
  vm::SingleInstanceGuard guard(folder, qEnvironmentVariable("VM_GUARD_PROGRAM"));
  std::cout << (guard.alreadyRunning() ? "refused" : "held") << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

TEST(SingleInstanceGuard, CopiesInTwoFoldersRunSideBySideAndASecondInOneIsRefused) {
  QTemporaryDir a, b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  GuardHolder first(a.path());
  ASSERT_EQ(first.answer(), QStringLiteral("held"));
  // The lock is beside the folder's files.
  EXPECT_TRUE(QFileInfo::exists(QDir(a.path()).filePath(QStringLiteral("vomarkcrm.lock"))));

  GuardHolder other(b.path());
  EXPECT_EQ(other.answer(), QStringLiteral("held")) << "a copy in another folder is refused";

  GuardHolder again(a.path());
  EXPECT_EQ(again.answer(), QStringLiteral("refused"));

  // This process as a later start in the first folder: refused, told where
  // and by which process.
  vm::SingleInstanceGuard late(a.path(), kProgram);
  ASSERT_TRUE(late.alreadyRunning());
  EXPECT_EQ(late.ownerPid(), first.pid());
  const QString text = late.refusalText(QStringLiteral("程序已经在运行，当前窗口将关闭。"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("程序已经在运行，当前窗口将关闭。"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QFileInfo(a.path()).canonicalFilePath())) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::number(first.pid()))) << text.toStdString();
  EXPECT_TRUE(vm::ProgramRunsInFolder(a.path(), kProgram));
  EXPECT_FALSE(vm::ProgramRunsInFolder(a.path(), QStringLiteral("voDataTool")));
}

TEST(SingleInstanceGuard, ALinkToTheFolderIsTheSameFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString real = dir.filePath(QStringLiteral("prog"));
  const QString link = dir.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QDir().mkpath(real));
  ASSERT_TRUE(QFile::link(real, link));
  vm::SingleInstanceGuard first(real, kProgram);
  ASSERT_FALSE(first.alreadyRunning());
  EXPECT_TRUE(vm::SingleInstanceGuard(link, kProgram).alreadyRunning());
}

TEST(SingleInstanceGuard, SecondGuardSeesTheFirstUntilItIsGone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString lockPath = vm::SingleInstanceGuard::lockFilePathFor(dir.path(), kProgram);
  {
    vm::SingleInstanceGuard first(dir.path(), kProgram);
    EXPECT_FALSE(first.alreadyRunning());
    EXPECT_TRUE(QFile::exists(lockPath));

    vm::SingleInstanceGuard second(dir.path(), kProgram);
    EXPECT_TRUE(second.alreadyRunning());

    vm::SingleInstanceGuard otherProgram(dir.path(), QStringLiteral("voDataTool"));
    EXPECT_FALSE(otherProgram.alreadyRunning());

    // The first copy can be reached by name.
    QLocalSocket socket;
    socket.connectToServer(vm::SingleInstanceGuard::keyFor(dir.path(), kProgram));
    EXPECT_TRUE(socket.waitForConnected(2000));
  }
  EXPECT_FALSE(QFile::exists(lockPath));
  vm::SingleInstanceGuard again(dir.path(), kProgram);
  EXPECT_FALSE(again.alreadyRunning());
}

// A folder that cannot hold the lock file (read-only to the program; here,
// as tests may run as root, a place no file can be made in): the lock goes
// to the temp folder, keyed by the folder's path, and still guards that
// folder alone.
TEST(SingleInstanceGuard, AFolderThatCannotHoldTheLockIsGuardedFromTheTempFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile plain(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString a = dir.filePath(QStringLiteral("file/a"));
  const QString b = dir.filePath(QStringLiteral("file/b"));
  const QString program = uniqueProgram();
  {
    vm::SingleInstanceGuard first(a, program);
    ASSERT_FALSE(first.alreadyRunning());
    EXPECT_TRUE(QFileInfo::exists(vm::SingleInstanceGuard::fallbackLockFilePathFor(a, program)));
    EXPECT_TRUE(vm::SingleInstanceGuard(a, program).alreadyRunning());
    EXPECT_FALSE(vm::SingleInstanceGuard(b, program).alreadyRunning());
    EXPECT_TRUE(vm::ProgramRunsInFolder(a, program));
  }
  EXPECT_FALSE(vm::ProgramRunsInFolder(a, program));
  EXPECT_FALSE(QFileInfo::exists(vm::SingleInstanceGuard::fallbackLockFilePathFor(a, program)));
}

TEST(SingleInstanceGuard, LockOfADeadProcessIsTakenOver) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString lockPath = vm::SingleInstanceGuard::lockFilePathFor(dir.path(), kProgram);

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

  vm::SingleInstanceGuard guard(dir.path(), kProgram);
  EXPECT_FALSE(guard.alreadyRunning());
  vm::SingleInstanceGuard second(dir.path(), kProgram);
  EXPECT_TRUE(second.alreadyRunning());
}

}  // namespace

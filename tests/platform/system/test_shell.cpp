/*
 * Tests vm::ShellOpen and vm::StartProgram through a vm::ShellHook, which records each call's
 * kind, target, arguments and working folder and can set what the call reports. A hook made before
 * the calls sees them, and clear() empties its record between cases. StartProgramTest points the
 * program folder at a fresh temporary folder in SetUp and resets it with an empty path in
 * TearDown, so each test sees only the scripts it added.
 */
#include "platform/system/Shell.h"

#include "platform/files/AppPaths.h"
#include "tests/support/StateWaits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ShellOpen, OnlyWebAndMailAddressesReachTheDesktop) {
  vm::ShellHook hook;
  struct Case {
    const char* text;
    bool opened;
  };
  // Only http, https in any letter case, mailto, and one exact tencent message form with a numeric
  // uin and no extra parameter are expected to open; blank text opens nothing.
  const Case cases[] = {
      {"http://www.example.com/a?b=1", true},
      {"https://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:sales@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/x", false},
      {"smb://server/share", false},
      {"x-scheme-handler:whatever", false},
      {"tencent://message/?uin=10001&Menu=yes", true},
      {"tencent://message/?uin=10001&Menu=yes&x=1", false},
      {"tencent://message/?uin=1a&Menu=yes", false},
      {"tencent://groupwpa/?subcmd=all&param=x", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clearing per case makes the count below this case's calls alone.
    hook.clear();
    EXPECT_EQ(vm::ShellOpen(QString::fromUtf8(c.text)), c.opened);
    // ASSERT stops the case on a wrong count before calls()[0] is read.
    ASSERT_EQ(hook.calls().size(), c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_EQ(hook.calls()[0].kind, vm::ShellCallKind::Open);
    }
  }
}

TEST(ShellOpen, ExistingLocalFilesAreOpenedByAbsolutePath) {
  QTemporaryDir dir;
  // A non-ASCII file name checks that paths survive the trip to an absolute path.
  QFile file(dir.filePath(QStringLiteral("说明.txt")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString absolute = QFileInfo(file.fileName()).absoluteFilePath();

  vm::ShellHook hook;
  EXPECT_TRUE(vm::ShellOpen(file.fileName()));
  QString windowsStyle = file.fileName();
  // The backslash form must resolve to the same absolute path, as the second recorded target
  // shows.
  windowsStyle.replace('/', '\\');
  EXPECT_TRUE(vm::ShellOpen(windowsStyle));
  EXPECT_TRUE(vm::ShellOpen(dir.path()));  // a folder opens too
  EXPECT_FALSE(vm::ShellOpen(dir.filePath("missing.txt")));
  // Three calls: the file, its backslash form and the folder; the missing file records none.
  ASSERT_EQ(hook.calls().size(), 3);
  EXPECT_EQ(hook.calls()[0].target, absolute);
  EXPECT_EQ(hook.calls()[1].target, absolute);

  // With the hook's result set to false, ShellOpen reports failure even for a file that exists.
  hook.setResult(false);  // the desktop refused
  EXPECT_FALSE(vm::ShellOpen(file.fileName()));
}

class StartProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    vm::SetProgramFolderOverride(m_folder.path());
  }
  void TearDown() override { vm::SetProgramFolderOverride(QString()); }

  // A script that notes its folder and arguments in "ran.txt" beside it.
  QString addProgram(const QString& name, bool executable = true) {
    const QString path = m_folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes ran.tmp and then renames it, so ran.txt appears only once complete: the
    // working folder, then one line per argument.
    file.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > ran.tmp && mv ran.tmp ran.txt\n");
    file.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) perms |= QFile::ExeOwner;
    file.setPermissions(perms);
    return QFileInfo(path).absoluteFilePath();
  }

  QTemporaryDir m_folder;
};

TEST_F(StartProgramTest, FindsTheProgramWithoutItsExeAndRecordsTheCall) {
  const QString program = addProgram("Initdb");
  addProgram("notes.sh", false);
  vm::ShellHook hook;
  // "Initdb.exe" finds the script named "Initdb", and the non-ASCII argument must arrive
  // unchanged.
  EXPECT_TRUE(vm::StartProgram("Initdb.exe", {"-silent", QStringLiteral("中文")}));
  EXPECT_FALSE(vm::StartProgram("voDataTool.exe"));
  EXPECT_FALSE(vm::StartProgram("notes.sh"));   // not executable
  EXPECT_FALSE(vm::StartProgram("../Initdb"));  // outside the program folder
  ASSERT_EQ(hook.calls().size(), 1);
  const vm::ShellCall& call = hook.calls()[0];
  EXPECT_EQ(call.kind, vm::ShellCallKind::Start);
  EXPECT_EQ(call.target, program);
  EXPECT_EQ(call.args, QStringList({"-silent", QStringLiteral("中文")}));
  EXPECT_EQ(call.workingDir, QFileInfo(program).absolutePath());
}

TEST_F(StartProgramTest, StartsTheProgramInItsOwnFolder) {
  addProgram("vofind");
  ASSERT_TRUE(vm::StartProgram("vofind.exe", {"a b", "c"}));
  const QString marker = m_folder.filePath("ran.txt");
  // The script runs as its own process, so the test waits for its marker file.
  ASSERT_TRUE(vmtest::WaitForState([&] { return QFile::exists(marker); }));
  QFile file(marker);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  // Canonical paths are compared, so a link inside the temporary path does not fail the match.
  EXPECT_EQ(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(m_folder.path()).canonicalFilePath());
  EXPECT_EQ(lines[1], "a b");
  EXPECT_EQ(lines[2], "c");
}

}  // namespace

/*
 * Tests vm::Registry, which keeps keys and named values in a file inside a given folder, and the
 * autostart helpers, which write one desktop entry per program. Key paths match regardless of case
 * and of leading, trailing or forward slashes, and deleting a key also removes its subkeys. On a
 * full disk, neither the stored file nor an existing entry may change. AutostartTest points the
 * autostart folder at a temporary one in SetUp and clears the override in TearDown.
 */
#include "platform/files/Registry.h"

#include "tests/support/FailingWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Backslash-separated key path used as the parent of the subkeys in the tests below.
const QString kToolBars = QStringLiteral("software\\Morbelux\\vomarkcrm\\ToolBars");

// A file that cannot be opened yields an empty array.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder does not exist at first, so the first write must create it, and a second object on
// the same folder then reads what was stored. An empty value name stands for the key's default
// value.
TEST(Registry, ValuesAreKeptPerKeyAndFoundWithoutRegardToCase) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("config/vomark");  // made on the first write
  vm::Registry reg(folder);
  EXPECT_EQ(reg.readString(kToolBars, "Theme", "def"), "def");
  ASSERT_TRUE(reg.writeString(kToolBars + "\\Theme", "Theme", QStringLiteral("蓝色")));
  ASSERT_TRUE(reg.writeString(kToolBars, "", "default value"));

  vm::Registry again(folder);
  struct Case {
    QString key;
    QString name;
    QString expected;
  };
  const Case cases[] = {
      {kToolBars + "\\Theme", "Theme", QStringLiteral("蓝色")},
      {"\\SOFTWARE\\morbelux\\VOMARKCRM\\toolbars\\theme\\", "THEME", QStringLiteral("蓝色")},
      {"software/Morbelux/vomarkcrm/ToolBars/Theme", "Theme", QStringLiteral("蓝色")},
      {kToolBars, "", "default value"},
      {kToolBars, "Theme", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString() + " / " + c.name.toStdString());
    EXPECT_EQ(again.readString(c.key, c.name, "<none>"), c.expected);
  }
  // Only the empty name is listed, because Theme was written under the subkey, not under kToolBars
  // itself.
  EXPECT_EQ(again.valueNames(kToolBars), QStringList({QString()}));
  // The store's file lies directly inside the folder given to the constructor.
  EXPECT_EQ(QFileInfo(again.fileName()).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

// deleteKey removes the key and every key below it, but not a sibling that only shares the text
// prefix (ToolBarsExtra). Deleting a missing value counts as success, and the root key cannot be
// deleted.
TEST(Registry, DeleteValueAndDeleteKeyWithItsSubkeys) {
  QTemporaryDir dir;
  vm::Registry reg(dir.path());
  ASSERT_TRUE(reg.writeString(kToolBars, "Layout", "a"));
  ASSERT_TRUE(reg.writeString(kToolBars + "\\Theme", "Theme", "b"));
  ASSERT_TRUE(reg.writeString(kToolBars + "\\Fmain", "Dock", "c"));
  ASSERT_TRUE(reg.writeString(kToolBars + "Extra", "Keep", "d"));  // only a common prefix
  ASSERT_TRUE(reg.writeString("software\\Other", "Keep", "e"));

  ASSERT_TRUE(reg.deleteValue(kToolBars + "\\Fmain", "Dock"));
  EXPECT_FALSE(reg.valueExists(kToolBars + "\\Fmain", "Dock"));
  EXPECT_TRUE(reg.deleteValue(kToolBars, "Missing"));

  ASSERT_TRUE(reg.deleteKey(kToolBars.toUpper()));
  EXPECT_FALSE(reg.valueExists(kToolBars, "Layout"));
  EXPECT_FALSE(reg.valueExists(kToolBars + "\\Theme", "Theme"));
  EXPECT_EQ(reg.readString(kToolBars + "Extra", "Keep"), "d");
  EXPECT_EQ(reg.readString("software\\Other", "Keep"), "e");
  EXPECT_FALSE(reg.deleteKey("\\"));  // never the whole store
}

// A plain file stands where a folder is needed, so the folder cannot be made and the write must
// fail with an error.
TEST(Registry, UnwritableFolderIsReported) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  vm::Registry reg(dir.filePath("file/sub"));
  EXPECT_FALSE(reg.writeString(kToolBars, "Theme", "x"));
  EXPECT_FALSE(reg.errorString().isEmpty());
}

// While full is in scope, both a write and a delete fail. Afterwards the file holds the same bytes
// as before and the old value still reads back.
TEST(Registry, FullDiskKeepsTheStoredValues) {
  QTemporaryDir dir;
  vm::Registry reg(dir.path());
  ASSERT_TRUE(reg.writeString(kToolBars, "Layout", "old"));
  ASSERT_TRUE(reg.writeString("software\\Other", "Keep", "e"));
  const QByteArray before = readAll(reg.fileName());
  {
    vmtest::FailingWrites full;
    ASSERT_TRUE(full.active());
    EXPECT_FALSE(reg.writeString(kToolBars, "Layout", "new"));
    EXPECT_FALSE(reg.errorString().isEmpty());
    EXPECT_FALSE(reg.deleteKey(kToolBars));
  }
  EXPECT_EQ(readAll(reg.fileName()), before);
  EXPECT_EQ(reg.readString(kToolBars, "Layout"), "old");
}

// Every entry goes into the temporary folder, and TearDown resets the override so later tests use
// the default folder again.
class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { vm::SetAutostartFolderOverride(m_dir.filePath("autostart")); }
  void TearDown() override { vm::SetAutostartFolderOverride(QString()); }
  QString entryPath(const QString& app) const { return m_dir.filePath("autostart/" + app + ".desktop"); }
  QTemporaryDir m_dir;
};

// Turning autostart off deletes the entry file, and turning off an entry that is already absent
// still succeeds.
TEST_F(AutostartTest, EntryIsWrittenAndRemoved) {
  EXPECT_FALSE(vm::IsAutostart("vomarkcrm"));
  ASSERT_TRUE(vm::SetAutostart("vomarkcrm", "/opt/vomark/vomarkcrm", true));
  EXPECT_TRUE(vm::IsAutostart("vomarkcrm"));
  EXPECT_EQ(readAll(entryPath("vomarkcrm")), QByteArray("[Desktop Entry]\n"
                                                        "Type=Application\n"
                                                        "Name=vomarkcrm\n"
                                                        "Exec=/opt/vomark/vomarkcrm\n"
                                                        "Terminal=false\n"
                                                        "X-GNOME-Autostart-enabled=true\n"));
  ASSERT_TRUE(vm::SetAutostart("vomarkcrm", QString(), false));
  EXPECT_FALSE(vm::IsAutostart("vomarkcrm"));
  EXPECT_FALSE(QFile::exists(entryPath("vomarkcrm")));
  EXPECT_TRUE(vm::SetAutostart("vomarkcrm", QString(), false));  // already off
}

TEST_F(AutostartTest, FullDiskKeepsTheOldEntry) {
  ASSERT_TRUE(vm::SetAutostart("vomarkcrm", "/opt/old/vomarkcrm", true));
  const QByteArray before = readAll(entryPath("vomarkcrm"));
  {
    vmtest::FailingWrites full;
    ASSERT_TRUE(full.active());
    EXPECT_FALSE(vm::SetAutostart("vomarkcrm", "/opt/new/vomarkcrm", true));
  }
  EXPECT_EQ(readAll(entryPath("vomarkcrm")), before);
  EXPECT_EQ(QDir(m_dir.filePath("autostart")).entryList(QDir::Files | QDir::Hidden),
            QStringList({"vomarkcrm.desktop"}));
}

// A path with a space or $ is quoted, and $ gets a doubled backslash. A % is doubled without
// quotes.
TEST_F(AutostartTest, ProgramPathsAreQuotedForTheExecLine) {
  struct Case {
    QString exe;
    QByteArray execLine;
  };
  const Case cases[] = {
      {"/opt/my apps/vomarkcrm", "Exec=\"/opt/my apps/vomarkcrm\"\n"},
      {"/opt/a$b/vomarkcrm", "Exec=\"/opt/a\\\\$b/vomarkcrm\"\n"},
      {"/opt/100%/vomarkcrm", "Exec=/opt/100%%/vomarkcrm\n"},
      {QStringLiteral("/opt/蓝栎/vomarkcrm"), "Exec=/opt/\xE8\x93\x9D\xE6\xA0\x8E/vomarkcrm\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe.toStdString());
    ASSERT_TRUE(vm::SetAutostart("vomarkcrm", c.exe, true));
    EXPECT_TRUE(readAll(entryPath("vomarkcrm")).contains(c.execLine)) << readAll(entryPath("vomarkcrm")).constData();
  }
}

// Empty names, .., path separators and line breaks are refused by both calls. No .desktop file may
// appear anywhere in the temporary folder, including one that would escape the autostart folder.
TEST_F(AutostartTest, NamesThatAreNoPlainFileNamesAreRefused) {
  for (const QString& name :
       {QString(), QStringLiteral(".."), QStringLiteral("../evil"), QStringLiteral("a\\b"), QStringLiteral("a\nb")}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(vm::SetAutostart(name, "/opt/x", true));
    EXPECT_FALSE(vm::IsAutostart(name));
  }
  EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.desktop"}, QDir::Files).isEmpty());
  EXPECT_FALSE(QFile::exists(m_dir.filePath("evil.desktop")));
}

}  // namespace

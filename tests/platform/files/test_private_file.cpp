// Files holding passwords or customer data are made owner-only when they are
// created, whatever the process's umask lets through; a file that is there
// keeps its mode.
#include "platform/files/PrivateFile.h"

#include "platform/database/Database.h"
#include "platform/files/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

int ModeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

void WriteWithMode(const QString& path, const QByteArray& bytes, int mode) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

// The usual umask of a desktop session lets others read new files.
class PrivateFileTest : public ::testing::Test {
 protected:
  void SetUp() override { m_oldMask = ::umask(022); }
  void TearDown() override { ::umask(m_oldMask); }
  QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir m_dir;
  mode_t m_oldMask = 0;
};

TEST_F(PrivateFileTest, ANewFileIsOwnerOnlyAndAnOldOneKeepsItsMode) {
  QString error;
  ASSERT_TRUE(vm::SavePrivateWholeFile(path("new.xml"), "new", &error)) << error.toStdString();
  EXPECT_EQ(ModeOf(path("new.xml")), 0600);

  WriteWithMode(path("shared.xml"), "old", 0640);
  ASSERT_TRUE(vm::SavePrivateWholeFile(path("shared.xml"), "replaced", &error));
  EXPECT_EQ(ModeOf(path("shared.xml")), 0640);
  QFile replaced(path("shared.xml"));
  ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
  EXPECT_EQ(replaced.readAll(), QByteArray("replaced"));
}

TEST_F(PrivateFileTest, AFailedSaveLeavesNoEmptyFileBehind) {
  QString error;
  EXPECT_FALSE(vm::SavePrivateWholeFile(path("missing-folder/x.ini"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(path("missing-folder/x.ini")));
}

// dbset.ini and Config.ini carry a scrambled password; other INI files
// (card layouts, side files) are made as before.
TEST_F(PrivateFileTest, SettingsFilesWithPasswordsAreOwnerOnly) {
  const struct {
    const char* name;
    int mode;
  } cases[] = {{"dbset.ini", 0600}, {"Config.ini", 0600}, {"CONFIG.INI", 0600}, {"card.ini", 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm::IniFile ini(path(c.name));
    ASSERT_TRUE(ini.writeString(QStringLiteral("Login"), QStringLiteral("Password"), QStringLiteral("x")));
    EXPECT_EQ(ModeOf(path(c.name)), c.mode);
  }
}

TEST_F(PrivateFileTest, AnExistingSettingsFileKeepsItsMode) {
  ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("old")));
  WriteWithMode(path("old/dbset.ini"), "[Login]\r\nEngine=SQLite\r\n", 0644);
  vm::IniFile ini(path("old/dbset.ini"));
  ASSERT_TRUE(ini.writeString(QStringLiteral("Login"), QStringLiteral("DBName"), QStringLiteral("a.db")));
  EXPECT_EQ(ModeOf(path("old/dbset.ini")), 0644);
}

// SQLite makes its -wal and -shm files with the database file's mode.
TEST_F(PrivateFileTest, ANewSqliteDatabaseAndItsJournalsAreOwnerOnly) {
  vm::ConnectionSettings settings;
  settings.engine = vm::DbEngine::SQLite;
  settings.database = path("Vomark.db");
  QString error;
  {
    auto db = vm::Database::open(settings, &error);
    ASSERT_TRUE(db) << error.toStdString();
    db->execute(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    db->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(ModeOf(path("Vomark.db")), 0600);
    EXPECT_EQ(ModeOf(path("Vomark.db-wal")), 0600);
    EXPECT_EQ(ModeOf(path("Vomark.db-shm")), 0600);
  }
  // One that is there keeps its mode.
  ASSERT_EQ(::chmod(QFile::encodeName(path("Vomark.db")).constData(), 0640), 0);
  auto again = vm::Database::open(settings, &error);
  ASSERT_TRUE(again) << error.toStdString();
  EXPECT_EQ(ModeOf(path("Vomark.db")), 0640);
}

}  // namespace

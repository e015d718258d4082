// dbset.ini is written whole or not at all: a full disk or a value GBK
// cannot hold leaves the file the program connects with as it was.
#include "core/database/DatabaseSettings.h"
#include "tests/support/FailingWrites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Returns the file's bytes, or an empty array when it cannot be opened.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DbSettingsWriteTest : public ::testing::Test {
 protected:
  // Each test starts from a settings file that was written successfully; m_before keeps its exact
  // bytes for comparison.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_old.engine = QStringLiteral("PostgreSQL");
    m_old.serverName = QStringLiteral("db.lan");
    m_old.dbName = QStringLiteral("crm");
    ASSERT_TRUE(WriteDbSettings(path(), m_old));
    m_before = readBytes(path());
  }
  QString path() const { return DbSettingsPath(m_dir.path()); }
  QTemporaryDir m_dir;
  DbSettingsFile m_old;
  QByteArray m_before;
};

TEST_F(DbSettingsWriteTest, FullDiskKeepsTheOldFile) {
  DbSettingsFile next = m_old;
  next.serverName = QStringLiteral("other.lan");
  // With no room the first write fails, with 20 bytes it fails part-way; either way the old file
  // stays byte for byte and no other file is left in the folder.
  for (const rlim_t room : {rlim_t(0), rlim_t(20)}) {
    SCOPED_TRACE(room);
    QString error;
    bool ok = true;
    {
      // The write limit holds only inside this scope, so the checks below read the file normally.
      vmtest::FailingWrites full(room);
      ASSERT_TRUE(full.active());
      ok = WriteDbSettings(path(), next, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path()), m_before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"dbset.ini"}));
  }
}

TEST_F(DbSettingsWriteTest, ValueGbkCannotHoldChangesNothing) {
  // Member pointers let one loop try each text field that must fit GBK.
  const struct {
    const char* what;
    QString DbSettingsFile::*field;
  } cases[] = {
      {"server", &DbSettingsFile::serverName},
      {"database", &DbSettingsFile::dbName},
      {"user", &DbSettingsFile::userId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DbSettingsFile next = m_old;
    // The engine is changed as well, so a partly written file would show up in the byte
    // comparison.
    next.engine = QStringLiteral("SQLite");  // written before it: must not be stored either
    next.*c.field = QStringLiteral("Straße1");
    QString error;
    EXPECT_FALSE(WriteDbSettings(path(), next, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path()), m_before);
  }
}

}  // namespace

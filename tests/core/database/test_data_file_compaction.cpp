// Compaction of dat/vodata.dat as the repair window runs it: a missing file,
// a wrong password, a compaction that shrinks the file and one that fails
// because another program holds the file; the shared connection is not
// involved at all.
#include "core/database/DataFileCompaction.h"
#include "core/database/DatabaseRepair.h"
#include "platform/files/AppPaths.h"
#include "tests/querytool/SideFileFixture.h"
#include "tests/support/FailingSystemCalls.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace vm;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Collects each line the repair run logs and each compaction failure it reports. It ignores
// progress and never asks the run to stop.
class LogObserver : public RepairObserver {
 public:
  void log(const QString& line) override { lines << line; }
  void progressStarted(int) override {}
  void progressed(int) override {}
  bool stopRequested() override { return false; }
  void compactionFailed(const QString& error) override { failures << error; }
  QStringList lines;
  QStringList failures;
};

class DataFileCompactionTest : public ::testing::Test {
 protected:
  // Each test gets an empty dat folder and a separate SQLite database as the shared connection.
  // That database's kept table lets runCompaction check that the connection still writes
  // afterwards.
  void SetUp() override {
    QDir(m_dir.path()).mkpath(QStringLiteral("dat"));
    m_shared = std::make_unique<vmtest::TempDatabase>(DbEngine::SQLite);
    ASSERT_TRUE(m_shared->ok()) << m_shared->error().toStdString();
    m_shared->db().execute(QStringLiteral("CREATE TABLE kept (a INTEGER)"));
  }

  // Folder paths here end in a slash, the form in which DataFilePath, DataFilePassword and
  // RepairSteps are given them.
  QString folder() const { return m_dir.path() + u'/'; }
  QString path() const { return DataFilePath(folder()); }

  // A locked data file with `rows` rows of which all but `kept` are deleted
  // again, so the file has free pages for a compaction to give back.
  void writeDataFile(const QString& password, int rows, int kept) {
    // sidefile_lock holds the salt and the hex SHA-256 of salt and password joined; a file written
    // with another password fails to compact in the last test.
    const QString salt = QStringLiteral("fedcba9876543210");
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
    // Parameters pair by position with the statements. The recursive query inserts rows 1 to rows
    // with 500-digit bodies, then ids above kept are deleted; for example, 2000 and 10 leave 10
    // rows and many free pages.
    vm::test::WriteSqlite(path(),
                          {QStringLiteral("CREATE TABLE sidefile_lock (salt TEXT, hash TEXT)"),
                           QStringLiteral("INSERT INTO sidefile_lock VALUES (?, ?)"),
                           QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"),
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                          "INSERT INTO notes SELECT i, printf('%0500d', i) FROM n"),
                           QStringLiteral("DELETE FROM notes WHERE id > ?")},
                          {{}, {salt, hash}, {}, {rows}, {kept}});
  }

  QByteArray bytes() const {
    QFile f(path());
    // A file that cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  LogObserver runCompaction() {
    LogObserver observer;
    RepairSteps steps(m_shared->db(), observer, folder());
    // Only the first of the eight options is set, and the run must report Finished even when the
    // compaction itself fails.
    RepairOptions only{true, false, false, false, false, false, false, false};
    EXPECT_EQ(steps.run(only), RepairSteps::Outcome::Finished);
    // The shared connection still works and lives elsewhere.
    EXPECT_NO_THROW(m_shared->db().execute(QStringLiteral("INSERT INTO kept VALUES (1)")));
    return observer;
  }

  QTemporaryDir m_dir;
  std::unique_ptr<vmtest::TempDatabase> m_shared;
};

TEST_F(DataFileCompactionTest, TheFileAndItsPasswordComeFromTheProgramFolder) {
  EXPECT_EQ(path(), folder() + QStringLiteral("dat/vodata.dat"));
  // Without a Config.ini the built-in password is returned. Once [SideFiles] has a DataPassword,
  // that value wins, and the Password key beside it is not used.
  EXPECT_EQ(DataFilePassword(folder()), QStringLiteral("qazmer=pulvex"));
  QFile config(folder() + QStringLiteral("Config.ini"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("[SideFiles]\r\nPassword=other\r\nDataPassword=s3cret\r\n");
  config.close();
  EXPECT_EQ(DataFilePassword(folder()), QStringLiteral("s3cret"));
}

TEST_F(DataFileCompactionTest, AMissingFileIsSaidSo) {
  // With no data file, the run logs the start line and that the file does not exist, reports no
  // failure and creates no file.
  const LogObserver observer = runCompaction();
  EXPECT_EQ(observer.lines, QStringList({S("正在压缩数据库..."), S("数据库文件不存在!")}));
  EXPECT_TRUE(observer.failures.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(DataFileCompactionTest, ACompactionGivesBackTheFreePagesAndKeepsTheRows) {
  writeDataFile(QStringLiteral("qazmer=pulvex"), 2000, 10);
  const qint64 before = QFileInfo(path()).size();
  const LogObserver observer = runCompaction();
  const qint64 after = QFileInfo(path()).size();
  // The file must shrink to under a quarter of its size: 2000 rows cut to 10 leave mostly free
  // pages.
  EXPECT_LT(after * 4, before);
  EXPECT_EQ(observer.lines,
            QStringList({S("正在压缩数据库..."), S("数据库压缩成功!"),
                         S("压缩前后的文件大小分别为 %1 Kb,%2 Kb").arg(before / 1024).arg(after / 1024)}));
  SideFile file(path());
  file.open(QStringLiteral("qazmer=pulvex"));
  EXPECT_EQ(file.select(QStringLiteral("SELECT count(*) FROM notes")).rows.value(0).value(0).toInt(), 10);
}

TEST_F(DataFileCompactionTest, TheConfiguredPasswordOpensTheFile) {
  writeDataFile(QStringLiteral("s3cret"), 50, 50);
  QFile config(folder() + QStringLiteral("Config.ini"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("[SideFiles]\r\nDataPassword=s3cret\r\n");
  config.close();
  // CompactDataFile is called directly here, without RepairSteps, and reports both sizes on
  // success.
  const CompactionResult result = CompactDataFile(path(), DataFilePassword(folder()));
  EXPECT_EQ(result.status, CompactionResult::Status::Compacted);
  EXPECT_GT(result.sizeBefore, 0);
  EXPECT_GT(result.sizeAfter, 0);
}

// The disk cannot make the compacted file safe (its sync fails): the
// compaction fails, says so, and the file holds what it held.
TEST_F(DataFileCompactionTest, AFailingSyncLeavesTheFileAsItWas) {
  writeDataFile(QStringLiteral("qazmer=pulvex"), 2000, 10);
  const QByteArray before = bytes();
  CompactionResult result;
  {
    // While badSectors is in scope, sync calls on this path fail with EIO. The block closes before
    // the file is read back, and failures() shows the compaction did try to sync.
    vmtest::FailingSystemCall badSectors(vmtest::SystemCall::Sync, EIO, path());
    result = CompactDataFile(path(), DataFilePassword(folder()));
    EXPECT_GT(badSectors.failures(), 0);
  }
  EXPECT_EQ(result.status, CompactionResult::Status::Failed);
  EXPECT_FALSE(result.error.trimmed().isEmpty());
  // The bytes must match exactly, and the kept rows must still read back with the same password.
  EXPECT_EQ(bytes(), before);
  SideFile file(path());
  file.open(QStringLiteral("qazmer=pulvex"));
  EXPECT_EQ(file.select(QStringLiteral("SELECT count(*) FROM notes")).rows.value(0).value(0).toInt(), 10);
}

// A wrong password and a file held by another program: the failure is
// logged and handed to the window, no success and no sizes, the file as it
// was.
TEST_F(DataFileCompactionTest, AFailedCompactionIsReportedAndLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    const char* filePassword;
    bool holdLock;
    const char* reasonContains;
  };
  const Case cases[] = {
      {"wrong password", "another", false, "不是有效的密码。"},
      {"file held", "qazmer=pulvex", true, "locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's file so each case writes a fresh one.
    QFile::remove(path());
    writeDataFile(QString::fromUtf8(c.filePassword), 500, 5);
    const QByteArray original = bytes();
    const QString holder = QStringLiteral("holder");
    {
      // A second connection under its own name opens the same file; with holdLock, BEGIN IMMEDIATE
      // holds its write lock for the whole run.
      QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
      other.setDatabaseName(path());
      ASSERT_TRUE(other.open());
      QSqlQuery lock(other);
      if (c.holdLock) {
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
      }
      const LogObserver observer = runCompaction();
      ASSERT_EQ(observer.lines.size(), 3) << observer.lines.join(u'\n').toStdString();
      // The log has exactly three lines: the start, a repair-error line, and the reason, which is
      // also the one string passed to compactionFailed.
      EXPECT_EQ(observer.lines.mid(0, 2), QStringList({S("正在压缩数据库..."), S("修复错误。")}));
      EXPECT_TRUE(observer.lines[2].contains(QString::fromUtf8(c.reasonContains))) << observer.lines[2].toStdString();
      EXPECT_EQ(observer.failures, QStringList{observer.lines[2]});
      if (c.holdLock) lock.exec(QStringLiteral("ROLLBACK"));
      // The query is finished and the connection closed inside the block. That way no handle is
      // left when removeDatabase drops the holder name and the file is compared afterwards.
      lock.finish();
      other.close();
    }
    QSqlDatabase::removeDatabase(holder);
    EXPECT_EQ(bytes(), original);
  }
}

}  // namespace

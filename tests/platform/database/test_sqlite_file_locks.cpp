// SQLite's locks against everything else in the process that opens its
// files. Any code may open and close a descriptor of the database, its -wal
// or its -shm (a file dialog, a completer, a MIME sniffer, a library); with
// the engine's plain POSIX locks that close dropped every lock of the
// process, and the next program to open and close the database took itself
// for the last user, checkpointed and deleted the -wal and -shm files still
// in use here: what the program committed afterwards went to a deleted file.
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/SqliteFileLocks.h"
#include "tests/support/SqliteLocks.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

using namespace vm;
using vmtest::LocksHeldOn;
using vmtest::QueryFromOtherProcess;

namespace {

struct Opener {
  const char* name;
  std::function<void(const QString&)> openAndClose;
};

const Opener kOpeners[] = {
    {"open and close",
     [](const QString& path) {
       const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
       ASSERT_GE(fd, 0);
       char byte;
       (void)::read(fd, &byte, 1);
       ::close(fd);
     }},
    {"QFile",
     [](const QString& path) {
       QFile file(path);
       ASSERT_TRUE(file.open(QIODevice::ReadOnly));
       file.read(16);
     }},
    {"QMimeDatabase sniffing the content",
     [](const QString& path) { QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent); }},
};

enum class Holding { IdleConnection, ReadTransaction };

class SqliteLocksInTheProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_settings.engine = DbEngine::SQLite;
    m_settings.database = dbPath();
    QString error;
    m_writer = Database::open(m_settings, &error);
    ASSERT_TRUE(m_writer) << error.toStdString();
    m_writer->execute(QStringLiteral("CREATE TABLE T (Name varchar(20))"));
    m_writer->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('first')"));
    ASSERT_TRUE(SqliteFileLocksInstalled());
  }
  QString dbPath() const { return m_dir.filePath(QStringLiteral("Vomark.db")); }
  QString count() { return QueryFromOtherProcess(dbPath(), QStringLiteral("SELECT count(*) FROM T")); }
  // A read transaction, held until ROLLBACK (beginTransaction would take
  // the write lock).
  static void beginReading(Database& db) {
    db.execute(QStringLiteral("BEGIN"));
    db.execute(QStringLiteral("SELECT count(*) FROM T"));
  }

  QTemporaryDir m_dir;
  ConnectionSettings m_settings;
  std::unique_ptr<Database> m_writer;
};

TEST_F(SqliteLocksInTheProcess, SurviveAnyOpenAndCloseOfTheFilesElsewhereInTheProcess) {
  const QString files[] = {dbPath(), dbPath() + QStringLiteral("-wal"), dbPath() + QStringLiteral("-shm")};
  int rows = 1;
  for (const Holding holding : {Holding::IdleConnection, Holding::ReadTransaction}) {
    // A reader of its own that holds a read transaction open meanwhile.
    std::unique_ptr<Database> reader;
    if (holding == Holding::ReadTransaction) {
      reader = Database::open(m_settings);
      ASSERT_TRUE(reader);
      beginReading(*reader);
    }
    const int dbLocks = LocksHeldOn(dbPath());
    const int shmLocks = LocksHeldOn(dbPath() + QStringLiteral("-shm"));
    ASSERT_GT(dbLocks, 0) << "a WAL connection holds the database file";
    ASSERT_GT(shmLocks, 0) << "and its -shm";
    for (const Opener& opener : kOpeners) {
      for (const QString& file : files) {
        SCOPED_TRACE(std::string(holding == Holding::IdleConnection ? "idle connection, " : "read transaction, ") +
                     opener.name + ", " + QFileInfo(file).fileName().toStdString());
        opener.openAndClose(file);
        EXPECT_EQ(LocksHeldOn(dbPath()), dbLocks);
        EXPECT_EQ(LocksHeldOn(dbPath() + QStringLiteral("-shm")), shmLocks);

        // Another program opens and closes the database: it must see this
        // one still there and leave the -wal alone.
        EXPECT_EQ(count(), QString::number(rows));
        EXPECT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-wal")));
        EXPECT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-shm")));

        // What the program writes afterwards reaches the other one at once.
        m_writer->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('after')"));
        ++rows;
        EXPECT_EQ(count(), QString::number(rows));
      }
    }
    if (reader) reader->execute(QStringLiteral("ROLLBACK"));
  }
}

TEST_F(SqliteLocksInTheProcess, OtherProgramsStillMeetTheProgramsWriteLock) {
  m_writer->beginTransaction();
  m_writer->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('uncommitted')"));
  QProcess p;
  p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                      QStringLiteral("import sqlite3,sys\n"
                                                     "c=sqlite3.connect(sys.argv[1],timeout=0)\n"
                                                     "try:\n"
                                                     "  c.execute(\"INSERT INTO T (Name) VALUES ('other')\")\n"
                                                     "  c.commit(); print('written')\n"
                                                     "except sqlite3.OperationalError as e: print(e)\n"),
                                      dbPath()});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("database is locked"));
  m_writer->commit();
  EXPECT_EQ(count(), QStringLiteral("2"));
}

TEST_F(SqliteLocksInTheProcess, ConnectionsOfTheProcessShareTheFileWithoutConflict) {
  // Many connections of the process to one file, opened and closed in an
  // order that hands the engine's one lock state from one to the next.
  std::vector<std::unique_ptr<Database>> connections;
  for (int i = 0; i < 4; ++i) {
    connections.push_back(Database::open(m_settings));
    ASSERT_TRUE(connections.back());
    beginReading(*connections.back());
  }
  connections.front()->execute(QStringLiteral("ROLLBACK"));
  connections.erase(connections.begin());  // the first one's descriptors go
  for (auto& c : connections) c->execute(QStringLiteral("ROLLBACK"));
  // A write by one and a read by every other, each in turn.
  for (size_t i = 0; i < connections.size(); ++i) {
    connections[i]->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('turn')"));
    for (auto& other : connections) {
      Query q(*other);
      q.open(QStringLiteral("SELECT count(*) FROM T"));
      ASSERT_TRUE(q.next());
      EXPECT_EQ(q.value(0).toInt(), int(i) + 2);
    }
  }
  connections.clear();
  m_writer.reset();
  // The last connection gone, the locks are too, and the next program is the
  // last user: it folds the -wal into the database.
  EXPECT_EQ(LocksHeldOn(dbPath()), 0);
  EXPECT_EQ(count(), QStringLiteral("4"));
  EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral("-wal")));
}

}  // namespace

// SQLite copies a long write-ahead log back into the database at the end of
// whichever commit finds it long. After a bulk write beside the window, that
// was the window's next small write: seconds of copying on its thread at a
// million customers. The copy is handed to a checkpoint beside: a commit on
// any connection leaves the database file as it was while that checkpoint is
// held, and the checkpoint, let go, copies the log.
#include "platform/database/Database.h"
#include "platform/database/SqliteCheckpoints.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

namespace {

class SqliteCheckpointsBeside : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_settings.engine = DbEngine::SQLite;
  }
  void TearDown() override { HoldCheckpointsBeside(false); }

  std::unique_ptr<Database> open() {
    QString error;
    std::unique_ptr<Database> db = Database::open(m_settings, &error);
    EXPECT_TRUE(db) << error.toStdString();
    return db;
  }
  qint64 fileSize() const { return QFileInfo(m_settings.database).size(); }

  QTemporaryDir m_dir;
  ConnectionSettings m_settings;
};

TEST_F(SqliteCheckpointsBeside, NoCommitCopiesTheLogOnItsOwnThread) {
  enum class Committer { BulkWriter, Window };
  const struct {
    const char* label;
    Committer next;
  } cases[] = {
      {"the bulk writer's next commit", Committer::BulkWriter},
      {"another connection's small write", Committer::Window},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    m_settings.database = m_dir.filePath(QStringLiteral("Vomark%1.db").arg(++n));
    std::unique_ptr<Database> bulk = open(), window = open(), reader = open();
    ASSERT_TRUE(bulk && window && reader);
    bulk->execute(QStringLiteral("CREATE TABLE Small (N integer)"));
    bulk->execute(QStringLiteral("CREATE TABLE Big (B blob)"));
    HoldCheckpointsBeside(true);
    const qint64 before = fileSize();

    // A reader still on the older rows: nothing of the bulk write may be
    // copied at its commit, as the grid's reads keep it in a delete.
    reader->execute(QStringLiteral("BEGIN"));
    reader->execute(QStringLiteral("SELECT count(*) FROM Small"));
    bulk->beginTransaction();
    bulk->execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO Big (B) SELECT randomblob(2000) FROM n"));
    bulk->commit();
    reader->execute(QStringLiteral("ROLLBACK"));

    Database& next = c.next == Committer::BulkWriter ? *bulk : *window;
    next.execute(QStringLiteral("INSERT INTO Small (N) VALUES (1)"));
    EXPECT_EQ(fileSize(), before) << "the log was copied at the end of the small commit";

    HoldCheckpointsBeside(false);
    WaitForCheckpointsBeside();
    EXPECT_GT(fileSize(), before + 4 * 1000 * 1000) << "the checkpoint beside copied nothing";
  }
}

}  // namespace

// Nothing but the engine touches the database files the program has open:
// an update list, an import of a typed path and a whole-file save naming
// them are refused and leave them as they are (a descriptor of ours closed on
// them would drop SQLite's locks; a rename would leave the program writing
// into a file nobody else reads).
#include "core/import/ImportTable.h"
#include "core/update/UpdateFiles.h"
#include "platform/database/Database.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

namespace {

class LiveDatabaseFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    ConnectionSettings s;
    s.engine = DbEngine::SQLite;
    s.database = path(QStringLiteral("Vomark.db"));
    m_db = Database::open(s);
    ASSERT_TRUE(m_db);
    m_db->execute(QStringLiteral("CREATE TABLE T (Name varchar(20))"));
    m_db->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('kept')"));
    QFile update(path(QStringLiteral("Vomark.new")));
    ASSERT_TRUE(update.open(QIODevice::WriteOnly));
    update.write("not a database");
  }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  QString folder() const { return m_dir.path() + '/'; }

  QTemporaryDir m_dir;
  std::unique_ptr<Database> m_db;
};

TEST_F(LiveDatabaseFilesTest, EveryWayToReachTheFilesRefusesThem) {
  const struct {
    const char* what;
    std::function<bool()> run;  // true: the step went ahead
  } cases[] = {
      {"update list replacing the database",
       [&] { return ApplyUpdateEntry({"Vomark.new", "", "Vomark.db", "", false, ""}, folder(), path("bak/")); }},
      {"update list deleting the -wal file",
       [&] { return ApplyUpdateEntry({"x", "Del", "Vomark.db-wal", "", false, ""}, folder(), path("bak/")); }},
      {"update list renaming a file onto the database",
       [&] { return ApplyUpdateEntry({"Vomark.new", "", "", "", true, "Vomark.db"}, folder(), path("bak/")); }},
      {"import of the database typed as a workbook",
       [&] {
         ImportTable table;
         QString error;
         const bool ok = ReadImportFile(path("Vomark.db"), ImportFileKind::Spreadsheet, &table, &error);
         EXPECT_TRUE(error.contains(QStringLiteral("正在使用的数据库文件"))) << error.toStdString();
         return ok;
       }},
      {"import of the -shm file as comma text",
       [&] {
         ImportTable table;
         return ReadImportFile(path("Vomark.db-shm"), ImportFileKind::CommaText, &table, nullptr);
       }},
      {"whole-file save over the database",
       [&] {
         QString error;
         const bool ok = SaveWholeFile(path("Vomark.db"), "overwritten", &error);
         EXPECT_FALSE(error.isEmpty());
         return ok;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(QFileInfo::exists(path("Vomark.db-wal")));
    EXPECT_TRUE(QFileInfo::exists(path("Vomark.new")));
    // The program's connection still reads and writes its own file.
    m_db->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('more')"));
    QSqlQuery q(m_db->handle());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Name FROM T ORDER BY rowid")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("kept"));
  }
  // Once the program has closed the database it is an ordinary file again.
  m_db.reset();
  EXPECT_TRUE(ApplyUpdateEntry({"Vomark.new", "", "Vomark.db", "", false, ""}, folder(), path("bak/")));
  EXPECT_TRUE(QFileInfo::exists(path("bak/Vomark.db")));
}

}  // namespace

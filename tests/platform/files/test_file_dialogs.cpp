// The file dialogs and the program's open SQLite files. SQLite's locks are
// POSIX record locks: when the process closes *any* descriptor of the
// database file, every one of them is gone, and the next program to open and
// close the database checkpoints and deletes the -wal and -shm files the
// program still writes into. Qt's own dialog opened every listed file to
// pick its icon; these tests show a real dialog on the database's folder and
// then look at the locks from outside.
#include "platform/database/Database.h"
#include "platform/database/LiveDatabaseFiles.h"
#include "platform/files/AppPaths.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/SqliteLocks.h"
#include "tests/support/StateWaits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vm;

namespace {

QString readFromOtherProcess(const QString& dbPath) {
  return vmtest::QueryFromOtherProcess(dbPath, QStringLiteral("SELECT group_concat(Name) FROM T"));
}

class FileDialogOnDatabaseFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    // As the program runs: its folder, which holds the database, is the
    // working folder.
    QDir::setCurrent(m_dir.path());
    ConnectionSettings s;
    s.engine = DbEngine::SQLite;
    s.database = dbPath();
    QString error;
    m_db = Database::open(s, &error);
    ASSERT_TRUE(m_db) << error.toStdString();
    m_db->execute(QStringLiteral("CREATE TABLE T (Name varchar(20))"));
    m_db->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('first')"));
    // Files of kinds a name does not settle, beside the database.
    for (const char* name : {"notes", "Config.ini", "readme.txt"}) {
      QFile f(m_dir.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("text\n");
    }
    ASSERT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-wal")));
    ASSERT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-shm")));
  }
  void TearDown() override {
    m_db.reset();
    QDir::setCurrent(m_oldCwd);
    SetLastFileDialogFolder(QString());
  }
  QString dbPath() const { return m_dir.filePath(QStringLiteral("Vomark.db")); }

  // Shows the provider's dialog on the database folder until every entry has
  // been listed with its icon and kind and the dialog painted, then cancels.
  void showAndCancel(bool save) {
    SetLastFileDialogFolder(m_dir.path());
    bool listed = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* model = dialog->findChild<QFileSystemModel*>();
      const QModelIndex folder = model ? model->index(m_dir.path()) : QModelIndex();
      if (folder.isValid() && model->rowCount(folder) >= 6) {
        for (int row = 0; row < model->rowCount(folder); ++row)
          for (int column = 0; column < model->columnCount(folder); ++column) {
            const QModelIndex i = model->index(row, column, folder);
            model->data(i, Qt::DecorationRole);
            model->data(i, Qt::DisplayRole);
          }
        dialog->grab();
        if (!listed) {
          listed = true;
          waited.restart();  // the worker thread fetches icons and kinds after the listing
          return;
        }
      }
      // Listed: the icons' worker has half a second to race the dialog's
      // end (a soak, which cannot fail a sound program by its length).
      if ((listed && waited.elapsed() > 500) || waited.elapsed() > vmtest::kStateBoundMs) dialog->reject();
    });
    poll.start();
    const QString chosen = save ? ChooseSaveFileName(nullptr, QStringLiteral("保存"), QStringLiteral("客户.xlsx"))
                                : ChooseOpenFileName(nullptr, QStringLiteral("打开"));
    poll.stop();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(listed) << "the dialog listed the database folder";
  }

  QTemporaryDir m_dir;
  QString m_oldCwd;
  std::unique_ptr<Database> m_db;
};

TEST_F(FileDialogOnDatabaseFolder, LeavesTheDatabaseLocksInPlace) {
  const int dbLocks = vmtest::LocksHeldOn(dbPath());
  const int shmLocks = vmtest::LocksHeldOn(dbPath() + QStringLiteral("-shm"));
  ASSERT_GT(dbLocks + shmLocks, 0) << "the open WAL database holds locks";

  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "save dialog" : "open dialog");
    showAndCancel(save);
    EXPECT_EQ(vmtest::LocksHeldOn(dbPath()), dbLocks);
    EXPECT_EQ(vmtest::LocksHeldOn(dbPath() + QStringLiteral("-shm")), shmLocks);

    // Another program's open and close must see the program still there.
    EXPECT_EQ(readFromOtherProcess(dbPath()).isEmpty(), false);
    EXPECT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo::exists(dbPath() + QStringLiteral("-shm")));
  }

  // And what the program saves afterwards reaches the other program at once.
  m_db->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('after')"));
  EXPECT_EQ(readFromOtherProcess(dbPath()), QStringLiteral("first,after"));
}

TEST_F(FileDialogOnDatabaseFolder, StartsInTheFolderLastUsedNeverTheWorkingFolder) {
  SetLastFileDialogFolder(QString());
  QString shownIn;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      shownIn = dialog->directory().absolutePath();
      dialog->reject();
    }
  });
  ChooseOpenFileName(nullptr, QStringLiteral("打开"));
  EXPECT_FALSE(shownIn.isEmpty());
  EXPECT_NE(QDir(shownIn).canonicalPath(), QDir(m_dir.path()).canonicalPath());
}

// ------------------------------------------------------ live files, by name

TEST_F(FileDialogOnDatabaseFolder, TheDatabaseAndItsSideFilesAreLiveWhateverTheName) {
  ASSERT_TRUE(QFile::link(dbPath(), m_dir.filePath(QStringLiteral("link.db"))));
  const struct {
    const char* path;  // relative to the folder, which is the working folder
    bool live;
  } cases[] = {
      {"Vomark.db", true},         {"./Vomark.db", true}, {"Vomark.db-wal", true},    {"Vomark.db-shm", true},
      {"Vomark.db-journal", true}, {"link.db", true},     {"sub/../Vomark.db", true}, {"notes", false},
      {"Vomark.db.bak", false},    {"Config.ini", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLiveDatabaseFile(QString::fromLatin1(c.path)), c.live) << c.path;
    EXPECT_EQ(IsLiveDatabaseFile(m_dir.filePath(QString::fromLatin1(c.path))), c.live) << c.path;
  }
  // A second connection to the same file keeps it live until both close.
  auto second = m_db->clone();
  ASSERT_TRUE(second);
  m_db.reset();
  EXPECT_TRUE(IsLiveDatabaseFile(dbPath()));
  second.reset();
  EXPECT_FALSE(IsLiveDatabaseFile(dbPath()));
}

TEST_F(FileDialogOnDatabaseFolder, AnAnswerNamingTheDatabaseIsRefusedWithAMessage) {
  FileDialogHook dialogs;
  MessageBoxHook boxes;
  dialogs.queueAnswer(dbPath() + QStringLiteral("-wal"));
  dialogs.queueAnswer(m_dir.filePath(QStringLiteral("notes")));
  EXPECT_EQ(ChooseOpenFileName(nullptr, QStringLiteral("选择一个附加文件")), QString());
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("正在使用的数据库文件")));
  EXPECT_EQ(ChooseSaveFileName(nullptr, QString(), QStringLiteral("x")), m_dir.filePath(QStringLiteral("notes")));
  EXPECT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(LastFileDialogFolder(), m_dir.path()) << "the next dialog starts where this one ended";
}

// A user's document saved over one of the program's own files, open or
// not: refused with the file named; the window that edits those files
// (card layouts) may write its own.
TEST_F(FileDialogOnDatabaseFolder, ASavedDocumentNeverLandsOnTheProgramsOwnFiles) {
  SetProgramFolderOverride(m_dir.path());
  for (const char* folder : {"dat", "Cards", "report", "sms"})
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(folder)));
  ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("dat")), m_dir.filePath(QStringLiteral("linked"))));
  const struct {
    const char* name;
    SaveTarget target;
    bool refused;
  } cases[] = {
      {"dat/city.dat", SaveTarget::UserDocument, true},    {"dat/mob.dat", SaveTarget::UserDocument, true},
      {"linked/city.dat", SaveTarget::UserDocument, true}, {"dbset.ini", SaveTarget::UserDocument, true},
      {"Config.ini", SaveTarget::UserDocument, true},      {"Cards/名片.ini", SaveTarget::UserDocument, true},
      {"report/名单.fr3", SaveTarget::UserDocument, true}, {"sms/smsRecord.xml", SaveTarget::UserDocument, true},
      {"Vomark.db", SaveTarget::UserDocument, true},       {"Vomark.db-shm", SaveTarget::ProgramFile, true},
      {"客户.xlsx", SaveTarget::UserDocument, false},      {"Cards/名片.ini", SaveTarget::ProgramFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileDialogHook dialogs;
    MessageBoxHook boxes;
    const QString answer = m_dir.filePath(QString::fromUtf8(c.name));
    dialogs.queueAnswer(answer);
    const QString chosen =
        ChooseSaveFileName(nullptr, QString(), QStringLiteral("x"), {}, SaveDialogOption::ConfirmOverwrite, c.target);
    EXPECT_EQ(chosen.isEmpty(), c.refused);
    ASSERT_EQ(boxes.records().size(), c.refused ? 1 : 0);
    if (c.refused) EXPECT_TRUE(boxes.records()[0].text.contains(QFileInfo(answer).fileName()));
  }
  SetProgramFolderOverride({});
}

}  // namespace

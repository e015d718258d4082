// Printing into a file from the preview's print dialog. Qt's dialog had a
// completer listing every folder typed into its output file box and a
// browse button of its own, and it wrote the chosen file directly: the
// program's database or one of its own files could be printed over.
#include "platform/database/Database.h"
#include "platform/files/AppPaths.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplate.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/report/ReportPreview.h"
#include "tests/support/SqliteLocks.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::report;

namespace {

ReportTemplate ListTemplate() {
  ReportTemplate t = NewReportTemplate(QStringLiteral("frxDSPrint"));
  t.bands[0].height = 20;
  TextObject name;
  name.rect = QRectF(0, 0, 60, 10);
  name.text = QStringLiteral("[frxDSPrint.\"姓名\"]");
  t.bands[0].texts << name;
  return t;
}

ReportData Rows(int count) {
  ReportData d;
  d.dataset = QStringLiteral("frxDSPrint");
  d.fields = {QStringLiteral("姓名")};
  for (int i = 1; i <= count; ++i) d.rows << QStringList{QStringLiteral("顾客%1").arg(i)};
  return d;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class PrintToFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    ASSERT_TRUE(m_elsewhere.isValid());
    SetProgramFolderOverride(m_folder.path());
    ConnectionSettings s;
    s.database = inFolder(QStringLiteral("Vomark.db"));
    m_db = Database::open(s);
    ASSERT_TRUE(m_db);
    m_db->execute(QStringLiteral("CREATE TABLE T (Name varchar(20))"));
    m_db->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('first')"));
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("dat")));
    for (const char* name : {"dat/city.dat", "Config.ini"}) {
      QFile f(inFolder(QString::fromLatin1(name)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("kept as it is\n");
    }
    const ReportTemplate t = ListTemplate();
    m_preview =
        std::make_unique<ReportPreview>(t, LayoutReport(t, Rows(20), QDate(2026, 1, 1)), QStringLiteral("名单"));
  }
  void TearDown() override {
    m_preview.reset();
    m_db.reset();
    SetProgramFolderOverride({});
  }
  QString inFolder(const QString& name) const { return m_folder.filePath(name); }

  // Presses 打印... in the preview and answers its print dialog: prints
  // into `file`, answering Qt's replace question with Yes, then cancels
  // when the dialog is still open. Returns whether the dialog stayed open
  // after the first print, and records what it saw.
  bool printInto(const QString& file) {
    bool stayedOpen = false;
    int step = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* question = qobject_cast<QMessageBox*>(modal)) {  // Qt's replace question
        if (QAbstractButton* yes = question->button(QMessageBox::Yes)) yes->click();
        return;
      }
      auto* dialog = qobject_cast<QPrintDialog*>(modal);
      if (!dialog) return;
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
      if (step == 0) {
        ++step;
        ASSERT_TRUE(name);
        m_completer = name->completer();
        // The program folder typed in: nothing is listed from it.
        name->setText(m_folder.path() + QLatin1Char('/'));
        QTest::keyClick(name, Qt::Key_V);
        name->setText(QDir::toNativeSeparators(file));
        // From a turn of its own: the replace question opens inside, and a
        // timer does not fire again while its handler runs.
        QTimer::singleShot(0, dialog, &QDialog::accept);
        return;
      }
      // Still open after the print: refused; the user gives up.
      stayedOpen = true;
      dialog->reject();
    });
    poll.start();
    m_preview->actPrint->trigger();
    poll.stop();
    return stayedOpen;
  }

  QTemporaryDir m_folder;
  QTemporaryDir m_elsewhere;
  std::unique_ptr<Database> m_db;
  std::unique_ptr<ReportPreview> m_preview;
  QCompleter* m_completer = reinterpret_cast<QCompleter*>(1);
};

TEST_F(PrintToFile, TheDatabaseAndTheProgramsFilesAreRefusedBeforeAnythingIsWritten) {
  const int dbLocks = vmtest::LocksHeldOn(inFolder(QStringLiteral("Vomark.db")));
  const int shmLocks = vmtest::LocksHeldOn(inFolder(QStringLiteral("Vomark.db-shm")));
  for (const char* name : {"Vomark.db", "Vomark.db-shm", "dat/city.dat", "Config.ini"}) {
    SCOPED_TRACE(name);
    const QString target = inFolder(QString::fromLatin1(name));
    const QByteArray before = bytesOf(target);
    MessageBoxHook boxes;
    EXPECT_TRUE(printInto(target)) << "the dialog stays open";
    EXPECT_EQ(m_completer, nullptr) << "no completer lists the folders typed";
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_TRUE(boxes.records()[0].text.contains(QFileInfo(target).fileName()))
        << boxes.records()[0].text.toStdString();
    EXPECT_EQ(bytesOf(target), before);
  }
  // The database is whole and its locks in place: another program reads what
  // the program writes now.
  EXPECT_EQ(vmtest::LocksHeldOn(inFolder(QStringLiteral("Vomark.db"))), dbLocks);
  EXPECT_EQ(vmtest::LocksHeldOn(inFolder(QStringLiteral("Vomark.db-shm"))), shmLocks);
  m_db->execute(QStringLiteral("INSERT INTO T (Name) VALUES ('after')"));
  EXPECT_EQ(vmtest::QueryFromOtherProcess(inFolder(QStringLiteral("Vomark.db")),
                                          QStringLiteral("SELECT group_concat(Name) FROM T")),
            QStringLiteral("first,after"));
}

TEST_F(PrintToFile, AnotherFileIsWrittenWholeWithTheTextPrinted) {
  const QString target = m_elsewhere.filePath(QStringLiteral("名单.pdf"));
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older file");
  old.close();
  MessageBoxHook boxes;
  EXPECT_FALSE(printInto(target)) << "printed and closed";
  EXPECT_TRUE(boxes.records().isEmpty());
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {target, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral("顾客1"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("顾客20")));
  // Nothing is left beside it: the new file was put in place by a rename.
  EXPECT_EQ(QDir(m_elsewhere.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace

// The record editor's attachment and contact pages inside the main window,
// on every engine: files added from disk, opened through the desktop (the
// shell hook), changed and written back, saved elsewhere and removed;
// contact records listed, searched, shown for all visible customers,
// added, deleted and exported to a workbook read back from disk; and every
// command refused without its right. Prompts, file dialogs and the modal
// dialogs are answered headless.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/records/AttachmentStore.h"
#include "core/users/LoginAuth.h"
#include "dialogs/common/SelfClosingQuestion.h"
#include "dialogs/records/AttachmentDialog.h"
#include "dialogs/records/AttachmentWriteBackDialog.h"
#include "dialogs/records/ContactDialog.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/AttachmentPage.h"
#include "mainwindow/editor/ContactPage.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/SpreadsheetReader.h"
#include "platform/system/Shell.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FilterBuilderDialog.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"
#include "tests/support/Builders.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/ProgramWorld.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace vm;

// These let gtest print failed QString and QStringList comparisons as readable text. A list prints
// joined with bars inside brackets, for example [a|b].
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Acts on the next modal window of class T once its exec() shows it.
template <class T>
void whenShown(std::function<void(T*)> act) {
  // Polls every 10 ms for an active modal widget of type T. Because it runs inside the nested
  // event loop of that widget's exec(), the caller must arm it before calling the command that
  // blocks. On a match the timer stops and is scheduled for deletion before act runs. After 500
  // misses, about five seconds, it records a failure and gives up. The counter is shared because
  // the lambda is copied.
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (++*tries > 500) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " came";
    }
  });
  timer->start(10);
}

// Returns an empty array when the file cannot be opened, so a file that is gone compares unequal
// to any expected non-empty bytes.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open records a fatal failure and returns from this helper only, without writing. The
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Runs once per database engine through EngineTest. It builds a main window per test and takes its
// editor, customer view and the two pages from it. The hook members capture message boxes, file
// dialogs and shell opens, so every prompt is answered headless and every file or workbook the
// program hands to the desktop can be checked.
class RecordPagesTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(m_world.prepare(db()));
    ASSERT_TRUE(files.isValid());
    ProgramOptions.PromptSeconds = 0;
    AttachmentsOpened = false;
    // The current save-without-group question is kept and replaced by one that always answers yes,
    // so saving a customer never stops on it. TearDown puts the old one back.
    m_savedAsk = RecordEditor::AskSaveWithoutGroup;
    RecordEditor::AskSaveWithoutGroup = [](bool*) { return int(SelfClosingQuestion::mrYes); };
    LocalizeGridStrings();
    ASSERT_NO_FATAL_FAILURE(m_world.attach(db()));
    adminId = m_world.adminId;
    // Holds the id of the department row; addUser turns it into the department name it needs.
    deptId = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
    // Every customer() goes into this group, and openGroup lists it, so each customer a test makes
    // can be shown.
    group = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
    window = std::make_unique<MainWindow>();
    Fmain = window.get();
    editor = window->FEditor;
    view = window->FClientView;
    attach = editor->FAttachmentPage;
    contacts = editor->FContactPage;
    // Both pages write their temporary copies and workbooks under the test's own temporary folder.
    // The tests look for them there, and the folder is removed with the QTemporaryDir.
    attach->setTempFolder(files.path());
    contacts->setTempFolder(files.path());
  }

  // The window goes first while the world and the database still exist. The flag and the question
  // hook are then put back. The base class's TearDown comes last, after everything that used its
  // database.
  void TearDown() override {
    window.reset();
    Fmain = nullptr;
    m_world.stop();
    AttachmentsOpened = false;
    RecordEditor::AskSaveWithoutGroup = m_savedAsk;
    EngineTest::TearDown();
  }

  void loginAs(const QString& userId, const QString& shownName) {
    vmtest::ProgramWorld::login(*DM->ADOCM, userId, shownName);
  }
  // Makes a user in the test department with its own rights group named after the user. An empty
  // category list gives a user with no rights, as EveryCommandNeedsItsRight needs. The range
  // defaults to 30.
  QString addUser(const QString& name, const QList<int>& categories, int range = 30) {
    const QString dept =
        QueryScalar(db(), QStringLiteral("SELECT DeptName FROM Dept WHERE DeptID = ?"), {deptId}).toString();
    return vmtest::UserBuilder(db())
        .name(name)
        .department(dept)
        .rightsGroup(vmtest::AddRightsGroup(db(), name + QStringLiteral("组"), categories))
        .range(range)
        .insert();
  }
  // An empty owner means the administrator, and the range defaults to 0. Every customer made here
  // is in the fixture's group.
  QString customer(const QString& name, const QString& owner = {}, int range = 0) {
    return vmtest::CustomerBuilder(db())
        .name(name)
        .owner(owner.isEmpty() ? adminId : owner)
        .range(range)
        .inGroup(group)
        .insert();
  }
  // Opens the fixture's group in the customer view, as choosing it in the catalog would. The
  // customer query must be open afterwards, or show() has nothing to locate in.
  void openGroup() {
    CatalogRow d;
    d.ID = group;
    d.IsGroup = 1;
    d.Caption = QStringLiteral("客户");
    view->OpenNode(d);
    ASSERT_TRUE(DM->QryViewClient->isOpen());
  }
  // Moves the customer query to this id, which is what makes the editor and its pages show that
  // customer. The test fails if the id is not in the open list.
  void show(const QString& id) { ASSERT_TRUE(DM->QryViewClient->locate(QStringLiteral("ClientID"), id)); }
  void toPage(QWidget* page) { window->PageControlM->setCurrentWidget(page); }
  // Reads the first column of the first row as an int, so it suits COUNT(*) queries.
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }
  int logLines(const QString& remark) {
    return count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark = ?"), {remark});
  }
  QStringList boxTexts() const {
    QStringList texts;
    for (const MessageBoxRecord& r : boxes.records()) texts << r.text;
    return texts;
  }
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    writeFile(path, bytes);
    return path;
  }
  QString contact(const QString& client, const QString& content) {
    // The counter is static, so ids keep rising across every test in the process and never
    // collide. Each is padded to five digits; the third call, for example, gives K00003. The begin
    // time is fixed so the export test can read it back from the workbook.
    static int n = 0;
    const QString id = QStringLiteral("K%1").arg(++n, 5, 10, QLatin1Char('0'));
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,ContactContent,ContactBeginTime) "
                                "VALUES(?,?,?,?)"),
                 {id, client, content, QDateTime(QDate(2024, 6, 1), QTime(9, 0))});
    return id;
  }
  int gridRows(QTableView* grid) const { return grid->model()->rowCount(); }
  // Adds `path` through the page, answering the properties dialog with OK.
  void addThroughPage(const QString& path, const QString& remark = {}) {
    // The file dialog's answer is queued and the properties dialog is armed before the command
    // runs, because both come up inside actAttAddExecute.
    dialogs.queueAnswer(path);
    whenShown<AttachmentDialog>([remark](AttachmentDialog* d) {
      d->mmoRemark->setPlainText(remark);
      QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    attach->actAttAddExecute();
  }
  // Writes back, checking the items of these rows (all when `all`).
  void writeBack(const QList<int>& rows, bool all = false) {
    // When all is set, btn3 is clicked before the listed rows are checked. btn1 then closes the
    // dialog. Row numbers follow the order the copies were opened in.
    whenShown<AttachmentWriteBackDialog>([rows, all](AttachmentWriteBackDialog* d) {
      if (all) QTest::mouseClick(d->btn3, Qt::LeftButton);
      for (int r : rows) d->chklst1->item(r)->setCheckState(Qt::Checked);
      QTest::mouseClick(d->btn1, Qt::LeftButton);
    });
    attach->actAttUpdateExecute();
  }

  QString adminId, deptId;
  int group = 0;
  std::unique_ptr<MainWindow> window;
  RecordEditor* editor = nullptr;
  CustomerView* view = nullptr;
  AttachmentPage* attach = nullptr;
  ContactPage* contacts = nullptr;
  // These hooks are members, so they catch every box, file dialog and shell open from construction
  // of the fixture until it is destroyed.
  MessageBoxHook boxes;
  FileDialogHook dialogs;
  ShellHook shell;
  QTemporaryDir files;

 private:
  vmtest::ProgramWorld m_world;
  std::function<int(bool*)> m_savedAsk;
};

// ------------------------------------------------------------- attachments

TEST_P(RecordPagesTest, AttachOpenChangeWriteBackSaveACopyAndRemove) {
  // Before anything is added, the grid is empty and Open is off.
  const QString id = customer(QStringLiteral("张三"));
  openGroup();
  show(id);
  toPage(editor->TabSheetAttachment);
  EXPECT_EQ(gridRows(attach->cxGridAttachDB), 0);
  EXPECT_FALSE(attach->actAttOpen->isEnabled());

  // A 2048-byte file with two dots in its name is stored with the title before the first dot and
  // the extension after the last, and its size is shown as 2 KB. The second file has no remark.
  addThroughPage(file(QStringLiteral("合同.v1.docx"), QByteArray(2048, 'a')), QStringLiteral("第一版"));
  addThroughPage(file(QStringLiteral("照片.png"), "png"));
  // Each add asks for a file once, so there are two dialog records, and the first carries the
  // expected title.
  ASSERT_EQ(dialogs.records().size(), 2);
  EXPECT_EQ(dialogs.records()[0].title, QStringLiteral("选择一个附加文件"));
  EXPECT_EQ(gridRows(attach->cxGridAttachDB), 2);
  EXPECT_TRUE(attach->actAttOpen->isEnabled());
  EXPECT_EQ(logLines(QStringLiteral("添加了一条附件,联系人为\"张三\"")), 2);
  int first = 0;
  {
    // Read to its end: an unfinished read keeps SQLite's snapshot.
    Query row(db());
    row.open(QStringLiteral("SELECT ID,Title,ExName,Remark,FileSize FROM ATTACHMENT WHERE ClientID = ? ORDER BY ID"),
             {id});
    ASSERT_TRUE(row.next());
    first = row.value(QStringLiteral("ID")).toInt();
    EXPECT_EQ(row.text(QStringLiteral("Title")), QStringLiteral("合同"));
    EXPECT_EQ(row.text(QStringLiteral("ExName")), QStringLiteral(".docx"));
    EXPECT_EQ(row.text(QStringLiteral("Remark")), QStringLiteral("第一版"));
    EXPECT_EQ(row.text(QStringLiteral("FileSize")), QStringLiteral("2 KB"));
    while (row.next()) {
    }
  }
  // The stored bytes are read back from the database, not from the file on disk.
  EXPECT_EQ(ReadAttachmentBytes(db(), first), QByteArray(2048, 'a'));
  // The grid's columns.
  QStringList headers;
  for (int c = 0; c < attach->cxGridAttachDB->model()->columnCount(); ++c)
    headers << attach->cxGridAttachDB->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, QStringLiteral("标题 备注 创建日期 大小 类型").split(' '));

  // Open: a private copy goes to the desktop's program.
  ASSERT_TRUE(DM->qryAttach->locate(QStringLiteral("ID"), first));
  attach->actAttOpenExecute();
  ASSERT_EQ(shell.calls().size(), 1);
  const QString opened = shell.calls()[0].target;
  // The copy is named with the morb_ prefix, keeps the stored extension, lies under the temporary
  // folder and holds the stored bytes. The window records its path for the write-back.
  EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("morb_")));
  EXPECT_TRUE(opened.endsWith(QStringLiteral(".docx")));
  EXPECT_TRUE(opened.startsWith(files.path())) << opened.toStdString() << " " << files.path().toStdString();
  EXPECT_EQ(readFile(opened), QByteArray(2048, 'a'));
  EXPECT_TRUE(AttachmentsOpened);
  EXPECT_EQ(window->FOpenedAttachments, QStringList{opened});
  EXPECT_TRUE(attach->actAttUpdate->isEnabled());

  // Changed and written back: bytes and size stored, the copy gone.
  writeFile(opened, QByteArray(3072, 'b'));
  writeBack({0});
  EXPECT_EQ(ReadAttachmentBytes(db(), first), QByteArray(3072, 'b'));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT FileSize FROM ATTACHMENT WHERE ID = ?"), {first}).toString(),
            QStringLiteral("3 KB"));
  EXPECT_FALSE(QFile::exists(opened));
  EXPECT_TRUE(window->FOpenedAttachments.isEmpty());
  EXPECT_FALSE(attach->actAttUpdate->isEnabled());
  // A write-back that works shows no message box at all.
  EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();

  // Save a copy: the extension is added when the chosen name lacks it.
  ASSERT_TRUE(DM->qryAttach->locate(QStringLiteral("ID"), first));
  // The answer lacks the extension. The dialog is offered the title plus extension as its name and
  // docx as its default suffix, and the file lands as 副本.docx.
  dialogs.queueAnswer(files.filePath(QStringLiteral("副本")));
  attach->actAttSaveAsExecute();
  EXPECT_EQ(dialogs.records().back().fileName, QStringLiteral("合同.docx"));
  EXPECT_EQ(readFile(files.filePath(QStringLiteral("副本.docx"))), QByteArray(3072, 'b'));
  EXPECT_EQ(dialogs.records().back().defaultSuffix, QStringLiteral("docx")) << "added inside the dialog";
  // A name that already ends in .docx is not given a second extension.
  dialogs.queueAnswer(files.filePath(QStringLiteral("另一个.docx")));
  attach->actAttSaveAsExecute();
  EXPECT_EQ(readFile(files.filePath(QStringLiteral("另一个.docx"))), QByteArray(3072, 'b'));
  EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("另一个.docx.docx"))));
  // A name the user chose with another extension, and confirmed replacing,
  // is the file written.
  writeFile(files.filePath(QStringLiteral("old.csv")), "old");
  dialogs.queueAnswer(files.filePath(QStringLiteral("old.csv")));
  attach->actAttSaveAsExecute();
  EXPECT_EQ(readFile(files.filePath(QStringLiteral("old.csv"))), QByteArray(3072, 'b'));
  EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("old.csv.docx"))));
  // Over an existing file on a full disk: the old file stays and the
  // failure is said, with the reason in Chinese.
  writeFile(files.filePath(QStringLiteral("旧.docx")), "old");
  dialogs.queueAnswer(files.filePath(QStringLiteral("旧.docx")));
  boxes.clear();
  {
    // The scoped FailingWrites object makes writes fail only inside this block, so the save as
    // fails and every later write works.
    vmtest::FailingWrites full(16);
    ASSERT_TRUE(full.active());
    attach->actAttSaveAsExecute();
  }
  EXPECT_EQ(readFile(files.filePath(QStringLiteral("旧.docx"))), QByteArray("old"));
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("文件超出系统允许的大小"))) << boxTexts()[0].toStdString();

  // Remove: declined leaves row and log alone; confirmed takes the row.
  ASSERT_TRUE(DM->qryAttach->locate(QStringLiteral("ID"), first));
  // The first remove is cancelled at the confirmation. The second is confirmed with Ok, and the
  // last box shown must be that confirmation.
  boxes.queueAnswer(QMessageBox::Cancel);
  attach->actAttRemoveExecute();
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT")), 2);
  EXPECT_EQ(logLines(QStringLiteral("删除了附件,联系人为\"张三\"")), 0);
  ASSERT_TRUE(DM->qryAttach->locate(QStringLiteral("ID"), first));
  boxes.queueAnswer(QMessageBox::Ok);
  attach->actAttRemoveExecute();
  EXPECT_EQ(boxes.records().back().text, QStringLiteral("你确信要删除记录吗？此操作不可恢复!"));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT WHERE ID = ?"), {first}), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT")), 1);
  EXPECT_EQ(logLines(QStringLiteral("删除了附件,联系人为\"张三\"")), 1);
  EXPECT_EQ(gridRows(attach->cxGridAttachDB), 1);
}

TEST_P(RecordPagesTest, OpenedTwiceWritesBackTheLastAndUncheckedCopiesAreDropped) {
  // Two attachments are stored. The first is opened twice, which gives two distinct copies, and
  // the second once.
  const QString id = customer(QStringLiteral("李四"));
  const int a = InsertAttachment(db(), {id, QStringLiteral("甲"), QStringLiteral(".txt"), {}, {}}, "A");
  const int b = InsertAttachment(db(), {id, QStringLiteral("乙"), QStringLiteral(".txt"), {}, {}}, "B");
  openGroup();
  show(id);
  toPage(editor->TabSheetAttachment);
  ASSERT_TRUE(DM->qryAttach->locate(QStringLiteral("ID"), a));
  attach->actAttOpenExecute();
  attach->actAttOpenExecute();
  ASSERT_TRUE(DM->qryAttach->locate(QStringLiteral("ID"), b));
  attach->actAttOpenExecute();
  ASSERT_EQ(shell.calls().size(), 3);
  const QString a1 = shell.calls()[0].target, a2 = shell.calls()[1].target, b1 = shell.calls()[2].target;
  EXPECT_NE(a1, a2);
  ASSERT_EQ(attach->openedAttachments().size(), 3);
  EXPECT_EQ(attach->openedAttachments()[1].id, a);
  // Each copy gets different content, so the write-back shows which copy's bytes were stored.
  writeFile(a1, "first edit");
  writeFile(a2, "second edit");
  writeFile(b1, "not stored");
  // Both copies of 甲 checked, 乙 left unchecked.
  writeBack({0, 1});
  EXPECT_EQ(ReadAttachmentBytes(db(), a), QByteArray("second edit"));
  EXPECT_EQ(ReadAttachmentBytes(db(), b), QByteArray("B"));
  for (const QString& path : {a1, a2, b1}) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  EXPECT_TRUE(attach->openedAttachments().isEmpty());
  EXPECT_TRUE(window->FOpenedAttachments.isEmpty());

  // Cancel changes nothing.
  attach->actAttOpenExecute();
  const QString again = shell.calls().back().target;
  // btn2 leaves the dialog without writing back. The new copy stays on disk and in the window's
  // list.
  whenShown<AttachmentWriteBackDialog>([](AttachmentWriteBackDialog* d) { QTest::mouseClick(d->btn2, Qt::LeftButton); });
  attach->actAttUpdateExecute();
  EXPECT_TRUE(QFile::exists(again));
  EXPECT_EQ(window->FOpenedAttachments, QStringList{again});
}

// The attachment was removed on another workstation while its copy was
// being changed here: the write-back says where the changed copy is, and
// keeps it.
TEST_P(RecordPagesTest, AWriteBackToARemovedAttachmentKeepsTheChangedCopy) {
  const QString id = customer(QStringLiteral("王五"));
  const int a = InsertAttachment(db(), {id, QStringLiteral("合同"), QStringLiteral(".txt"), {}, {}}, "A");
  openGroup();
  show(id);
  toPage(editor->TabSheetAttachment);
  ASSERT_TRUE(DM->qryAttach->locate(QStringLiteral("ID"), a));
  attach->actAttOpenExecute();
  ASSERT_EQ(shell.calls().size(), 1);
  const QString copy = shell.calls()[0].target;
  writeFile(copy, "changed here");
  // The row is deleted behind the page's back after its copy was opened. The write-back then finds
  // nothing to update.
  db().execute(QStringLiteral("DELETE FROM ATTACHMENT WHERE ID = ?"), {a});
  writeBack({0});
  ASSERT_EQ(boxTexts().size(), 1);
  // The single box must name the copy in the platform's own path form, and the copy keeps its
  // changes and stays listed.
  EXPECT_TRUE(boxTexts()[0].contains(QDir::toNativeSeparators(copy))) << boxTexts()[0].toStdString();
  EXPECT_EQ(readFile(copy), QByteArray("changed here"));
  EXPECT_EQ(window->FOpenedAttachments, QStringList{copy});
}

TEST_P(RecordPagesTest, HostileStoredNamesStayInTheUsersFolder) {
  const QString id = customer(QStringLiteral("王五"));
  // The stored title and extension both hold parent-directory parts and slashes.
  InsertAttachment(db(), {id, QStringLiteral("../../../tmp/evil"), QStringLiteral("/../../x.sh"), {}, {}}, "#!");
  openGroup();
  show(id);
  toPage(editor->TabSheetAttachment);
  attach->actAttOpenExecute();
  ASSERT_EQ(shell.calls().size(), 1);
  const QFileInfo info(shell.calls()[0].target);
  // The copy must sit directly in a per-user folder under the temporary folder, named after the
  // numeric user id; a uid of 1000, for example, gives vomarkcrm-1000. It must also not be
  // executable.
  EXPECT_EQ(info.absolutePath(),
            QFileInfo(files.path()).absoluteFilePath() + QStringLiteral("/vomarkcrm-%1").arg(::getuid()));
  EXPECT_FALSE(info.isExecutable());
}

TEST_P(RecordPagesTest, AnUnsavedNewCustomerIsSavedFirstOrNothingIsAdded) {
  openGroup();
  toPage(editor->TabSheetAttachment);
  // A new, unsaved customer is started, so the query is in insert state.
  editor->BtnEmptyClick();
  ASSERT_EQ(DM->QryViewClient->state(), Dataset::State::Insert);
  const QString path = file(QStringLiteral("a.txt"), "a");
  // No: nothing is asked for, nothing added.
  boxes.queueAnswer(QMessageBox::No);
  attach->actAttAddExecute();
  EXPECT_EQ(boxes.records().back().text, QStringLiteral("当前添加的记录没有保存,是否要保存?"));
  EXPECT_TRUE(dialogs.records().isEmpty());
  // Yes, but the save fails (no name): still nothing added.
  boxes.queueAnswer(QMessageBox::Yes);
  attach->actAttAddExecute();
  EXPECT_TRUE(boxTexts().contains(QStringLiteral("姓名一栏不能为空")));
  EXPECT_TRUE(dialogs.records().isEmpty());
  // Yes with a name: saved, then the file is added to it.
  editor->cxClientName->setText(QStringLiteral("新客户"));
  DM->QryViewClient->setValue(QStringLiteral("ClientName"), QStringLiteral("新客户"));
  // Yes is queued for the save question and addThroughPage queues the file and the properties
  // answer, so the one command saves and then adds. The file ends up on the newly saved customer.
  boxes.queueAnswer(QMessageBox::Yes);
  addThroughPage(path);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT WHERE ClientID = ?"), {CurrentClientID}), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT")), 1);
}

// The customer shown was deleted on another workstation: adding a contact
// or a file says why nothing is added.
TEST_P(RecordPagesTest, AddingToACustomerDeletedElsewhereSaysSo) {
  const QString id = customer(QStringLiteral("别处删除"));
  openGroup();
  show(id);
  // The customer is deleted in the database while the window still shows it.
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {id});
  const QString said = QStringLiteral("当前客户记录已被其他用户删除，不能添加。");
  toPage(editor->TabSheetContact);
  contacts->actConInsertExecute();
  EXPECT_EQ(boxTexts(), QStringList{said});
  toPage(editor->TabSheetAttachment);
  attach->actAttAddExecute();
  // Boxes are not cleared between the two commands, so the list holds the same text twice, once
  // from each page.
  EXPECT_EQ(boxTexts(), (QStringList{said, said}));
  EXPECT_TRUE(dialogs.records().isEmpty());
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT")), 0);
}

// Rows another workstation removed first: the delete takes them off the
// list and logs nothing, since this user removed nothing.
TEST_P(RecordPagesTest, RemovingWhatWasRemovedElsewhereLogsNothing) {
  const QString id = customer(QStringLiteral("两边删除"));
  contact(id, QStringLiteral("别处删了"));
  openGroup();
  show(id);
  toPage(editor->TabSheetAttachment);
  addThroughPage(file(QStringLiteral("a.txt"), "a"));
  ASSERT_EQ(gridRows(attach->cxGridAttachDB), 1);
  // Every attachment row is deleted in the database after the grid has loaded it, so the confirmed
  // remove finds nothing left to delete.
  db().execute(QStringLiteral("DELETE FROM ATTACHMENT"));
  attach->cxGridAttachDB->selectAll();
  boxes.queueAnswer(QMessageBox::Ok);
  attach->actAttRemoveExecute();
  EXPECT_EQ(gridRows(attach->cxGridAttachDB), 0);

  toPage(editor->TabSheetContact);
  ASSERT_EQ(gridRows(contacts->cxGridContactDB), 1);
  db().execute(QStringLiteral("DELETE FROM CONTACT"));
  contacts->cxGridContactDB->selectAll();
  boxes.queueAnswer(QMessageBox::Ok);
  contacts->actConDeleteExecute();
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 0);
  // Neither remove logged a line, because no row was deleted by this user.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark LIKE '删除了%'")), 0);
}

TEST_P(RecordPagesTest, EveryCommandNeedsItsRight) {
  // A user with no rights categories owns the customer and is logged in, so every command below
  // must stop at its right check.
  const QString user = addUser(QStringLiteral("无权"), {});
  const QString id = customer(QStringLiteral("赵六"), user);
  InsertAttachment(db(), {id, QStringLiteral("甲"), QStringLiteral(".txt"), {}, {}}, "A");
  contact(id, QStringLiteral("联系"));
  loginAs(user, QStringLiteral("无权"));
  openGroup();
  show(id);
  toPage(editor->TabSheetAttachment);
  // Set by hand, since nothing was opened in this test.
  AttachmentsOpened = true;  // so the write-back gets as far as its right
  const struct {
    const char* what;
    std::function<void()> run;
  } commands[] = {
      {"attachment add", [&] { attach->actAttAddExecute(); }},
      {"attachment remove", [&] { attach->actAttRemoveExecute(); }},
      {"attachment open", [&] { attach->actAttOpenExecute(); }},
      {"attachment save as", [&] { attach->actAttSaveAsExecute(); }},
      {"attachment write back", [&] { attach->actAttUpdateExecute(); }},
      {"contact add", [&] { contacts->actConInsertExecute(); }},
      {"contact edit", [&] { contacts->actConEditExecute(); }},
      {"contact delete", [&] { contacts->actConDeleteExecute(); }},
      {"export current", [&] { contacts->actConExportViewExecute(); }},
      {"export selected", [&] { contacts->actConExportSelectExecute(); }},
      {"export all", [&] { contacts->actConExportAllExecute(); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.what);
    // Contact and export commands run with the contact page current, selected by their name
    // prefix. The attachment ones run on the attachment page.
    if (QString::fromLatin1(c.what).startsWith(QLatin1String("contact")) ||
        QString::fromLatin1(c.what).startsWith(QLatin1String("export")))
      toPage(editor->TabSheetContact);
    // Cleared for each command, so each must show exactly the one no-right box and nothing else.
    boxes.clear();
    c.run();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("您无权进行此操作。")});
  }
  // No command got as far as a file dialog, a shell open, a change to either table or a log line.
  EXPECT_TRUE(dialogs.records().isEmpty());
  EXPECT_TRUE(shell.calls().isEmpty());
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ATTACHMENT")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark LIKE '%联系人为%'")), 0);
}

// ---------------------------------------------------------------- contacts

TEST_P(RecordPagesTest, ThePageListsTheShownCustomersContacts) {
  const QString a = customer(QStringLiteral("有记录"));
  const QString b = customer(QStringLiteral("无记录"));
  contact(a, QStringLiteral("一"));
  contact(a, QStringLiteral("二"));
  openGroup();
  show(a);
  toPage(editor->TabSheetContact);
  // The page is made current twice, and the contact SQL must still hold only one customer
  // condition, so a repeated showing does not stack filters.
  toPage(editor->TabSheetContact);
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 2);
  EXPECT_EQ(contacts->FContactSql.count(QStringLiteral("C.ClientID = '")), 1);
  // Browse mode leaves the commands as they were (off at the start).
  EXPECT_FALSE(contacts->actConEdit->isEnabled());
  // Edit mode is switched on here. From then on, moving between customers turns Delete off for an
  // empty list and on for a list with rows.
  editor->BXItemTEdit->setChecked(true);
  show(b);
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 0);
  EXPECT_FALSE(contacts->actConDelete->isEnabled());
  show(a);
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 2);
  EXPECT_TRUE(contacts->actConDelete->isEnabled());
  EXPECT_TRUE(contacts->BXSItemConExport->menuAction()->isEnabled());
  QStringList headers;
  for (int c = 0; c < contacts->cxGridContactDB->model()->columnCount(); ++c)
    headers << contacts->cxGridContactDB->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers,
            QStringLiteral("联系人 登记日期 联系日期 联系性质 联系方式 联系地点 联系内容 备注 联系进程 下次联系日期")
                .split(' '));
  // The first column is the customer's name, not the contact person's.
  EXPECT_EQ(contacts->cxGridContactDB->model()->index(0, 0).data().toString(), QStringLiteral("有记录"));
}

TEST_P(RecordPagesTest, SearchAndShowAll) {
  // The user has range 30 and owns one customer at range 0 and one at 40. A third customer belongs
  // to the administrator. Showing all must list only the first customer's two contacts.
  const QString user = addUser(QStringLiteral("业务员"), {11, 112, 113, 114}, 30);
  const QString mine = customer(QStringLiteral("我的"), user, 0);
  const QString above = customer(QStringLiteral("太高"), user, 40);
  const QString others = customer(QStringLiteral("别人的"), adminId, 0);
  contact(mine, QStringLiteral("O'Brien 来访"));
  contact(mine, QStringLiteral("电话"));
  contact(above, QStringLiteral("看不到"));
  contact(others, QStringLiteral("也看不到"));
  loginAs(user, QStringLiteral("业务员"));
  // A customer is shown (the pages are usable), the contact page never was.
  openGroup();
  show(mine);

  // Before any list: the search shows nothing.
  contacts->BtnEdtCon->setText(QStringLiteral("来访"));
  // Before any list has been loaded, a search leaves the contact query closed and the grid empty.
  contacts->btnSeachClick();
  EXPECT_FALSE(DM->QryContact->isOpen());
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 0);

  contacts->actConViewAllExecute();
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 2);
  // A quote in the key word, run by Enter in the box.
  contacts->BtnEdtCon->setText(QStringLiteral("O'Brien"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(contacts->BtnEdtCon, &enter);
  ASSERT_EQ(gridRows(contacts->cxGridContactDB), 1);
  EXPECT_EQ(DM->QryContact->text(QStringLiteral("ContactContent")), QStringLiteral("O'Brien 来访"));
  EXPECT_TRUE(boxTexts().isEmpty());
  // Double click clears the box; an empty search lists the last list again.
  QTest::mouseDClick(contacts->BtnEdtCon, Qt::LeftButton);
  EXPECT_TRUE(contacts->BtnEdtCon->text().isEmpty());
  QTest::mouseClick(contacts->btnSeach, Qt::LeftButton);
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 2);

  // The advanced search is the grid's filter builder over the loaded rows.
  QTableView* grid = contacts->cxGridContactDB;
  // Collects the content column, column 6, of the rows the filter leaves visible.
  const auto shown = [grid] {
    QStringList texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (!grid->isRowHidden(r)) texts << grid->model()->index(r, 6).data().toString();
    return texts;
  };
  // The builder's Show hook is replaced per step, and the saved hook is put back at the end.
  const auto savedShow = FilterBuilderDialog::Show;
  FilterBuilderDialog::Show = [](FilterBuilderDialog* builder) {
    builder->setCondition(builder->addCondition(), 6, FilterOperator::Equal, QStringLiteral("电话"));
    QTest::mouseClick(builder->btnOK, Qt::LeftButton);
  };
  contacts->actConAdvSeach->trigger();
  EXPECT_EQ(shown(), QStringList{QStringLiteral("电话")});
  // Opened again it starts from the filter in force; clearing shows all.
  FilterBuilderDialog::Show = [](FilterBuilderDialog* builder) {
    EXPECT_FALSE(builder->filter().isEmpty());
    QTest::mouseClick(builder->btnClearAll, Qt::LeftButton);
    QTest::mouseClick(builder->btnOK, Qt::LeftButton);
  };
  contacts->actConAdvSeach->trigger();
  EXPECT_EQ(shown().size(), 2);
  // A new list drops the filter.
  FilterBuilderDialog::Show = [](FilterBuilderDialog* builder) {
    builder->setCondition(builder->addCondition(), 6, FilterOperator::Equal, QStringLiteral("电话"));
    QTest::mouseClick(builder->btnOK, Qt::LeftButton);
  };
  contacts->actConAdvSeach->trigger();
  EXPECT_EQ(shown().size(), 1);
  // Reloading the list drops the filter. The builder then opens empty and is cancelled.
  contacts->actConViewAllExecute();
  EXPECT_EQ(shown().size(), 2);
  FilterBuilderDialog::Show = [](FilterBuilderDialog* builder) {
    EXPECT_TRUE(builder->filter().isEmpty());
    QTest::mouseClick(builder->btnCancel, Qt::LeftButton);
  };
  contacts->actConAdvSeach->trigger();
  FilterBuilderDialog::Show = savedShow;
}

TEST_P(RecordPagesTest, AddAndDeleteContacts) {
  const QString a = customer(QStringLiteral("张三"));
  openGroup();
  show(a);
  toPage(editor->TabSheetContact);
  // The dialog is armed before the insert, because it runs modal inside actConInsertExecute.
  whenShown<ContactDialog>([](ContactDialog* d) {
    d->cxContactContent->setPlainText(QStringLiteral("新的联系"));
    QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
  });
  contacts->actConInsertExecute();
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT WHERE ClientID = ?"), {a}), 1);
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 1);
  EXPECT_EQ(logLines(QStringLiteral("添加了一条联系记录,联系人为\"张三\"")), 1);
  // A row added straight to the table appears only after a refresh.
  contact(a, QStringLiteral("第二条"));
  contacts->actConRefreshExecute();
  ASSERT_EQ(gridRows(contacts->cxGridContactDB), 2);

  // Declined: nothing deleted, nothing logged.
  contacts->cxGridContactDB->selectAll();
  boxes.queueAnswer(QMessageBox::Cancel);
  contacts->actConDeleteExecute();
  EXPECT_EQ(boxes.records().back().text, QStringLiteral("你确信要删除所有选中记录吗？此操作不可恢复!"));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 2);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark LIKE '删除了联系记录%'")), 0);
  // Both selected rows go; one line names their customer.
  contacts->cxGridContactDB->selectAll();
  boxes.queueAnswer(QMessageBox::Ok);
  // Deleting two rows writes one log line naming their customer, and Delete turns off once the
  // grid is empty.
  contacts->actConDeleteExecute();
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 0);
  EXPECT_EQ(logLines(QStringLiteral("删除了联系记录,联系人为\"张三\"")), 1);
  EXPECT_EQ(gridRows(contacts->cxGridContactDB), 0);
  EXPECT_FALSE(contacts->actConDelete->isEnabled());

  // Adding over a searched list: the row still goes to CONTACT.
  contacts->BtnEdtCon->setText(QStringLiteral("没有这样的"));
  contacts->btnSeachClick();
  ASSERT_TRUE(DM->QryContact->sql().contains(QStringLiteral("DERIVEDTBL")));
  whenShown<ContactDialog>([](ContactDialog* d) {
    d->cxContactContent->setPlainText(QStringLiteral("搜索后添加"));
    QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
  });
  contacts->actConInsertExecute();
  EXPECT_EQ(
      count(QStringLiteral("SELECT COUNT(*) FROM CONTACT WHERE ContactContent = ?"), {QStringLiteral("搜索后添加")}),
      1);

  // A record without a number takes no contacts.
  DM->QryViewClient->close();
  boxes.clear();
  contacts->actConInsertExecute();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("当前记录没有编号，不能添加联系记录")});
}

// The list names the customer of a contact just added, as the editor
// opened from that row does, whichever list the page shows.
TEST_P(RecordPagesTest, AnAddedContactNamesItsCustomerInTheList) {
  const QString a = customer(QStringLiteral("张三"));
  openGroup();
  show(a);
  toPage(editor->TabSheetContact);
  QTableView* grid = contacts->cxGridContactDB;
  // Arms the contact dialog to fill in the content and confirm, then runs the add.
  const auto addOne = [this](const QString& content) {
    whenShown<ContactDialog>([content](ContactDialog* d) {
      d->cxContactContent->setPlainText(content);
      QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
    });
    contacts->actConInsertExecute();
  };
  // Returns the customer name of the row whose content matches, or a marker that makes the
  // comparison fail readably when no row matches.
  const auto nameInRow = [grid](const QString& content) {
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, 6).data().toString() == content) return grid->model()->index(r, 0).data().toString();
    return QStringLiteral("<no row>");
  };
  addOne(QStringLiteral("本人列表"));
  EXPECT_EQ(nameInRow(QStringLiteral("本人列表")), QStringLiteral("张三"));
  // The second add goes into the show-all list, which must name the customer just as the own list
  // did.
  contacts->actConViewAllExecute();
  addOne(QStringLiteral("全部列表"));
  EXPECT_EQ(nameInRow(QStringLiteral("全部列表")), QStringLiteral("张三"));

  // The editor opened from that row names the same customer.
  ASSERT_TRUE(DM->QryContact->locate(QStringLiteral("ContactContent"), QStringLiteral("全部列表")));
  QString inEditor;
  // cxBtnNo closes the editor without saving, and the row must still name the customer afterwards.
  whenShown<ContactDialog>([&inEditor](ContactDialog* d) {
    inEditor = d->cxCName->text();
    QTest::mouseClick(d->cxBtnNo, Qt::LeftButton);
  });
  contacts->actConEditExecute();
  EXPECT_EQ(inEditor, QStringLiteral("张三"));
  EXPECT_EQ(nameInRow(QStringLiteral("全部列表")), QStringLiteral("张三"));
}

TEST_P(RecordPagesTest, ExportThreeWaysToAWorkbook) {
  const QString a = customer(QStringLiteral("甲客户"));
  const QString b = customer(QStringLiteral("乙客户"));
  const QString c = customer(QStringLiteral("丙客户"));
  // The first customer's contact spans two lines, the second customer has one contact and the
  // third has none.
  contact(a, QStringLiteral("第一行\r\n第二行"));
  contact(b, QStringLiteral("乙的"));
  openGroup();
  show(c);
  toPage(editor->TabSheetContact);
  // With no main-grid selection and the third customer shown, both exports have nothing to write.
  view->cxGDB->selectionModel()->clearSelection();
  ASSERT_TRUE(view->selectedIds().isEmpty());
  // Nothing to export yet: the boxes say so and nothing opens.
  contacts->actConExportViewExecute();
  contacts->actConExportSelectExecute();
  EXPECT_EQ(boxTexts(),
            (QStringList{QStringLiteral("当前没有联系记录可以输出"), QStringLiteral("当前没有联系人记录被选中!")}));
  // The first box carries the system-prompt title and a question icon, and no workbook was opened.
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Question);
  EXPECT_TRUE(shell.calls().isEmpty());

  // Reads the workbook handed to the shell last. It returns no rows when nothing was opened.
  const auto exported = [&]() -> QList<QStringList> {
    if (shell.calls().isEmpty()) return {};
    SpreadsheetReader r;
    EXPECT_TRUE(r.open(shell.calls().back().target)) << r.errorString().toStdString();
    return r.takeRows();
  };
  show(a);
  contacts->actConExportViewExecute();
  QList<QStringList> sheet = exported();
  ASSERT_EQ(sheet.size(), 2);
  EXPECT_EQ(sheet[0].value(0), QStringLiteral("姓名"));
  EXPECT_EQ(sheet[1].value(0), QStringLiteral("甲客户"));
  // A header row plus one contact row. The line break in the content comes back as the single
  // character 6, and the begin time as year-month-day hours:minutes.
  EXPECT_EQ(sheet[1].value(2), QStringLiteral("第一行") + QChar(6) + QStringLiteral("第二行"));
  EXPECT_EQ(sheet[1].value(3), QStringLiteral("2024-06-01 09:00"));

  // The customers selected in the main grid.
  QList<int> rows;
  // The main-grid row numbers of the second and third customers are taken by moving to each of
  // them, then those rows are selected.
  for (const QString& id : {b, c}) {
    show(id);
    rows << DM->QryViewClient->currentRow();
  }
  QItemSelectionModel* sel = view->cxGDB->selectionModel();
  for (int row : rows)
    sel->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(view->selectedIds().size(), 2);
  contacts->actConExportSelectExecute();
  sheet = exported();
  // Of the two selected customers only the second has a contact, so the sheet is a header plus one
  // row.
  ASSERT_EQ(sheet.size(), 2);
  EXPECT_EQ(sheet[1].value(0), QStringLiteral("乙客户"));

  contacts->actConExportAllExecute();
  // Export all gives a header plus the two contacts that exist.
  EXPECT_EQ(exported().size(), 3);

  // Nothing takes the workbook: the user hears so.
  shell.setResult(false);
  boxes.clear();
  contacts->actConExportAllExecute();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("你的电脑没有安装excel程序，无法完成此功能!")});
}

// The export reads and writes beside the window: off its thread, its loop
// turning meanwhile; Esc pressed during it stops it with no workbook left
// and nothing said.
TEST_P(RecordPagesTest, ExportRunsBesideTheWindowAndEscStopsIt) {
  const QString a = customer(QStringLiteral("甲客户"));
  contact(a, QStringLiteral("一"));
  contact(a, QStringLiteral("二"));
  openGroup();
  show(a);
  toPage(editor->TabSheetContact);
  // These are atomic because the hook runs on the export's worker thread.
  std::atomic<int> reports{0}, offWindow{0};
  std::atomic<bool> loopTurned{false}, pressEsc{false};
  SetBesideWorkHookForTests([&] {
    // Each call off the window's thread is counted, so the export must report every time from
    // outside the window's thread.
    if (QThread::currentThread() != qApp->thread()) ++offWindow;
    if (++reports > 1) return;
    // A call posted to the window's thread runs while this row waits: Esc
    // as the user presses it, when asked.
    auto answered = std::make_shared<QSemaphore>();
    // Only on the first report, a call is queued to the window's thread and the worker waits up to
    // five seconds for it. The call can run only if the window's loop keeps turning during the
    // export. The semaphore is shared so a late call still finds it after the wait has timed out.
    QMetaObject::invokeMethod(
        qApp,
        [&, answered] {
          if (pressEsc) QTest::keyClick(window.get(), Qt::Key_Escape);
          answered->release();
        },
        Qt::QueuedConnection);
    loopTurned = answered->tryAcquire(1, 5000);
  });
  contacts->actConExportViewExecute();
  // The first export must report the expected number of times, every time off the window's thread,
  // with the window's loop turning.
  EXPECT_EQ(reports.load(), 2);
  EXPECT_EQ(offWindow.load(), reports.load()) << "read or written on the window's thread";
  EXPECT_TRUE(loopTurned) << "the window's loop stood still during the export";
  ASSERT_EQ(shell.calls().size(), 1);
  const QDir folder = QFileInfo(shell.calls()[0].target).dir();
  // Counts the contact workbooks in the folder the first export wrote to.
  const auto workbooks = [&] { return folder.entryList({QStringLiteral("contacts_*.xlsx")}, QDir::Files).size(); };

  reports = 0;
  // This time Esc is pressed during the first report, so the export must stop after one report,
  // open nothing, say nothing and leave only the first workbook.
  pressEsc = true;
  boxes.clear();
  contacts->actConExportViewExecute();
  // The hook is removed before any check, so no later test runs it with these locals gone.
  SetBesideWorkHookForTests({});
  EXPECT_EQ(reports.load(), 1) << "the export went on after Esc";
  EXPECT_EQ(shell.calls().size(), 1) << "a stopped export opened a workbook";
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(workbooks(), 1) << "a stopped export left its workbook";
}

// Runs every TEST_P in this fixture once for each engine the macro instantiates.
VM_INSTANTIATE_ENGINE_TEST(RecordPagesTest);

}  // namespace

// The attachment and contact pages and their dialogs as a user sees them:
// every tool-bar command has a button of its own (none hidden behind the
// extension arrow), captions and buttons fit their windows. With
// VOMARK_SCREENSHOT_DIR set it saves screenshots there, each window alone
// and the whole screen with its window manager's frames (run under a
// virtual X display by scripts/screenshots-record-pages.sh).
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/records/AttachmentStore.h"
#include "core/records/ContactStore.h"
#include "core/users/LoginAuth.h"
#include "dialogs/records/AttachmentDialog.h"
#include "dialogs/records/AttachmentWriteBackDialog.h"
#include "dialogs/records/ContactDialog.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/AttachmentPage.h"
#include "mainwindow/editor/ContactPage.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/ProgramWorld.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowLook.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

namespace {

// Every screenshot of this test goes through here, so all of them are saved with the same SaveLook
// arguments.
void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name, 150, true); }

// A tool bar too narrow for its actions moves the overflow into its extension menu, where the
// action's own button is no longer visible; this fails once for each such action.
void expectButtonsShown(QToolBar* bar) {
  for (QAction* a : bar->actions()) {
    // Separators have no command to press, so they are skipped.
    if (a->isSeparator()) continue;
    QWidget* button = bar->widgetForAction(a);
    // The assertion returns from this helper at the first action without a widget, so the
    // visibility check below never dereferences null.
    ASSERT_NE(button, nullptr) << a->text().toStdString();
    EXPECT_TRUE(button->isVisible()) << a->text().toStdString() << " hides behind the extension button";
  }
}

// Every label and button of a window shows its whole text inside the window.
void expectFits(QWidget* window) { vmtest::ExpectTextsFit(window, false, true); }

// Builds a temporary SQLite database with one customer in one group, three attachments, four
// contacts and a four-field fast-input page, then tears everything down in reverse.
class RecordPagesLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs on SQLite alone; unlike the engine-parameterised tests, these looks are taken once.
    m_db = std::make_unique<vmtest::TempDatabase>(DbEngine::SQLite);
    ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
    Database& db = m_db->db();
    // ASSERT_NO_FATAL_FAILURE ends SetUp if prepare or attach failed one of its own assertions, so
    // nothing below runs on a half-built world.
    ASSERT_NO_FATAL_FAILURE(m_world.prepare(db));
    ASSERT_NO_FATAL_FAILURE(m_world.attach(db));
    const QString admin = m_world.adminId;
    group = vmtest::GroupBuilder(db).caption(QStringLiteral("客户")).insert();
    // These two dates are the ones the person page's EdtBirthday and cxHComDay boxes must show
    // whole in the test.
    client = vmtest::CustomerBuilder(db)
                 .name(QStringLiteral("张三丰"))
                 .owner(admin)
                 .inGroup(group)
                 .field(QStringLiteral("Birthday"), QDate(1980, 2, 29))
                 .field(QStringLiteral("ComDay"), QDate(2008, 12, 28))
                 .insert();
    // The fast-input page with the lunar picker for the birthday.
    db.execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInput = 0"));
    // Each entry names a CLIENTINFO field and the InputClass it gets on the fast-input page;
    // Birthday and ComDay both get class 3.
    const struct {
      const char* field;
      int cls;
    } fast[] = {{"ClientName", 1}, {"Birthday", 3}, {"ComDay", 3}, {"MobileTel", 1}};
    int sort = 0;
    // The sort is pre-incremented, so the four rows get InputSort 1 to 4 in table order; every
    // other row was cleared to IsFastInput = 0 just before, so only these four are flagged.
    for (const auto& f : fast)
      db.execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInput = 1, InputClass = ?, InputSort = ?, InputWidth = 120 "
                                "WHERE TableName = 'CLIENTINFO' AND OldFieldName = ?"),
                 {f.cls, ++sort, QString::fromLatin1(f.field)});
    // Sizes are in KB; the listed size text comes from kb * 1024 bytes (182 gives 186368) while
    // the stored content is the one-character "x".
    const struct {
      const char* title;
      const char* ext;
      const char* remark;
      int kb;
    } files[] = {{"2024年度合同", ".docx", "盖章版本", 182},
                 {"产品报价单", ".xlsx", "含税价", 1536},
                 {"现场照片", ".jpg", "", 2400}};
    for (const auto& f : files)
      InsertAttachment(db,
                       {client, QString::fromUtf8(f.title), QString::fromUtf8(f.ext), QString::fromUtf8(f.remark),
                        AttachmentSizeText(qint64(f.kb) * 1024)},
                       "x");
    // Each contact is dated by its day of May 2024: input at 9:00, contact begun at 10:30, next
    // contact on the same day of June. The four rows are what the contact page must list.
    const struct {
      const char* type;
      const char* mode;
      const char* content;
      const char* course;
      int day;
    } contacts[] = {{"客户开发", "电话", "首次电话联系，介绍产品", "继续联系", 1},
                    {"销售促进", "拜访", "上门演示，客户对价格有疑问", "继续联系", 8},
                    {"销售促进", "邮件", "发送报价单和合同草稿", "客户成交", 15},
                    {"定期关怀", "网络聊天工具", "节日问候", "继续联系", 30}};
    // Contact IDs run K1 to K4 through the pre-increment.
    int n = 0;
    for (const auto& c : contacts)
      db.execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,InputDate,ContactBeginTime,ContactType,"
                                "ContactMode,ContactAddress,ContactContent,ContactCourse,NextContactDate) "
                                "VALUES(?,?,?,?,?,?,?,?,?,?)"),
                 {QStringLiteral("K%1").arg(++n), client, QDateTime(QDate(2024, 5, c.day), QTime(9, 0)),
                  QDateTime(QDate(2024, 5, c.day), QTime(10, 30)), QString::fromUtf8(c.type), QString::fromUtf8(c.mode),
                  QStringLiteral("杭州"), QString::fromUtf8(c.content), QString::fromUtf8(c.course),
                  QDateTime(QDate(2024, 6, c.day), QTime(9, 0))});
  }
  // The window goes first, before the world and database it was built on, and Fmain is cleared so
  // the global does not point at a deleted window.
  void TearDown() override {
    window.reset();
    Fmain = nullptr;
    m_world.stop();
    m_db.reset();
  }

  // Set in SetUp and used by the test to open the group's node in the customer view.
  int group = 0;
  QString client;
  std::unique_ptr<MainWindow> window;
  MessageBoxHook boxes;

 private:
  vmtest::ProgramWorld m_world;
  std::unique_ptr<vmtest::TempDatabase> m_db;
};

// Walks the person, fast-input, attachment and contact pages, then the three dialogs over the
// window, checking each and saving its look.
TEST_F(RecordPagesLookTest, PagesAndDialogs) {
  window = std::make_unique<MainWindow>();
  Fmain = window.get();
  window->setTrayAvailableOverride(false);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->resize(1180, 720);
  CatalogRow node;
  node.ID = group;
  node.IsGroup = 1;
  node.Caption = QStringLiteral("客户");
  // Opening the group node fills the view; locate then moves QryViewClient to the client, so every
  // editor page shows that record.
  window->FClientView->OpenNode(node);
  ASSERT_TRUE(DM->QryViewClient->locate(QStringLiteral("ClientID"), client));
  RecordEditor* editor = window->FEditor;

  // Dates show whole: in the person page's boxes and the fast-input page.
  window->PageControlM->setCurrentWidget(editor->TabSheetPerson);
  ASSERT_TRUE(vmtest::WaitForState([&] { return editor->TabSheetPerson->isVisible(); }));
  // Each round can post further layout requests for nested layouts, so several rounds are sent
  // before any width is measured.
  for (int round = 0; round < 10; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (const char* name : {"EdtBirthday", "cxHComDay"}) {
    auto* box = editor->widget(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr) << name;
    auto* line = box->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // The edit must be at least 4 pixels wider than its text's advance.
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(line->text()) + 4)
        << name << " shows " << line->text().toStdString() << " whole";
  }
  save(window.get(), QStringLiteral("record-page-person"));
  window->PageControlM->setCurrentWidget(editor->TabSheetFastInput);
  ASSERT_TRUE(vmtest::WaitForState([&] { return editor->TabSheetFastInput->isVisible(); }));
  save(window.get(), QStringLiteral("record-page-fast-input"));

  window->PageControlM->setCurrentWidget(editor->TabSheetAttachment);
  // EXPECT rather than ASSERT, so the screenshot and button check still run if the rows are late.
  EXPECT_TRUE(vmtest::WaitForState([&] { return editor->FAttachmentPage->cxGridAttachDB->model()->rowCount() == 3; }));
  expectButtonsShown(editor->FAttachmentPage->bxbarAtt);
  save(window.get(), QStringLiteral("record-page-attachments"));

  window->PageControlM->setCurrentWidget(editor->TabSheetContact);
  EXPECT_TRUE(vmtest::WaitForState([&] { return editor->FContactPage->cxGridContactDB->model()->rowCount() == 4; }));
  expectButtonsShown(editor->FContactPage->bxbarAction);
  // The search button is not one of the bar's actions, so its visibility is checked on its own.
  EXPECT_TRUE(editor->FContactPage->btnSeach->isVisible());
  save(window.get(), QStringLiteral("record-page-contacts"));

  // The dialogs over the main window.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("2024年度合同.final.docx"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 186368 bytes is 182 × 1024, which the dialog must show as "182 KB" once the path is set.
    f.write(QByteArray(186368, 'x'));
  }
  auto* attachment = new AttachmentDialog(window.get());
  // With delete-on-close off, the explicit delete below is the dialog's only deletion even if it
  // closes meanwhile.
  attachment->setAttribute(Qt::WA_DeleteOnClose, false);
  attachment->edtPath->setText(path);
  attachment->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(attachment));
  EXPECT_EQ(attachment->edtFileSize->text(), QStringLiteral("182 KB"));
  expectFits(attachment);
  save(attachment, QStringLiteral("dialog-attachment"));
  delete attachment;

  auto* update = new AttachmentWriteBackDialog(window.get());
  update->addItem(QStringLiteral("morb_2024A1b2c3.final.docx"), 1);
  update->addItem(QStringLiteral("morb_产品x9Y8z7.xlsx"), 2);
  update->addItem(QStringLiteral("morb_现场Q1w2e3.jpg"), 3);
  // Only the first of the three items is checked, so the screenshot shows both states.
  update->chklst1->item(0)->setCheckState(Qt::Checked);
  update->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(update));
  expectFits(update);
  save(update, QStringLiteral("dialog-update-files"));
  delete update;

  // The contact dialog is built over QryContact, so the query must already be open.
  ASSERT_TRUE(DM->QryContact->isOpen());
  auto* contact = new ContactDialog(window.get());
  contact->FMode = 2;
  contact->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(contact));
  // The name box must show the client the view was moved to in the set-up.
  EXPECT_EQ(contact->cxCName->text(), QStringLiteral("张三丰"));
  expectFits(contact);
  save(contact, QStringLiteral("dialog-contact"));
  contact->cxBtnNoClick();
  delete contact;
}

}  // namespace

// The reminder window on every engine against a fixed clock: five counted,
// coloured pages over a small fixture (one record above the user's level
// that must never show), the failure of one page while the others still
// count, "应用" and Config.ini, the double clicks (grid, details, the
// reminded contact record, dismissal) and "更新到主窗口".

#include "controls/calendar/LunarMonthCalendar.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/records/ContactStore.h"
#include "core/reminders/LunarBirthday.h"
#include "dialogs/records/ContactDialog.h"
#include "dialogs/tools/ReminderWindow.h"
#include "platform/database/Query.h"
#include "platform/files/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vm;
using vmtest::CustomerBuilder;

// Prints QString values as quoted text in gtest failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The fixed moment every test runs at; the fixture places its birthdays and contacts relative to
// it.
const QDateTime kNow(QDate(2026, 6, 10), QTime(9, 0, 30));

// Writes a picture only when VOMARK_SCREENSHOT_DIR is set; otherwise it returns at once, so
// ordinary runs produce no files.
void saveScreenshot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("VOMARK_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QApplication::processEvents();
  QTest::qWait(50);  // for a person's eyes: whatever still moves settles
  ASSERT_TRUE(window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Each test runs as non-system user U1 at level 5, filtered to U1's records, with options reset to
// defaults plus a 7-day birthday window and a 5-minute contact window; the fixture is inserted
// before any window is shown.
class RemindWindowTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    m_session = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(5, QStringLiteral(" (UserID = 'U1') "), false, {}, QStringLiteral("U1")));
    // The global options are saved and reset so each test starts from the same values whatever an
    // earlier one changed; TearDown restores them.
    m_savedOptions = ProgramOptions;
    ProgramOptions = ProgramOptionsRecord{};
    ProgramOptions.BirthdayRemindDays = 7;
    ProgramOptions.PMinute = 5;
    fixture();
  }
  void TearDown() override {
    if (window) delete window.data();
    ProgramOptions = m_savedOptions;
    // Tests install a lambda capturing their locals; clearing it keeps later code from calling
    // into a finished test.
    OpenClientDetails = nullptr;
    m_session.reset();
    m_dm.reset();
    InstalledEngineTest::TearDown();
  }

  // The ID doubles as the name, the owner is U1 and both birthday reminders are on, so a record
  // reaches the birthday pages as soon as its dates are due.
  QString customer(const QString& id, int range = 0) {
    return CustomerBuilder(db())
        .id(id)
        .name(id)
        .owner(QStringLiteral("U1"))
        .range(range)
        .field(QStringLiteral("IsRmBday"), 1)
        .field(QStringLiteral("IsRmCnBday"), 1)
        .insert();
  }
  // The column name is spliced into the text; only the value and ID are bound.
  void set(const QString& id, const QString& column, const QVariant& value) {
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET %1 = ? WHERE ClientID = ?").arg(column), {value, id});
  }
  // The content is the contact's own ID, so the editor tests can tell which contact was opened.
  void contact(const QString& id, const QString& client, const QDateTime& next, int dismissed = 0) {
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, NextContactDate, IsRemindOver, "
                                "ContactContent) VALUES(?, ?, ?, ?, ?)"),
                 {id, client, next, dismissed, id});
  }

  // Two birthdays, a lunar birthday, an anniversary, contacts within the
  // week (one of them later in the minute window) and a record above the
  // user's level with everything due.
  void fixture() {
    const QDate today = kNow.date();
    // 张三's birthday falls two days after the clock's day and 李四's five, both within the 7-day
    // window.
    for (const QString& id : {QStringLiteral("张三"), QStringLiteral("李四")}) {
      customer(id);
      set(id, QStringLiteral("Birthday"), QDate(1980, 6, id == QStringLiteral("张三") ? 12 : 15));
    }
    // 王五's lunar birthday is the lunar date two days ahead, with a year prefix, and his
    // anniversary falls on the next day.
    customer(QStringLiteral("王五"));
    set(QStringLiteral("王五"), QStringLiteral("CnBirthday"),
        QStringLiteral("1970年") + LunarDateText(today.addDays(2)));
    set(QStringLiteral("王五"), QStringLiteral("ComDay"), QDate(2001, 6, 11));
    // c-first is three days ahead; c-now is today, 90 seconds after the clock, so it lies inside
    // the 5-minute window of the real-time page.
    contact(QStringLiteral("c-first"), QStringLiteral("王五"), QDateTime(today.addDays(3), QTime(8, 0)));
    contact(QStringLiteral("c-now"), QStringLiteral("王五"), QDateTime(today, QTime(9, 2)));

    // HIDDEN has range 5 with a birthday, anniversary, lunar birthday and contact all due today;
    // the expected counts leave it out on every page.
    customer(QStringLiteral("HIDDEN"), 5);
    set(QStringLiteral("HIDDEN"), QStringLiteral("Birthday"), QDate(1980, 6, 10));
    set(QStringLiteral("HIDDEN"), QStringLiteral("ComDay"), QDate(1980, 6, 10));
    set(QStringLiteral("HIDDEN"), QStringLiteral("CnBirthday"), QStringLiteral("1970年") + LunarDateText(today));
    contact(QStringLiteral("c-hidden"), QStringLiteral("HIDDEN"), QDateTime(today, QTime(9, 1)));
  }

  // The window reports to the fake services, whose Calls the tests read; the QPointer shows when
  // the window is freed.
  ReminderWindow* show() {
    window = new ReminderWindow(services);
    window->show();
    return window;
  }
  QString tab(ReminderWindow::Page page) const { return window->PageCtl_Remind->tabText(page); }
  // Picks the dataset behind a page and returns the field for every row as text, in the dataset's
  // order; any page not named earlier falls to the real-time contact query.
  QStringList column(ReminderWindow::Page page, const QString& field) const {
    QStringList out;
    Dataset* q = page == ReminderWindow::PageBirthday     ? DM->QryBirthdayRemind
                 : page == ReminderWindow::PageCnBirthday ? DM->qrycnBirthday
                 : page == ReminderWindow::PageComDay     ? DM->QryComDayRemind
                 : page == ReminderWindow::PageContact    ? DM->QryContactRemind
                                                    : DM->QryDayContact;
    for (int r = 0; r < q->recordCount(); ++r) out << q->valueAt(r, q->fieldIndex(field)).toString();
    return out;
  }
  // Moving the grid's current index chooses the row a later double click acts on.
  void focusRow(ReminderWindow::Page page, int row) {
    QTableView* g = window->grid(page);
    g->setCurrentIndex(g->model()->index(row, 0));
  }
  int dismissed(const QString& contactId) {
    return QueryScalar(db(), QStringLiteral("SELECT IsRemindOver FROM CONTACT WHERE ContactID = ?"), {contactId})
        .toInt();
  }

  // Fixed for the whole test; as a member it is set before SetUp runs the fixture.
  vmtest::TestClock clock{kNow};
  vmtest::TempProgramFolder folder;  // Config.ini of "应用"
  vmtest::FakeMainWindowServices services;
  MessageBoxHook boxes;
  QPointer<ReminderWindow> window;

 private:
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
  ProgramOptionsRecord m_savedOptions;
};

// With c-first gone each contact page counts just c-now, which the 10-minute window still holds;
// with rows on every page each tab is sky blue.
TEST_P(RemindWindowTest, FivePagesCountedAndColoured) {
  ProgramOptions.RemindPageIndex = 2;
  ProgramOptions.PMinute = 10;
  ProgramOptions.IsRemind = false;
  db().execute(QStringLiteral("DELETE FROM CONTACT WHERE ContactID = 'c-first'"));
  show();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("提醒窗口"));
  EXPECT_EQ(tab(ReminderWindow::PageBirthday), QStringLiteral("生日(2)"));
  EXPECT_EQ(tab(ReminderWindow::PageCnBirthday), QStringLiteral("农历生日(1)"));
  EXPECT_EQ(tab(ReminderWindow::PageComDay), QStringLiteral("纪念日(1)"));
  EXPECT_EQ(tab(ReminderWindow::PageContact), QStringLiteral("联系(1)"));
  EXPECT_EQ(tab(ReminderWindow::PageDayContact), QStringLiteral("实时联系(1)"));
  EXPECT_EQ(column(ReminderWindow::PageBirthday, QStringLiteral("ClientID")), (QStringList{"张三", "李四"}));
  // Tday is the days still to go: 2 for 张三 and 5 for 李四.
  EXPECT_EQ(column(ReminderWindow::PageBirthday, QStringLiteral("Tday")), (QStringList{"2", "5"}));
  EXPECT_EQ(column(ReminderWindow::PageCnBirthday, QStringLiteral("Tday")), QStringList{"2"});
  EXPECT_EQ(column(ReminderWindow::PageComDay, QStringLiteral("ClientID")), QStringList{"王五"});
  EXPECT_EQ(column(ReminderWindow::PageDayContact, QStringLiteral("vName")), QStringList{"王五"});

  for (int page = 0; page < ReminderWindow::PageCount; ++page)
    EXPECT_EQ(window->TabBar->tabBackground(page), ReminderWindow::SkyBlue()) << page;
  EXPECT_EQ(window->bottomPanel(ReminderWindow::PageBirthday)->palette().color(QPalette::Window), ReminderWindow::SkyBlue());
  EXPECT_TRUE(window->grid(ReminderWindow::PageBirthday)->isColumnHidden(4));  // 客户编号

  // The controls mirror the options: page 2, 7 days, "10分钟", reminders off, and the lunar calendar
  // showing the clock's date.
  EXPECT_EQ(window->PageCtl_Remind->currentIndex(), 2);
  EXPECT_EQ(window->SpinEdt_Day->value(), 7);
  EXPECT_EQ(window->CBoxConatctMinter->currentText(), QStringLiteral("10分钟"));
  EXPECT_FALSE(window->chkRemind->isChecked());
  EXPECT_TRUE(window->pnl_Cale->isVisible());
  EXPECT_EQ(window->ChnCalendar1->DateTime(), kNow.date());
  EXPECT_TRUE(boxes.records().isEmpty());

  // No caption or button is cut.
  QApplication::processEvents();
  // Every visible label or button must be at least as wide as its minimum size hint.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
  }
  saveScreenshot(window, QStringLiteral("remind-window"));
}

TEST_P(RemindWindowTest, EmptyPagesAndTheLunarSwitch) {
  ProgramOptions.BirthdayRemindDays = 0;
  ProgramOptions.cnBirthdayRemind = false;
  ProgramOptions.RemindViewCnday = false;
  ProgramOptions.PMinute = 7;  // not in the list
  show();
  // A zero-day window empties the birthday page, whose tab falls back to the palette's button
  // colour.
  EXPECT_EQ(tab(ReminderWindow::PageBirthday), QStringLiteral("生日(0)"));
  EXPECT_EQ(window->TabBar->tabBackground(ReminderWindow::PageBirthday), window->palette().color(QPalette::Button));
  // With lunar reminders off the tab shows its plain caption with no count and the grid stays
  // empty; RemindViewCnday off hides the calendar.
  EXPECT_EQ(tab(ReminderWindow::PageCnBirthday), QStringLiteral("农历生日提醒"));
  EXPECT_EQ(window->grid(ReminderWindow::PageCnBirthday)->model()->rowCount(), 0);
  EXPECT_FALSE(window->pnl_Cale->isVisible());
  // 7 minutes is not one of the combo's entries, so nothing is selected.
  EXPECT_EQ(window->CBoxConatctMinter->currentIndex(), -1);
}

TEST_P(RemindWindowTest, AFailingPageSaysSoAndTheOthersStillCount) {
  // Renaming ComDay breaks only the anniversary query: one box ending in code 302, that tab loses
  // its count, and the other pages still count.
  db().execute(QStringLiteral("ALTER TABLE CLIENTINFO RENAME COLUMN ComDay TO ComDayOld"));
  show();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.endsWith(
      QStringLiteral("\r\n可能是数据库中某条记录的纪念日日期不正确,请检查并修改!\r\n错误代码 302 ")));
  EXPECT_EQ(tab(ReminderWindow::PageComDay), QStringLiteral("纪念日提醒"));
  EXPECT_EQ(tab(ReminderWindow::PageBirthday), QStringLiteral("生日(2)"));
  EXPECT_EQ(tab(ReminderWindow::PageCnBirthday), QStringLiteral("农历生日(1)"));

  boxes.clear();
  // Breaking NextContactDate as well makes the refresh raise three boxes: the anniversary one
  // again, then both contact pages with code 303.
  db().execute(QStringLiteral("ALTER TABLE CONTACT RENAME COLUMN NextContactDate TO NextOld"));
  window->btn_RefreshClick();
  ASSERT_EQ(boxes.records().size(), 3);  // anniversaries, contacts, real-time contacts
  for (int i : {1, 2})
    EXPECT_TRUE(boxes.records()[i].text.endsWith(
        QStringLiteral("可能是数据库中某条记录的下次联系日期不正确,请检查并修改!\r\n错误代码 303 ")));
}

TEST_P(RemindWindowTest, ApplyBringsDismissedContactsBackAndWritesItsKeys) {
  // The file holds a key and a section the window does not use; both must survive its write.
  folder.write(QStringLiteral("Config.ini"), "[Others]\r\nMyOwnKey=keep me\r\nPMinute=5\r\n[Zeta]\r\nX=1\r\n");
  ProgramOptions.RemindPageIndex = 3;
  ProgramOptions.RemindViewCnday = false;
  // c-gone is already dismissed, so the real-time page counts only c-now at first.
  contact(QStringLiteral("c-gone"), QStringLiteral("王五"), QDateTime(kNow.date(), QTime(9, 3)), 1);
  show();
  EXPECT_EQ(tab(ReminderWindow::PageDayContact), QStringLiteral("实时联系(1)"));
  window->SpinEdt_Day->setValue(3);
  // Entry 2 stands for 10 minutes.
  window->CBoxConatctMinter->setCurrentIndex(2);
  // 应用 stores the options, clears the dismissal of c-gone and writes Config.ini, but does not
  // rerun the pages; only the refresh counts c-gone and narrows birthdays to the 3-day window,
  // leaving 张三 at two days.
  window->btn_SetClick();
  EXPECT_EQ(ProgramOptions.BirthdayRemindDays, 3);
  EXPECT_EQ(ProgramOptions.PMinute, 10);
  EXPECT_EQ(dismissed(QStringLiteral("c-gone")), 0);
  EXPECT_EQ(tab(ReminderWindow::PageDayContact), QStringLiteral("实时联系(1)"));  // not run again
  window->btn_RefreshClick();
  EXPECT_EQ(tab(ReminderWindow::PageDayContact), QStringLiteral("实时联系(2)"));
  EXPECT_EQ(tab(ReminderWindow::PageBirthday), QStringLiteral("生日(1)"));  // three days ahead now

  IniFile ini(folder.filePath(QStringLiteral("Config.ini")));
  EXPECT_EQ(ini.readString("Remind", "Birthday"), QStringLiteral("3"));
  EXPECT_EQ(ini.readString("Others", "PMinute"), QStringLiteral("10"));
  EXPECT_EQ(ini.readString("Others", "RemindPageIndex"), QStringLiteral("3"));
  EXPECT_EQ(ini.readString("Others", "RemindViewCnday"), QStringLiteral("0"));
  EXPECT_EQ(ini.readString("Others", "MyOwnKey"), QStringLiteral("keep me"));
  EXPECT_EQ(ini.readString("Zeta", "X"), QStringLiteral("1"));

  // With no entry chosen, 应用 stores 5 minutes.
  window->CBoxConatctMinter->setCurrentIndex(-1);
  window->btn_SetClick();
  EXPECT_EQ(ProgramOptions.PMinute, 5);
  // The reminder checkbox updates IsRemind as soon as it is clicked, without 应用.
  window->chkRemind->click();
  EXPECT_EQ(ProgramOptions.IsRemind, window->chkRemind->isChecked());
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(RemindWindowTest, DoubleClicksOnCustomerPages) {
  QStringList details;
  // Collects the IDs passed to the details opener instead of opening anything.
  OpenClientDetails = [&](const QString& id) { details << id; };
  show();
  // The main grid is not open: the birthday page does nothing, the lunar
  // page still opens the details.
  focusRow(ReminderWindow::PageBirthday, 1);
  window->GridDblClick(ReminderWindow::PageBirthday);
  focusRow(ReminderWindow::PageCnBirthday, 0);
  window->GridDblClick(ReminderWindow::PageCnBirthday);
  EXPECT_EQ(services.Calls, QStringList{});
  EXPECT_EQ(details, QStringList{"王五"});

  // Once the main grid's dataset is open, a double click on any of the three customer pages both
  // locates the record in the main window and opens its details.
  DM->QryViewClient->setSql(QStringLiteral("SELECT * FROM CLIENTINFO"));
  DM->QryViewClient->open();
  details.clear();
  focusRow(ReminderWindow::PageBirthday, 1);
  QTableView* birthdays = window->grid(ReminderWindow::PageBirthday);
  // Emitting the grid's own doubleClicked checks that the signal reaches GridDblClick.
  emit birthdays->doubleClicked(birthdays->currentIndex());  // through the grid's own signal
  focusRow(ReminderWindow::PageComDay, 0);
  window->GridDblClick(ReminderWindow::PageComDay);
  window->GridDblClick(ReminderWindow::PageCnBirthday);
  EXPECT_EQ(services.Calls, (QStringList{"locateClient:李四", "locateClient:王五", "locateClient:王五"}));
  EXPECT_EQ(details, (QStringList{"李四", "王五", "王五"}));
}

TEST_P(RemindWindowTest, DoubleClicksOnContactPagesEditTheRemindedRecord) {
  show();
  // Answers the contact editor when it comes up: which record it edits.
  QStringList edited;
  // The editor runs modally, so its answer is queued with a zero-delay timer before the double
  // click; it fires inside the editor's loop, records client, name, content and mode, and cancels.
  const auto answerEditor = [&] {
    QTimer::singleShot(0, [&] {
      auto* editor = qobject_cast<ContactDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(editor, nullptr);
      // The fixture's contents are the contacts' IDs.
      edited << editor->FClientID + "/" + editor->FClientName + "/" + editor->cxContactContent->toPlainText() + "/" +
                    QString::number(editor->FMode);
      editor->cxBtnNoClick();
    });
  };
  // The customer's first contact is c-now; the contact page reminds of
  // c-first, a later one.
  ASSERT_EQ(column(ReminderWindow::PageContact, QStringLiteral("ContactID")), (QStringList{"c-now", "c-first"}));
  // Row 1 is c-first: the editor must open that contact, not the customer's first one, and
  // cancelling leaves it undismissed.
  focusRow(ReminderWindow::PageContact, 1);
  answerEditor();
  window->GridDblClick(ReminderWindow::PageContact);
  EXPECT_EQ(dismissed(QStringLiteral("c-first")), 0);

  focusRow(ReminderWindow::PageDayContact, 0);
  answerEditor();
  // A double click on the real-time page opens c-now and marks it dismissed; cancelling the editor
  // does not undo that.
  window->GridDblClick(ReminderWindow::PageDayContact);
  EXPECT_EQ(edited, (QStringList{"王五/王五/c-first/2", "王五/王五/c-now/2"}));
  EXPECT_EQ(dismissed(QStringLiteral("c-now")), 1);
  // The refresh drops c-now from the count; 应用 clears the dismissal again, so the next refresh
  // counts it once more.
  window->btn_RefreshClick();
  EXPECT_EQ(tab(ReminderWindow::PageDayContact), QStringLiteral("实时联系(0)"));
  window->btn_SetClick();
  window->btn_RefreshClick();
  EXPECT_EQ(tab(ReminderWindow::PageDayContact), QStringLiteral("实时联系(1)"));
}

// Editing a reminded contact leaves the main window's contact list on its
// own customer; that list and the reminder's pages show the saved change.
TEST_P(RemindWindowTest, EditingARemindedContactKeepsTheContactPagesList) {
  show();
  // The main window's contact list, which the edits must not move to another customer.
  Dataset* page = DM->QryContact;
  // Edits row 1 of the contact page, c-first, and saves through the editor's confirm button; the
  // text is set inside the modal loop through a zero-delay timer.
  const auto editFirstContact = [&](const QString& content) {
    focusRow(ReminderWindow::PageContact, 1);
    QTimer::singleShot(0, [content] {
      auto* editor = qobject_cast<ContactDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(editor, nullptr);
      editor->cxContactContent->setPlainText(content);
      editor->cxBtnYesClick();
    });
    window->GridDblClick(ReminderWindow::PageContact);
  };
  // The page lists another customer: it still does afterwards.
  db().execute(
      QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, ContactContent) VALUES('c-zs', '张三', '张三的')"));
  // First the list shows only 张三's contact.
  page->setSql(ContactListSql(QStringLiteral("张三")));
  page->open();
  editFirstContact(QStringLiteral("改过一次"));
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT ContactContent FROM CONTACT WHERE ContactID = 'c-first'")).toString(),
      QStringLiteral("改过一次"));
  // The reminder's own page shows the saved text, not the one it read.
  EXPECT_EQ(column(ReminderWindow::PageContact, QStringLiteral("ContactContent")),
            (QStringList{QStringLiteral("c-now"), QStringLiteral("改过一次")}));
  EXPECT_EQ(page->sql(), ContactListSql(QStringLiteral("张三")));
  // The list keeps its SQL and still shows just c-zs.
  ASSERT_EQ(page->recordCount(), 1);
  EXPECT_EQ(page->text(QStringLiteral("ContactID")), QStringLiteral("c-zs"));

  // The page lists the reminded customer: the change shows there.
  page->close();
  // Now the list is on the reminded customer: after the edit it holds the saved text and is back
  // in Browse.
  page->setSql(ContactListSql(QStringLiteral("王五")));
  page->open();
  editFirstContact(QStringLiteral("改过两次"));
  ASSERT_TRUE(page->locate(QStringLiteral("ContactID"), QStringLiteral("c-first")));
  EXPECT_EQ(page->text(QStringLiteral("ContactContent")), QStringLiteral("改过两次"));
  EXPECT_EQ(page->state(), Dataset::State::Browse);
}

TEST_P(RemindWindowTest, UpdateToMainWindowAndClose) {
  show();
  // cxButton2 hands the birthday page's SQL to the main window and cxButton1 the lunar page's, in
  // that order, each as an OpenViewSql call.
  window->cxButton2->click();
  window->cxButton1->click();
  ASSERT_EQ(services.Calls.size(), 2);
  const QString birthdaySql = services.Calls[0].mid(QStringLiteral("OpenViewSql:").size());
  EXPECT_EQ(birthdaySql, DM->QryBirthdayRemind->sql());
  EXPECT_EQ(services.Calls[1].mid(QStringLiteral("OpenViewSql:").size()), DM->qrycnBirthday->sql());
  // The handed-on text runs by itself and lists what the page listed.
  Query q(db());
  q.open(birthdaySql);
  QStringList ids;
  while (q.next()) ids << q.text(QStringLiteral("ClientID"));
  EXPECT_EQ(ids, (QStringList{"张三", "李四"}));

  // Escape closes the window; once events and deferred deletes are flushed, the QPointer shows it
  // was freed.
  QTest::keyClick(window, Qt::Key_Escape);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

// Runs every test above once per engine.
VM_INSTANTIATE_ENGINE_TEST(RemindWindowTest);

}  // namespace

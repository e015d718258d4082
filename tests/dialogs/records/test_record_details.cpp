// The details window on each engine, driven through its widgets: the
// summary and who may make the record public, the listing and its copy,
// the property grid, the owner change, and records that are not there.
#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/PersonName.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/records/RecordDetailsDialog.h"
#include "dialogs/records/RecordGroupsDialog.h"
#include "dialogs/users/OwnerChangeDialog.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vm;

// Lets gtest print QString values as quoted text in failure messages instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// Prints a QStringList as its items joined by "|" inside brackets.
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Runs `act` on the next modal window of class T once it is up.
template <class T>
void OnNextModal(std::function<void(T*)> act) {
  // A modal window blocks the caller in its own event loop, so the action is driven by a 10 ms
  // timer that keeps firing inside that loop until the active modal widget is a T; the caller must
  // arm it before the click that opens the window. The timer has no parent and frees itself with
  // deleteLater.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // The timer stops before act runs, so act is called once even if it spins an event loop of
      // its own.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start();
}

// A 40×60 blue image encoded as JPEG in memory, used as a readable photo.
QByteArray JpegBytes() {
  QImage image(40, 60, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

// Owners 李四 (销售部) and 王五 (财务部); the listed fields are 姓名, 办公电话,
// 生日, 登记日期 and the owner's name; the grid's fields 姓名, 生日, 个人备注 and
// 隶属分组.
class RecordDetailsTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // Nothing else is set up once the base has failed or skipped the test.
    if (HasFatalFailure() || IsSkipped()) return;
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(m_dm->ok());
    // editors holds right 103 and viewers none; the tests switch between them to grant or deny
    // that right.
    editors = vmtest::AddRightsGroup(db(), QStringLiteral("编辑组"), {103});
    viewers = vmtest::AddRightsGroup(db(), QStringLiteral("查看组"), {});
    li = vmtest::UserBuilder(db()).name(QStringLiteral("李四")).department(QStringLiteral("销售部")).insert();
    wang = vmtest::UserBuilder(db()).name(QStringLiteral("王五")).department(QStringLiteral("财务部")).insert();
    // Every CLIENTINFO field is first marked 1 on both flags; a 0 then selects a field, IsDetail =
    // 0 for the listing and IsModify = 0 for the property grid, which is what the listing and grid
    // tests expect.
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsDetail = 1, IsModify = 1 WHERE TableName = 'CLIENTINFO'"));
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsDetail = 0 WHERE TableName = 'CLIENTINFO' AND OldFieldName IN "
                                "('ClientName','COTel','Birthday','InputDate','Name')"));
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsModify = 0 WHERE TableName = 'CLIENTINFO' AND OldFieldName IN "
                                "('ClientName','Birthday','Remark','ClassView')"));
    // By default the session is a system login holding right 103.
    loginAs(QStringLiteral("管理员"), true, editors);
  }
  void TearDown() override {
    delete dialog.data();
    m_session.reset();
    m_dm.reset();
    InstalledEngineTest::TearDown();
  }
  // The old session is released before the new one is made, so only one session scope is alive at
  // a time.
  void loginAs(const QString& userId, bool system, const QString& module) {
    m_session.reset();
    m_session = std::make_unique<vmtest::SessionScope>(vmtest::ViewerSession(100, {}, system, module, userId));
  }
  // Inserts a 张三 record owned by owner, with range 3, fixed company, phone, number, group, dates
  // and a two-line remark; returns its ClientID.
  QString record(const QString& owner, bool isPublic = false) {
    return vmtest::CustomerBuilder(db())
        .name(QStringLiteral("张三"))
        .owner(owner)
        .publicRecord(isPublic)
        .range(3)
        .field(QStringLiteral("COName"), QStringLiteral("蓝天公司"))
        .field(QStringLiteral("COTel"), QStringLiteral("010-12345678"))
        .field(QStringLiteral("AutoID"), QStringLiteral("A0007"))
        .field(QStringLiteral("ClassView"), QStringLiteral("客户"))
        .field(QStringLiteral("Birthday"), QDateTime(QDate(1990, 5, 6), QTime(0, 0)))
        .field(QStringLiteral("InputDate"), QDateTime(QDate(2024, 3, 1), QTime(9, 30)))
        .field(QStringLiteral("Remark"), QStringLiteral("第一行\r\n第二行"))
        .insert();
  }
  // FClientID must be set before show(), by which point the tests expect the record on screen; the
  // dialog is kept in the member so TearDown frees any left open.
  QPointer<RecordDetailsDialog> open(const QString& clientId, Dataset* view = nullptr) {
    dialog = new RecordDetailsDialog(db(), view);
    dialog->FClientID = clientId;
    dialog->show();
    return dialog;
  }
  // The column name is spliced into the text and only the ID is bound, so name must be a plain
  // column name.
  QVariant column(const QString& id, const QString& name) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(name), {id});
  }
  // Makes the engine refuse any change of CLIENTINFO.UserID.
  void refuseOwnerChanges() {
    QSqlQuery q(db().handle());
    QStringList statements;
    // SQLite gets a trigger that aborts any update of UserID; the other engine gets a PL/pgSQL
    // function and row trigger that raise only when UserID actually changes. Both raise "owner
    // locked", which the failure case looks for in the box text.
    if (engine() == DbEngine::SQLite) {
      statements << QStringLiteral("CREATE TRIGGER keep_owner BEFORE UPDATE OF UserID ON CLIENTINFO BEGIN SELECT "
                                   "RAISE(ABORT, 'owner locked'); END");
    } else {
      statements << QStringLiteral("CREATE FUNCTION keep_owner() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                                   "NEW.UserID IS DISTINCT FROM OLD.UserID THEN RAISE EXCEPTION 'owner locked'; END "
                                   "IF; RETURN NEW; END $$")
                 << QStringLiteral("CREATE TRIGGER keep_owner BEFORE UPDATE ON CLIENTINFO FOR EACH ROW EXECUTE "
                                   "FUNCTION keep_owner()");
    }
    // ASSERT only leaves this helper; the message carries the engine's own error text.
    for (const QString& s : statements) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
  }

  QString editors, viewers, li, wang;
  MessageBoxHook boxes;
  // Tests delete the dialog between cases; the QPointer turns null once it is freed, so TearDown's
  // delete then does nothing.
  QPointer<RecordDetailsDialog> dialog;

 private:
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
};

// One case empties the mobile number, the other the office phone; the caption of the empty number
// must be hidden while the other stays visible. LastModifyDate lives in CLIENTMAIN, whose CMID is
// the record's ClientID.
TEST_P(RecordDetailsTest, SummaryShowsTheRecordAndHidesEmptyPhoneCaptions) {
  const struct {
    const char* what;
    QString mobile, tel;
  } cases[] = {
      {"no mobile", {}, QStringLiteral("010-1")},
      {"no telephone", QStringLiteral("13800000000"), {}},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, since the update below changes its phones.
    const QString id = record(li);
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET MobileTel = ?, COTel = ? WHERE ClientID = ?"),
                 {c.mobile, c.tel, id});
    db().execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ? WHERE CMID = ?"),
                 {QDateTime(QDate(2024, 4, 2), QTime(0, 0)), id});
    open(id);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("信息"));
    EXPECT_EQ(dialog->pgcInfo->tabText(0), QStringLiteral("常    规"));
    EXPECT_EQ(dialog->lblName->text(), QStringLiteral("张三"));
    EXPECT_EQ(dialog->lblCompany->text(), QStringLiteral("蓝天公司"));
    EXPECT_EQ(dialog->lblKmob->isVisible(), !c.mobile.isEmpty()) << c.what;
    EXPECT_EQ(dialog->lblkTel->isVisible(), !c.tel.isEmpty()) << c.what;
    EXPECT_EQ(dialog->lblMob->text(), c.mobile);
    EXPECT_EQ(dialog->lblTel->text(), c.tel);
    // The input date keeps its time, while the last modification date is shown as a date only.
    EXPECT_EQ(dialog->lblInputDate->text(), QStringLiteral("2024-03-01 09:30:00"));
    EXPECT_EQ(dialog->lblLastDate->text(), QStringLiteral("2024-04-02"));
    EXPECT_EQ(dialog->lblClassView->text(), QStringLiteral("客户"));
    EXPECT_EQ(dialog->lblRange->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->lblAutoID->text(), QStringLiteral("A0007"));
    EXPECT_EQ(dialog->lblDept->text(), QStringLiteral("销售部"));
    EXPECT_EQ(dialog->lblUserName->text(), QStringLiteral("李四"));
    EXPECT_TRUE(boxes.records().isEmpty());
    // The dialog is freed before the next case opens another one.
    delete dialog.data();
  }
}

// The table fits one rule: the public box is enabled only with right 103 and either a system login
// or the record's owner, while the owner button shows only for system logins.
TEST_P(RecordDetailsTest, PublicBoxFollowsTheRightAndTheOwner) {
  const struct {
    const char* what;
    bool system;
    bool right;
    bool own;
    bool enabled;
  } cases[] = {
      {"administrator with the right, other's record", true, true, false, true},
      {"administrator without the right", true, false, false, false},
      {"user with the right, own record", false, true, true, true},
      {"user with the right, other's record", false, true, false, false},
      {"user without the right, own record", false, false, true, false},
  };
  // One public record owned by 李四 serves every case; only the login changes.
  const QString id = record(li, true);
  for (const auto& c : cases) {
    // Owning cases log in as 李四, the others as 王五.
    loginAs(c.own ? li : wang, c.system, c.right ? editors : viewers);
    open(id);
    EXPECT_EQ(dialog->chkPublic->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(dialog->btnEdt->isVisible(), c.system) << c.what;
    delete dialog.data();
  }
}

// Unticking the box changes its caption and colour at once, red for public and green (0,128,0) for
// not, but IsPublic stays 1 in the table until 确认 writes 0.
TEST_P(RecordDetailsTest, PublicFlagChangesCaptionAtOnceAndIsWrittenOnConfirm) {
  const QString id = record(li, true);
  open(id);
  EXPECT_TRUE(dialog->chkPublic->isChecked());
  EXPECT_EQ(dialog->chkPublic->text(), QStringLiteral("公共信息"));
  EXPECT_EQ(dialog->chkPublic->palette().color(QPalette::WindowText), QColor(Qt::red));
  QTest::mouseClick(dialog->chkPublic, Qt::LeftButton);
  EXPECT_EQ(dialog->chkPublic->text(), QStringLiteral("非公共信息"));
  EXPECT_EQ(dialog->chkPublic->palette().color(QPalette::WindowText), QColor(0, 128, 0));
  EXPECT_EQ(column(id, QStringLiteral("IsPublic")).toInt(), 1) << "nothing stored before 确认";
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  EXPECT_EQ(column(id, QStringLiteral("IsPublic")).toInt(), 0);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_P(RecordDetailsTest, ListingShowsFilledFieldsWithDatesAndIsCopiedFromItsPageOnly) {
  const QString id = record(li);
  // With the office phone blanked, 办公电话 must drop out, leaving four lines of padded label, " : "
  // and value; dates appear without a time.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET COTel = '' WHERE ClientID = ?"), {id});
  open(id);
  const QStringList expected{
      PadPersonName(QStringLiteral("姓名")) + QStringLiteral(" : 张三"),
      PadPersonName(QStringLiteral("生日")) + QStringLiteral(" : 1990-05-06"),
      PadPersonName(QStringLiteral("登记日期")) + QStringLiteral(" : 2024-03-01"),
      PadPersonName(QStringLiteral("所属员工")) + QStringLiteral(" : 李四"),
  };
  QStringList lines = dialog->mmoInfo->toPlainText().split(QLatin1Char('\n'));
  // The fields' order is the view order; compare without it.
  std::sort(lines.begin(), lines.end());
  QStringList sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(lines, sorted) << "empty 办公电话 and fields with IsDetail = 1 are not listed";

  // The copy button shows only on page 1, the listing page.
  for (int page = 0; page < 3; ++page) {
    dialog->pgcInfo->setCurrentIndex(page);
    EXPECT_EQ(dialog->btnCopy->isVisible(), page == 1) << page;
  }
  dialog->pgcInfo->setCurrentIndex(1);
  // The clipboard is cleared first so stale contents cannot make the comparison pass.
  QApplication::clipboard()->clear();
  QTest::mouseClick(dialog->btnCopy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), dialog->mmoInfo->toPlainText());
}

TEST_P(RecordDetailsTest, AnOwnerWhoIsNotAnEmployeeAndAnUnknownRecord) {
  // GONE matches no employee: department and owner name stay blank and the listing comes out
  // empty, yet the name is still shown.
  const QString orphan = record(QStringLiteral("GONE"));
  open(orphan);
  EXPECT_EQ(dialog->lblName->text(), QStringLiteral("张三"));
  EXPECT_EQ(dialog->lblDept->text(), QString());
  EXPECT_EQ(dialog->lblUserName->text(), QString());
  EXPECT_EQ(dialog->mmoInfo->toPlainText(), QString());
  delete dialog.data();

  // An ID that matches no record leaves every field empty, shows no photo and disables the public
  // box; 确认 still accepts without any box.
  open(QStringLiteral("NO-SUCH-ID"));
  EXPECT_EQ(dialog->lblName->text(), QString());
  EXPECT_EQ(dialog->mmoInfo->toPlainText(), QString());
  EXPECT_TRUE(dialog->imgInfo->pixmap().isNull());
  EXPECT_FALSE(dialog->chkPublic->isEnabled());
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(boxes.records().isEmpty());
}

// A readable JPEG becomes a non-null pixmap; bytes that are no picture give a null one, and
// neither case shows a message box.
TEST_P(RecordDetailsTest, PhotoShownWhenReadableAndSilentlyLeftOutWhenNot) {
  const struct {
    const char* what;
    QByteArray bytes;
    bool shown;
  } cases[] = {
      {"a JPEG", JpegBytes(), true},
      {"not a picture", QByteArray("not a picture at all"), false},
  };
  for (const auto& c : cases) {
    const QString id = record(li);
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET Photo = ? WHERE ClientID = ?"), {c.bytes, id});
    open(id);
    EXPECT_EQ(!dialog->imgInfo->pixmap().isNull(), c.shown) << c.what;
    EXPECT_TRUE(boxes.records().isEmpty()) << c.what;
    delete dialog.data();
  }
}

TEST_P(RecordDetailsTest, PropertyGridShowsTheViewsRecordReadOnly) {
  const QString id = record(li);
  // A dataset over just this record is handed to the dialog, whose grid is built from it.
  Dataset view;
  view.setDatabase(&db());
  view.setSql(QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientID = '%1'").arg(id));
  view.open();
  open(id, &view);
  QTreeWidget* grid = dialog->vGridInfo;
  struct Row {
    QString caption, value;
    RecordDetailsDialog::RowEditor editor;
  };
  const QList<Row> expected{
      {QStringLiteral("姓名"), QStringLiteral("张三"), RecordDetailsDialog::RowEditor::Text},
      {QStringLiteral("个人备注"), QStringLiteral("第一行\r\n第二行"), RecordDetailsDialog::RowEditor::Memo},
      {QStringLiteral("生日"), QStringLiteral("1990-05-06"), RecordDetailsDialog::RowEditor::Date},
      {QStringLiteral("隶属分组"), QStringLiteral("客户"), RecordDetailsDialog::RowEditor::GroupButton},
  };
  // Exactly the four fields with IsModify = 0 appear.
  ASSERT_EQ(grid->topLevelItemCount(), expected.size());
  for (const Row& r : expected) {
    QTreeWidgetItem* row = nullptr;
    // Rows are found by caption, since their order is not checked.
    for (int i = 0; i < grid->topLevelItemCount(); ++i)
      if (grid->topLevelItem(i)->text(0) == r.caption) row = grid->topLevelItem(i);
    ASSERT_NE(row, nullptr) << r.caption.toStdString();
    EXPECT_EQ(row->text(1), r.value);
    // Each row keeps its editor kind under Qt::UserRole + 1 and its FieldID under Qt::UserRole,
    // and none can be edited in place.
    EXPECT_EQ(row->data(0, Qt::UserRole + 1).toInt(), static_cast<int>(r.editor)) << r.caption.toStdString();
    EXPECT_GT(row->data(0, Qt::UserRole).toInt(), 0) << "carries its FieldID";
    EXPECT_FALSE(row->flags() & Qt::ItemIsEditable);
    if (r.editor == RecordDetailsDialog::RowEditor::GroupButton) {
      // The group row's cell is a widget with a read-only line edit and a tool button that opens
      // the group chooser.
      QWidget* cell = grid->itemWidget(row, 1);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->findChild<QLineEdit*>()->toolTip(), QStringLiteral("请点击右边小按钮进行操作"));
      EXPECT_TRUE(cell->findChild<QLineEdit*>()->isReadOnly());
      bool looked = false;
      // Armed before the click, since the chooser runs modally; it must open on this record with
      // BtnYes hidden, and is closed with BtnClose.
      OnNextModal<RecordGroupsDialog>([&looked, id](RecordGroupsDialog* chooser) {
        looked = chooser->FClientID == id && chooser->BtnYes->isHidden();
        chooser->BtnClose->click();
      });
      // The cell sits on the field page, which is made current before it is clicked.
      dialog->pgcInfo->setCurrentWidget(dialog->tsField);
      QTest::mouseClick(cell->findChild<QToolButton*>(), Qt::LeftButton);
      EXPECT_TRUE(looked) << "the chooser opens to look only";
    }
  }
  // On the field page 确认 keeps the window open while the grid's query is.
  dialog->pgcInfo->setCurrentWidget(dialog->tsField);
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  // Back on the general page, 确认 closes the window.
  dialog->pgcInfo->setCurrentWidget(dialog->tsNormal);
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
}

// Three cases: another employee chosen, only the department changed so the owner stays 李四, and a
// write refused by the trigger, which must raise one critical box carrying the engine's message
// and leave the labels unchanged. The window stays open in every case.
TEST_P(RecordDetailsTest, OwnerChangeWritesTheChosenEmployeeOrReportsTheFailure) {
  const struct {
    const char* what;
    bool chooseUser;
    bool refused;
    QString owner, dept, user;  // expected afterwards
    int boxes;
  } cases[] = {
      {"another employee", true, false, wang, QStringLiteral("财务部"), QStringLiteral("王五"), 0},
      {"department without employee", false, false, li, QStringLiteral("销售部"), QStringLiteral("李四"), 0},
      {"the write fails", true, true, li, QStringLiteral("销售部"), QStringLiteral("李四"), 1},
  };
  for (const auto& c : cases) {
    // The refusing trigger stays in place for the rest of the test, which is why this case comes
    // last in the table.
    if (c.refused) refuseOwnerChanges();
    const QString id = record(li);
    open(id);
    ASSERT_TRUE(dialog->btnEdt->isVisible());
    boxes.clear();
    bool preselected = false;
    // Armed before the click, since the owner dialog runs modally; it checks that the current
    // owner is preselected, then picks 财务部 and, when the case asks, 王五.
    OnNextModal<OwnerChangeDialog>([&](OwnerChangeDialog* owner) {
      preselected = owner->cbbUser->currentText() == QStringLiteral("李四");
      owner->cbbDept->setCurrentIndex(owner->cbbDept->findText(QStringLiteral("财务部")));
      if (c.chooseUser) owner->cbbUser->setCurrentIndex(owner->cbbUser->findText(QStringLiteral("王五")));
      owner->btnOk->click();
    });
    QTest::mouseClick(dialog->btnEdt, Qt::LeftButton);
    EXPECT_TRUE(preselected) << c.what;
    EXPECT_EQ(column(id, QStringLiteral("UserID")).toString(), c.owner) << c.what;
    EXPECT_EQ(dialog->lblDept->text(), c.dept) << c.what;
    EXPECT_EQ(dialog->lblUserName->text(), c.user) << c.what;
    ASSERT_EQ(boxes.records().size(), c.boxes) << c.what;
    if (c.boxes) {
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
      EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("owner locked")));
    }
    EXPECT_TRUE(dialog->isVisible()) << c.what;
    delete dialog.data();
  }
}

TEST_P(RecordDetailsTest, OpenerMakesTheRegisteredWindowForTheRecordAndFreesIt) {
  const QString id = record(li);
  QPointer<RecordDetailsDialog> made;
  // RegisterFormClass hands back the factory it replaces, which is put back once the opener
  // returns; the replacement records the dialog it makes so its release can be checked.
  const FormFactory saved = RegisterFormClass(RecordDetailsDialog::staticMetaObject, [&](QWidget* owner) -> QWidget* {
    made = new RecordDetailsDialog(db(), nullptr, owner);
    return made;
  });
  QString shownName;
  // The opener runs the window modally, so the watcher is armed first; it reads the name shown and
  // cancels, which the opener reports as Rejected.
  OnNextModal<RecordDetailsDialog>([&](RecordDetailsDialog* info) {
    shownName = info->lblName->text();
    info->btnCancal->click();
  });
  EXPECT_EQ(ShowRecordDetails(id), QDialog::Rejected);
  RegisterFormClass(RecordDetailsDialog::staticMetaObject, saved);
  EXPECT_EQ(shownName, QStringLiteral("张三"));
  // Flushing deferred deletes lets a deleteLater issued for the window take effect before the
  // QPointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(made.isNull()) << "freed after its modal loop";
}

// Runs every test above once per engine.
VM_INSTANTIATE_ENGINE_TEST(RecordDetailsTest);

}  // namespace

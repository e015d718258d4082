// The contact-record editor on every engine: adding, cancelling, the close
// box, editing, the lists from dat/boxcfg.ini or the built-in ones, and the
// log line of a customer whose name has a quote.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/records/ContactStore.h"
#include "dialogs/records/ContactDialog.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

// gtest uses these to print QString and QStringList values in failure messages as UTF-8 text, with
// list items joined by |.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Item texts in order, so a whole list can be compared in one expectation.
QStringList items(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Each test runs once per database engine, through VM_INSTANTIATE_ENGINE_TEST.
class ContactDialogTest : public vmtest::EngineTest {
 protected:
  // Tables are installed and upgraded before the data module opens on them. The customer is owned
  // by U1, the same user the viewer session's filter names.
  void SetUp() override {
    EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    Session s = vmtest::ViewerSession(5, QStringLiteral(" (UserID = 'U1') "));
    s.UserName = QStringLiteral("测试员");
    m_session = std::make_unique<vmtest::SessionScope>(s);
    client = vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).owner(QStringLiteral("U1")).insert();
    // One section per list: 联系方式 gives two items and each other section gives one, as
    // ListsComeFromTheFileOrTheBuiltInsWhenItIsMissing expects.
    writeBoxCfg(
        "[联系方式]\r\n上门=\r\n短信=\r\n[客户性质]\r\n大客户=\r\n[联系性质]\r\n回访=\r\n[联系进程]\r\n成交=\r\n");
  }
  // Torn down in reverse order, so the session and the data module are gone before the engine's
  // teardown runs.
  void TearDown() override {
    m_session.reset();
    m_dm.reset();
    EngineTest::TearDown();
  }
  // The literal is UTF-8 source text, so it is converted and written to the file as GBK bytes.
  void writeBoxCfg(const char* utf8) {
    QStringEncoder gbk("GBK");
    m_folder.write(QStringLiteral("dat/boxcfg.ini"), gbk.encode(QString::fromUtf8(utf8)));
  }
  Dataset* q() const { return DM->QryContact; }
  // Reopens the contact list for the current client with ContactListSql, so it includes rows
  // inserted since the last open.
  void openList() {
    q()->close();
    q()->setSql(ContactListSql(client));
    q()->open();
  }
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }
  int logLines(const QString& remark) {
    return count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark = ?"), {remark});
  }
  // Mode 1 adds a contact for the given customer. The dialog is held by a QPointer, so tests
  // delete it only if it still exists.
  QPointer<ContactDialog> showAdd(const QString& id, const QString& name) {
    QPointer<ContactDialog> dlg = new ContactDialog;
    dlg->FMode = 1;
    dlg->FClientID = id;
    dlg->FClientName = name;
    dlg->show();
    return dlg;
  }
  // The list's current row, opened for editing.
  QPointer<ContactDialog> showEdit() {
    QPointer<ContactDialog> dlg = new ContactDialog;
    dlg->FMode = 2;
    dlg->show();
    return dlg;
  }
  // The list opened and the dialog shown adding (mode 1) a contact to
  // 张三 or editing (mode 2) the contact `existing`; null if it is missing.
  QPointer<ContactDialog> showAddOrEdit(int mode, const QString& existing) {
    openList();
    if (mode == 1) return showAdd(client, QStringLiteral("张三"));
    if (!q()->locate(QStringLiteral("ContactID"), existing)) return nullptr;
    return showEdit();
  }
  // The id is "K-" plus the content, so ids are predictable (for example K-一) and each content
  // string must be unique within a test.
  QString contact(const QString& content) {
    const QString id = QStringLiteral("K-%1").arg(content);
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,ContactContent) VALUES(?,?,?)"),
                 {id, client, content});
    return id;
  }

  // The builder's id for the customer. It is reassigned when a test deletes the customer and
  // builds it again.
  QString client;
  MessageBoxHook boxes;
  // Temporary program folder that holds dat/boxcfg.ini.
  vmtest::TempProgramFolder m_folder;

 private:
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
};

// Opening in add mode puts the query in Insert. Saving returns it to Browse, writes one row with a
// 36-character id and writes one log line.
TEST_P(ContactDialogTest, AddWritesTheRowAndTheLogLine) {
  openList();
  QPointer<ContactDialog> dlg = showAdd(client, QStringLiteral("张三"));
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("添加联系记录"));
  EXPECT_EQ(dlg->cxCName->text(), QStringLiteral("张三"));
  EXPECT_EQ(q()->state(), Dataset::State::Insert);
  EXPECT_EQ(dlg->cxInputDate->dateTime().date(), QDate::currentDate());
  dlg->cxContactAddress->setFocus();
  // Key presses carrying the text, as an input method delivers Chinese.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("公司"));
  QCoreApplication::sendEvent(dlg->cxContactAddress, &press);
  dlg->cxContactMode->setCurrentText(QStringLiteral("短信"));
  dlg->cxContactContent->setPlainText(QStringLiteral("第一行\n第二行"));
  dlg->cxContactBeginTime->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(10, 30)));
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  Query r(db());
  r.open(QStringLiteral("SELECT * FROM CONTACT WHERE ClientID = ?"), {client});
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.text(QStringLiteral("ContactID")).size(), 36);
  EXPECT_EQ(r.text(QStringLiteral("ContactAddress")), QStringLiteral("公司"));
  EXPECT_EQ(r.text(QStringLiteral("ContactMode")), QStringLiteral("短信"));
  // The line break typed as "\n" is stored as "\r\n".
  EXPECT_EQ(r.text(QStringLiteral("ContactContent")), QStringLiteral("第一行\r\n第二行"));
  // Checked through ContactExportText, which gives the time to the minute.
  EXPECT_EQ(ContactExportText(QStringLiteral("ContactBeginTime"), r.value(QStringLiteral("ContactBeginTime"))),
            QStringLiteral("2024-05-06 10:30"));
  EXPECT_FALSE(r.next());
  EXPECT_EQ(logLines(QStringLiteral("添加了一条联系记录,联系人为\"张三\"")), 1);
  if (dlg) delete dlg.data();
}

TEST_P(ContactDialogTest, CancelAndTheCloseBoxDiscard) {
  contact(QStringLiteral("原来的"));
  const struct {
    const char* what;
    int mode;
    bool closeBox;
  } cases[] = {
      {"add, cancel", 1, false}, {"add, close box", 1, true}, {"edit, cancel", 2, false}, {"edit, close box", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openList();
    QPointer<ContactDialog> dlg = new ContactDialog;
    dlg->FMode = c.mode;
    dlg->FClientID = client;
    dlg->FClientName = QStringLiteral("张三");
    dlg->show();
    dlg->cxContactContent->setPlainText(QStringLiteral("改过的"));
    // close() follows the same path as the window's close box.
    if (c.closeBox)
      dlg->close();
    else
      QTest::mouseClick(dlg->cxBtnNo, Qt::LeftButton);
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    // Only the original row remains, with its text unchanged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 1);
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ContactContent FROM CONTACT")).toString(),
              QStringLiteral("原来的"));
    if (dlg) delete dlg.data();
  }
  // None of the four ways out wrote a log line.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG")), 0);
}

TEST_P(ContactDialogTest, EditChangesTheCurrentRowAndLogsTheLookedUpName) {
  contact(QStringLiteral("一"));
  const QString second = contact(QStringLiteral("二"));
  openList();
  // The second contact becomes the current row, so the edit must leave K-一 as it was.
  ASSERT_TRUE(q()->locate(QStringLiteral("ContactID"), second));
  QPointer<ContactDialog> dlg = new ContactDialog;
  dlg->FMode = 2;
  // A name that differs from the customer's shows that edit mode displays and logs the name it
  // looks up, not FClientName.
  dlg->FClientName = QStringLiteral("不用这个");
  dlg->show();
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("修改联系记录"));
  EXPECT_EQ(dlg->cxCName->text(), QStringLiteral("张三"));
  EXPECT_EQ(dlg->cxContactContent->toPlainText(), QStringLiteral("二"));
  dlg->cxContactContent->setPlainText(QStringLiteral("二改"));
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT ContactContent FROM CONTACT WHERE ContactID = ?"), {second}).toString(),
      QStringLiteral("二改"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ContactContent FROM CONTACT WHERE ContactID = 'K-一'")).toString(),
            QStringLiteral("一"));
  EXPECT_EQ(logLines(QStringLiteral("编辑了一条联系记录,联系人为\"张三\"")), 1);
  if (dlg) delete dlg.data();
}

// Another workstation changes or deletes the contact while this one lists
// or edits it: the editor shows what is stored, and a save over the other's
// change asks, naming the fields as the editor labels them.
TEST_P(ContactDialogTest, AnotherWorkstationsChangeIsShownAndNeverOverwrittenUnasked) {
  const QString id = contact(QStringLiteral("原来的"));
  // Reads the content that is stored now, not what the list holds.
  const auto stored = [&] {
    return QueryScalar(db(), QStringLiteral("SELECT ContactContent FROM CONTACT WHERE ContactID = ?"), {id}).toString();
  };
  // Writes straight to the table, standing in for another workstation.
  const auto elsewhere = [&](const QString& content) {
    db().execute(QStringLiteral("UPDATE CONTACT SET ContactContent = ? WHERE ContactID = ?"), {content, id});
  };
  // EXPECT rather than ASSERT, because this lambda returns the dialog.
  const auto openEdit = [&] {
    EXPECT_TRUE(q()->locate(QStringLiteral("ContactID"), id));
    return showEdit();
  };
  openList();
  // Changed after the list was read: the editor opens on the stored text.
  elsewhere(QStringLiteral("别处改的"));
  QPointer<ContactDialog> dlg = openEdit();
  EXPECT_EQ(dlg->cxContactContent->toPlainText(), QStringLiteral("别处改的"));

  // Changed while the editor is open: "取消" keeps editing, nothing written.
  elsewhere(QStringLiteral("第二次别处改的"));
  dlg->cxContactContent->setPlainText(QStringLiteral("我改的"));
  boxes.queueAnswer(QMessageBox::Cancel);
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  // Exactly one box was raised for the conflict.
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records().back().title, QStringLiteral("保存冲突"));
  // The field is named by its label in full-width brackets, and the column name does not appear.
  EXPECT_TRUE(boxes.records().back().text.contains(QStringLiteral("（联系内容）")))
      << boxes.records().back().text.toStdString();
  EXPECT_FALSE(boxes.records().back().text.contains(QStringLiteral("ContactContent")));
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(stored(), QStringLiteral("第二次别处改的"));
  // "是": the other's text is shown, to be edited again.
  boxes.queueAnswer(QMessageBox::Yes);
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  EXPECT_EQ(dlg->cxContactContent->toPlainText(), QStringLiteral("第二次别处改的"));
  EXPECT_EQ(stored(), QStringLiteral("第二次别处改的"));
  // After "是" the query stays in Edit. The next save meets no conflict, so the total is still two
  // boxes.
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  dlg->cxContactContent->setPlainText(QStringLiteral("读过后我改的"));
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  EXPECT_EQ(stored(), QStringLiteral("读过后我改的"));
  EXPECT_EQ(boxes.records().size(), 2);
  if (dlg) delete dlg.data();

  // "否": this user's text is written over the other's.
  dlg = openEdit();
  elsewhere(QStringLiteral("又被改了"));
  dlg->cxContactContent->setPlainText(QStringLiteral("坚持我的"));
  boxes.queueAnswer(QMessageBox::No);
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  EXPECT_EQ(stored(), QStringLiteral("坚持我的"));
  // After "否" the dialog has been closed or destroyed.
  EXPECT_FALSE(dlg && dlg->isVisible());
  if (dlg) delete dlg.data();

  // Deleted after the list was read: said, closed, not made again.
  db().execute(QStringLiteral("DELETE FROM CONTACT WHERE ContactID = ?"), {id});
  boxes.clear();
  dlg = openEdit();
  // The deletion is reported as soon as the editor opens.
  EXPECT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records().value(0).text, QStringLiteral("这条联系记录已被其他用户删除。"));
  // Processes pending events so that a close waiting on the event loop has taken effect before it
  // is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dlg && dlg->isVisible());
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 0);
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  if (dlg) delete dlg.data();
}

// Deleted on another workstation while the editor is open: "是" lets it go,
// "否" makes it again with what this user typed.
TEST_P(ContactDialogTest, AContactDeletedWhileEditedGoesOrIsMadeAgainAsAsked) {
  const QString id = contact(QStringLiteral("原来的"));
  // Reuses the same contact id in both rounds, since contact() builds the id from the content.
  for (const MsgButton answer : {QMessageBox::Yes, QMessageBox::No}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
    openList();
    ASSERT_TRUE(q()->locate(QStringLiteral("ContactID"), id));
    QPointer<ContactDialog> dlg = showEdit();
    db().execute(QStringLiteral("DELETE FROM CONTACT WHERE ContactID = ?"), {id});
    dlg->cxContactContent->setPlainText(QStringLiteral("我改的"));
    boxes.clear();
    boxes.queueAnswer(answer);
    QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records().front().title, QStringLiteral("保存冲突"));
    EXPECT_FALSE(dlg && dlg->isVisible());
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    const QString stored =
        QueryScalar(db(), QStringLiteral("SELECT ContactContent FROM CONTACT WHERE ContactID = ?"), {id}).toString();
    if (answer == QMessageBox::Yes) {
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 0);
      // After "是" the contact is gone from the table and from the list.
      EXPECT_FALSE(q()->locate(QStringLiteral("ContactID"), id));
      // Made again for the next round.
      contact(QStringLiteral("原来的"));
    } else {
      // After "否" the row exists again with the typed text.
      EXPECT_EQ(stored, QStringLiteral("我改的"));
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 1);
    }
    if (dlg) delete dlg.data();
  }
}

// A customer deleted on another workstation while one of its contacts is
// added or edited: the save says so and stores nothing no list would show.
TEST_P(ContactDialogTest, ACustomerDeletedMeanwhileTakesNoContact) {
  const QString existing = contact(QStringLiteral("原来的"));
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    QPointer<ContactDialog> dlg = showAddOrEdit(mode, existing);
    ASSERT_TRUE(dlg);
    // The contacts are removed as well as the customer, so in mode 2 the edited row is gone too,
    // and a count of zero means nothing new was written.
    db().execute(QStringLiteral("DELETE FROM CONTACT WHERE ClientID = ?"), {client});
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {client});
    dlg->cxContactContent->setPlainText(QStringLiteral("我写的"));
    boxes.clear();
    QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records().front().text, QStringLiteral("当前客户记录已被其他用户删除，不能保存。"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 0);
    // The typed text stays, to be copied before leaving.
    ASSERT_TRUE(dlg && dlg->isVisible());
    EXPECT_EQ(dlg->cxContactContent->toPlainText(), QStringLiteral("我写的"));
    delete dlg.data();
    // Builds the customer again under a new id and reinserts the existing contact under it, so the
    // next mode can locate it.
    client = vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).owner(QStringLiteral("U1")).insert();
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,ContactContent) VALUES(?,?,?)"),
                 {existing, client, QStringLiteral("原来的")});
  }
}

// Filling the lists picks no item: an empty choice stays empty, shown and
// stored, whether the record is added or edited and confirmed untouched.
TEST_P(ContactDialogTest, EmptyChoicesStayEmpty) {
  const QString existing = contact(QStringLiteral("旧"));
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    QPointer<ContactDialog> dlg = showAddOrEdit(mode, existing);
    ASSERT_TRUE(dlg);
    // The four combo boxes start empty in both modes.
    for (const QComboBox* c : {dlg->cxContactMode, dlg->cxContactType, dlg->cxClientType, dlg->cxContactCourse})
      EXPECT_EQ(c->currentText(), QString()) << c->objectName().toStdString();
    QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
    // Saving without a choice stores no non-empty value in any of the four columns.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT WHERE ContactMode <> '' OR ContactType <> '' OR "
                                   "ClientType <> '' OR ContactCourse <> ''")),
              0);
    if (dlg) delete dlg.data();
  }
  // Two rows: the existing contact saved unchanged, plus the one added.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 2);
}

TEST_P(ContactDialogTest, ListsComeFromTheFileOrTheBuiltInsWhenItIsMissing) {
  openList();
  QPointer<ContactDialog> dlg = showAdd(client, QStringLiteral("张三"));
  EXPECT_EQ(items(dlg->cxContactMode), (QStringList{QStringLiteral("上门"), QStringLiteral("短信")}));
  EXPECT_EQ(items(dlg->cxClientType), QStringList{QStringLiteral("大客户")});
  EXPECT_EQ(items(dlg->cxContactType), QStringList{QStringLiteral("回访")});
  EXPECT_EQ(items(dlg->cxContactCourse), QStringList{QStringLiteral("成交")});
  // While the file is present, no box is raised.
  EXPECT_TRUE(boxes.records().isEmpty());
  QTest::mouseClick(dlg->cxBtnNo, Qt::LeftButton);
  if (dlg) delete dlg.data();

  // Without the file, one box is raised per list (four in all), and each list falls back to its
  // built-in items.
  QFile::remove(m_folder.filePath(QStringLiteral("dat/boxcfg.ini")));
  dlg = showAdd(client, QStringLiteral("张三"));
  ASSERT_EQ(boxes.records().size(), 4);
  for (const MessageBoxRecord& r : boxes.records()) EXPECT_EQ(r.text, QStringLiteral("没有找到配置文件"));
  EXPECT_EQ(items(dlg->cxContactType),
            (QStringList{QStringLiteral("定期关怀"), QStringLiteral("客户开发"), QStringLiteral("销售促进")}));
  EXPECT_EQ(items(dlg->cxClientType), (QStringList{QStringLiteral("新客户"), QStringLiteral("潜在客户"),
                                                   QStringLiteral("老客户"), QStringLiteral("丢失的客户")}));
  EXPECT_EQ(items(dlg->cxContactCourse),
            (QStringList{QStringLiteral("客户成交"), QStringLiteral("继续联系"), QStringLiteral("联系失败")}));
  EXPECT_EQ(items(dlg->cxContactMode), (QStringList{QStringLiteral("电话"), QStringLiteral("邮件"),
                                                    QStringLiteral("网络聊天工具"), QStringLiteral("拜访")}));
  QTest::mouseClick(dlg->cxBtnNo, Qt::LeftButton);
  if (dlg) delete dlg.data();
}

TEST_P(ContactDialogTest, AQuoteInTheNameIsLoggedAndAnUnopenedListStillTakesTheAdd) {
  const QString quoted =
      vmtest::CustomerBuilder(db()).name(QStringLiteral("O'Neil")).owner(QStringLiteral("U1")).insert();
  // Closes the list and clears its SQL, so the dialog starts from a list that was never opened.
  // The add still enters Insert and is written.
  q()->close();
  q()->setSql(QString());
  QPointer<ContactDialog> dlg = showAdd(quoted, QStringLiteral("O'Neil"));
  EXPECT_EQ(q()->state(), Dataset::State::Insert);
  dlg->cxContactContent->setPlainText(QStringLiteral("来访"));
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT WHERE ClientID = ?"), {quoted}), 1);
  // The quote in the name appears unchanged in the logged remark.
  EXPECT_EQ(logLines(QStringLiteral("添加了一条联系记录,联系人为\"O'Neil\"")), 1);
  if (dlg) delete dlg.data();
}

// The boxes hold their columns' lengths (地点 255, the next task's memo 255;
// the content has none), and a longer value that reached the record
// another way is named and not saved.
TEST_P(ContactDialogTest, TextsAreHeldToTheirColumnsLength) {
  openList();
  QPointer<ContactDialog> dlg = showAdd(client, QStringLiteral("张三"));
  // 300 copies of 事, typed into three boxes.
  const QString text(300, QChar(0x4E8B));  // 事
  dlg->cxContactAddress->insert(text);
  dlg->BEdt_NextTaskMatter->insertPlainText(text);
  dlg->cxContactContent->insertPlainText(text);
  // The address and next-task boxes stop input at 255 characters; the content box keeps all 300.
  EXPECT_EQ(dlg->cxContactAddress->text().size(), 255);
  EXPECT_EQ(dlg->BEdt_NextTaskMatter->toPlainText().size(), 255);
  EXPECT_EQ(dlg->cxContactContent->toPlainText().size(), 300);
  // Setting the dataset value directly gets past the box's limit, so the check at save time is
  // what rejects 256 characters.
  q()->setValue(QStringLiteral("ContactAddress"), QString(256, QLatin1Char('1')));
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records().front().text,
            QStringLiteral("「联系地点」最多 255 个字符，现在有 256 个字符。请缩短后再保存。"))
      << boxes.records().front().text.toStdString();
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 0);
  // Exactly 255 characters is accepted, and the row is then written.
  q()->setValue(QStringLiteral("ContactAddress"), QString(255, QLatin1Char('1')));
  QTest::mouseClick(dlg->cxBtnYes, Qt::LeftButton);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONTACT")), 1);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT NextTaskMatter FROM CONTACT")).toString().size(), 255);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ContactAddress FROM CONTACT")).toString().size(), 255);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ContactContent FROM CONTACT")).toString().size(), 300);
  if (dlg) delete dlg.data();
}

// Creates one instance of these tests for each database engine.
VM_INSTANTIATE_ENGINE_TEST(ContactDialogTest);

}  // namespace

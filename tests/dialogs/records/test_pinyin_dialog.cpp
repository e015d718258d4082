// The initials correction on every engine: what the edit takes, the empty
// confirm, a browsed record written at once (with its right), a record being
// edited getting the initials in its pending row, and a failed write shown.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "dialogs/records/PinyinCorrectionDialog.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

namespace {

// Fixture run once per database engine: it installs the schema, opens a session whose rights group
// holds right 103, inserts customer 曾小贤 with initials CXX, positions q() on that row and shows the
// dialog.
class PinyinDialogTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    m_session = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(30, QString(), false, vmtest::AddRightsGroup(db(), QStringLiteral("全权"), {103})));
    client = vmtest::CustomerBuilder(db())
                 .name(QStringLiteral("曾小贤"))
                 .field(QStringLiteral("ClientSName"), QStringLiteral("CXX"))
                 .insert();
    // The view is reopened after the insert so it holds the new row, and located on it before the
    // dialog is built; every test expects the dialog to read and write this row.
    q()->close();
    q()->setSql(QStringLiteral("SELECT * FROM CLIENTINFO"));
    q()->open();
    ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), client));
    dlg = new PinyinCorrectionDialog;
    dlg->show();
  }
  void TearDown() override {
    // Deleting through the QPointer does nothing if the dialog is already gone; it is freed before
    // the session and data module it uses are released.
    delete dlg;
    m_session.reset();
    m_dm.reset();
    EngineTest::TearDown();
  }
  // Returns DM's QryViewClient, the dataset the dialog works on.
  Dataset* q() const { return DM->QryViewClient; }
  // Reads ClientSName straight from the table, so it shows only what was written, not a value
  // still pending in the view.
  QString stored() {
    return QueryScalar(db(), QStringLiteral("SELECT ClientSName FROM CLIENTINFO WHERE ClientID = ?"), {client})
        .toString();
  }
  // The texts of the captured message boxes, in the order they were shown.
  QStringList boxTexts() const {
    QStringList texts;
    for (const MessageBoxRecord& r : boxes.records()) texts << r.text;
    return texts;
  }

  QString client;
  QPointer<PinyinCorrectionDialog> dlg;
  MessageBoxHook boxes;

 private:
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
};

TEST_P(PinyinDialogTest, ShowsTheRecordAndTakesCapitalsOnly) {
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("手动更正拼音"));
  EXPECT_EQ(dlg->LName->text(), QStringLiteral("曾小贤"));
  EXPECT_EQ(dlg->LOld->text(), QStringLiteral("CXX"));
  EXPECT_EQ(dlg->Label4->text(), QStringLiteral("提示：如姓名为\"李世民\"则首字拼音为\"LSM\""));
  EXPECT_EQ(dlg->BitBtn1->text(), QStringLiteral("确认(&A)"));
  EXPECT_EQ(dlg->BitBtn2->text(), QStringLiteral("关闭(&C)"));
  // Each refused input must leave the edit empty and raise exactly one box asking for capitals;
  // accepted input appears upper-cased.
  const struct {
    const char* what;
    QString input;
    QString shown;
    bool refused;
  } cases[] = {
      {"lower-case letters arrive as capitals", QStringLiteral("lsm"), QStringLiteral("LSM"), false},
      {"capitals", QStringLiteral("ZXX"), QStringLiteral("ZXX"), false},
      {"a digit in second place", QStringLiteral("L1M"), QString(), true},
      {"a space", QStringLiteral("L M"), QString(), true},
      {"a Chinese character", QStringLiteral("曾"), QString(), true},
      {"a letter with an accent", QStringLiteral("é"), QString(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both the edit and the captured boxes are reset so each case sees only its own result.
    dlg->Edit1->clear();
    boxes.clear();
    // As a paste: the whole text at once.
    dlg->Edit1->insert(c.input);
    // For "L1M" the whole paste is refused, not just the digit, so the edit stays empty rather
    // than showing "LM".
    EXPECT_EQ(dlg->Edit1->text(), c.shown);
    EXPECT_EQ(boxTexts(), c.refused ? QStringList{QStringLiteral("请输入大写字母！")} : QStringList{});
  }
  // Typed key by key.
  dlg->Edit1->clear();
  // keyClicks sends one key event per character, so this checks that upper-casing also holds when
  // letters arrive singly.
  QTest::keyClicks(dlg->Edit1, QStringLiteral("lsm"));
  EXPECT_EQ(dlg->Edit1->text(), QStringLiteral("LSM"));
}

TEST_P(PinyinDialogTest, EmptyConfirmKeepsTheDialogOpen) {
  // With the edit empty, 确认 only warns; the dialog stays open and the stored initials stay CXX.
  dlg->BitBtn1->click();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请输入拼音缩写！")});
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(stored(), QStringLiteral("CXX"));
}

TEST_P(PinyinDialogTest, ABrowsedRecordIsWrittenAtOnce) {
  // Ten lower-case letters go in and are stored upper-cased in full.
  dlg->Edit1->insert(QStringLiteral("zxxabcdefg"));
  dlg->BitBtn1->click();
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  // No length check.
  EXPECT_EQ(stored(), QStringLiteral("ZXXABCDEFG"));
  // The view is back in Browse and shows the new value, so the write went through the view and was
  // posted.
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(q()->text(QStringLiteral("ClientSName")), QStringLiteral("ZXXABCDEFG"));
}

TEST_P(PinyinDialogTest, ARecordBeingEditedKeepsThemPending) {
  // The view is put in Edit with an unsaved name change; the dialog must add ClientSName to that
  // pending row and leave posting to the caller, so the table still holds CXX until post() stores
  // both changes.
  q()->edit();
  q()->setValue(QStringLiteral("ClientName"), QStringLiteral("张小贤"));
  dlg->Edit1->insert(QStringLiteral("ZXX"));
  dlg->BitBtn1->click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  EXPECT_EQ(q()->text(QStringLiteral("ClientSName")), QStringLiteral("ZXX"));
  EXPECT_EQ(stored(), QStringLiteral("CXX"));
  ASSERT_TRUE(q()->post());
  EXPECT_EQ(stored(), QStringLiteral("ZXX"));
}

TEST_P(PinyinDialogTest, RefusedRightAndFailedWriteAreShown) {
  // A group with no rights replaces the current module, so 确认 is refused with a box and nothing is
  // written.
  CurrentRightModule = vmtest::AddRightsGroup(db(), QStringLiteral("只读"), {});
  dlg->Edit1->insert(QStringLiteral("ZXX"));
  dlg->BitBtn1->click();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("您无权进行此操作。")});
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(stored(), QStringLiteral("CXX"));

  // The table is gone under the open view: the write fails.
  CurrentRightModule = vmtest::AddRightsGroup(db(), QStringLiteral("全权"), {103});
  boxes.clear();
  // Renaming the table under the open view makes the post fail: one error box titled 错误, the
  // dialog stays open, the view returns to Browse and the renamed table still holds CXX.
  db().execute(QStringLiteral("ALTER TABLE CLIENTINFO RENAME TO CLIENTGONE"));
  dlg->BitBtn1->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("错误"));
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClientSName FROM CLIENTGONE")).toString(), QStringLiteral("CXX"));
}

}  // namespace

// Runs every test above once per engine.
VM_INSTANTIATE_ENGINE_TEST(PinyinDialogTest);

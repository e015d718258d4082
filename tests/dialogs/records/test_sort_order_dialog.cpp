// The custom sort dialog driven through its widgets: the keys and what each
// enables, the preselected fields, the terms it stores on confirming, and
// the opener rebuilding the sort tail whatever the answer.

#include "core/app/AppState.h"
#include "core/view/CustomerQuery.h"
#include "core/view/SortTerms.h"
#include "dialogs/records/CustomSortDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vm;

namespace {

// Runs on an installed database for each engine. SetUp adds a second ClassView entry to VIEWCFG
// before reading the sort fields, so the list offers it twice. The services start with the terms
// "ClientName DESC" and the session with the matching ORDER BY.
class SortOrderDialogTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // Returns before touching the database if the base setup failed or skipped the test.
    if (HasFatalFailure() || IsSkipped()) return;
    // ClassView offered twice: the last entry is the one preselected.
    db().execute(
        QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName, IsSeachView) "
                       "VALUES('CLIENTINFO', 'ClassView', '分组（末项）', 0)"));
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    // Read after the insert, so the list includes the extra entry. A test that changes VIEWCFG has
    // to read it again, as the field-less test does.
    fields = ReadSortFields(db());
    // The terms already held; they should change only when the dialog is confirmed.
    services.SortTerms = QStringLiteral("ClientName DESC");
  }

  // A shown dialog; the fixture frees it.
  CustomSortDialog* open() {
    dialog = new CustomSortDialog(services);
    dialog->show();
    return dialog;
  }
  void TearDown() override {
    // dialog is a QPointer that is null after a test deletes the dialog, and deleting a null
    // pointer does nothing.
    delete dialog;
    dm.reset();
    vmtest::InstalledEngineTest::TearDown();
  }

  // Takes the last index of the field, so for ClassView it gives the added entry, which is the one
  // key 4 preselects.
  int indexOf(const char* field) const { return LastIndexOfField(fields, QLatin1String(field)); }

  // The three widgets of one sort key: its check box, field box and direction box.
  struct Key {
    QCheckBox* check;
    QComboBox* field;
    QComboBox* direction;
  };
  // Lists the keys in order, so keys(d)[i] is key i + 1.
  static QList<Key> keys(CustomSortDialog* d) {
    return {{d->CheckBox1, d->ComboBox1, d->cbb1},
            {d->CheckBox2, d->ComboBox2, d->cbb2},
            {d->CheckBox3, d->ComboBox3, d->cbb3},
            {d->CheckBox4, d->ComboBox4, d->cbb4}};
  }

  std::unique_ptr<vmtest::DataModuleScope> dm;
  vmtest::FakeMainWindowServices services;
  QList<SortField> fields;
  QPointer<CustomSortDialog> dialog;
  vmtest::SessionScope session{Session{}, QStringLiteral(" ORDER BY ClientName DESC")};
  MessageBoxHook boxes;
};

TEST_P(SortOrderDialogTest, StartsWithTheFirstKeyAndTheUsualFieldsPreselected) {
  CustomSortDialog* d = open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("选择排序窗口"));
  EXPECT_EQ(d->btnYes->text(), QStringLiteral("确定(&A)"));
  EXPECT_TRUE(d->btnYes->isDefault());
  EXPECT_EQ(d->btnCancel->text(), QStringLiteral("取消(&C)"));
  const char* const preselected[] = {"ClientSName", "ClientName", "COName", "ClassView"};
  const QList<Key> all = keys(d);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    // Only key 1 starts ticked, and only its boxes start enabled.
    EXPECT_EQ(all[i].check->isChecked(), i == 0);
    EXPECT_EQ(all[i].field->isEnabled(), i == 0);
    EXPECT_EQ(all[i].direction->isEnabled(), i == 0);
    EXPECT_FALSE(all[i].field->isEditable());
    ASSERT_EQ(all[i].field->count(), fields.size());
    EXPECT_EQ(all[i].field->currentIndex(), indexOf(preselected[i]));
    EXPECT_EQ(all[i].direction->count(), 2);
    EXPECT_EQ(all[i].direction->itemText(0), QStringLiteral("升序"));
    EXPECT_EQ(all[i].direction->itemText(1), QStringLiteral("降序"));
    // Every direction starts at index 0, ascending.
    EXPECT_EQ(all[i].direction->currentIndex(), 0);
  }
  EXPECT_EQ(d->ComboBox4->currentText(), QStringLiteral("分组（末项）"));
}

TEST_P(SortOrderDialogTest, EachCheckBoxEnablesItsOwnFieldAndDirection) {
  CustomSortDialog* d = open();
  const QList<Key> all = keys(d);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    // Key 1 starts ticked, so the first click unticks it; the expectations are therefore based on
    // the starting state.
    const bool was = all[i].check->isChecked();
    QTest::mouseClick(all[i].check, Qt::LeftButton);
    EXPECT_EQ(all[i].check->isChecked(), !was);
    for (int j = 0; j < 4; ++j) {
      // Only the clicked key changed.
      const bool on = j == i ? !was : j == 0;
      EXPECT_EQ(all[j].field->isEnabled(), on) << "key " << j + 1;
      EXPECT_EQ(all[j].direction->isEnabled(), on) << "key " << j + 1;
    }
    // The second click restores the key, so each iteration starts from the opening state.
    QTest::mouseClick(all[i].check, Qt::LeftButton);
    EXPECT_EQ(all[i].field->isEnabled(), was);
    EXPECT_EQ(all[i].direction->isEnabled(), was);
  }
}

TEST_P(SortOrderDialogTest, ConfirmingStoresTheCheckedKeysInOrder) {
  struct Case {
    const char* what;
    std::array<bool, 4> checked;
    std::array<const char*, 4> field;
    std::array<bool, 4> descending;
    QString terms;
  };
  // The terms are "field ASC" or "field DESC" for each ticked key, in key order, joined by " /".
  // Unticked keys add nothing even when set descending, as key 2 shows in the first case. With no
  // key ticked, the terms are empty.
  const Case cases[] = {
      {"keys 1 and 3, 3 descending",
       {true, false, true, false},
       {"ClientSName", "ClientName", "InputDate", "ClassView"},
       {false, true, true, false},
       "ClientSName ASC /InputDate DESC"},
      {"no key", {false, false, false, false}, {"ClientSName", "ClientName", "COName", "ClassView"}, {}, ""},
      {"key 1 descending",
       {true, false, false, false},
       {"ClientSex", "ClientName", "COName", "ClassView"},
       {true, false, false, false},
       "ClientSex DESC"},
      {"keys 2 and 4",
       {false, true, false, true},
       {"ClientSName", "ClientGrade", "COName", "ClassView"},
       {false, false, false, true},
       "ClientGrade ASC /ClassView DESC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CustomSortDialog* d = open();
    const QList<Key> all = keys(d);
    for (int i = 0; i < 4; ++i) {
      // A click toggles the check box, so the test clicks only where the current state differs
      // from the one wanted.
      if (all[i].check->isChecked() != c.checked[i]) QTest::mouseClick(all[i].check, Qt::LeftButton);
      all[i].field->setCurrentIndex(indexOf(c.field[i]));
      all[i].direction->setCurrentIndex(c.descending[i] ? 1 : 0);
    }
    QTest::mouseClick(d->btnYes, Qt::LeftButton);
    EXPECT_EQ(services.SortTerms, c.terms);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(boxes.records().isEmpty());
    // Deleting through the member nulls it, so TearDown does not delete the dialog a second time.
    delete dialog;
  }
}

TEST_P(SortOrderDialogTest, ACheckedKeyWithoutAFieldKeepsTheDialogAndTheTerms) {
  // The preselected field of key 1 is not offered any more.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsSeachView = 1 WHERE OldFieldName = 'ClientSName'"));
  // Read again so indexOf matches the list the dialog now offers.
  fields = ReadSortFields(db());
  CustomSortDialog* d = open();
  // An index of -1 means key 1 has no current field.
  EXPECT_EQ(d->ComboBox1->currentIndex(), -1);
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  ASSERT_EQ(boxes.records().size(), 1);
  // The refusal is a single box titled 提示. The dialog stays open and the stored terms are
  // untouched.
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(services.SortTerms, QStringLiteral("ClientName DESC"));
  // Choosing a field lets it through.
  d->ComboBox1->setCurrentIndex(indexOf("COName"));
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  // The direction box was left at index 0, so the term ends in ASC.
  EXPECT_EQ(services.SortTerms, QStringLiteral("COName ASC"));
}

TEST_P(SortOrderDialogTest, TheOpenerRebuildsTheSortTailWhateverTheAnswer) {
  struct Case {
    const char* what;
    bool confirm;
    QString terms;  // what the main window holds afterwards
  };
  const Case cases[] = {
      {"cancel keeps the terms", false, "ClientSName ASC"},
      {"confirm stores keys 1 and 2", true, "ClientSName ASC /ClientName ASC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A stale ORDER BY is planted so that both cases can show it rebuilt from the terms, a cancel
    // included.
    services.SortTerms = QStringLiteral("ClientSName ASC");
    CurrentOrderBy = QStringLiteral(" ORDER BY something stale");
    bool seen = false;
    // ShowSortOrderDialog runs the dialog modally. The zero-delay timer fires inside that loop and
    // drives the active modal dialog.
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<CustomSortDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      seen = true;
      // Whatever is changed is dropped by a cancel.
      QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
      // Cancel sets key 1 to descending and ticks key 2, and neither change may survive. Confirm
      // keeps key 1 ascending and adds key 2.
      w->cbb1->setCurrentIndex(c.confirm ? 0 : 1);
      QTest::mouseClick(c.confirm ? w->btnYes : w->btnCancel, Qt::LeftButton);
    });
    QPointer<QWidget> parent = new QWidget;
    const int result = ShowSortOrderDialog(services, parent);
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, c.confirm ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(services.SortTerms, c.terms);
    // The ORDER BY is rebuilt from whatever terms remain, so it equals BuildOrderBy of the
    // expected terms in both cases.
    EXPECT_EQ(CurrentOrderBy, BuildOrderBy(c.terms));
    // The dialog is gone.
    EXPECT_TRUE(parent->findChildren<CustomSortDialog*>().isEmpty());
    // parent is a QPointer; the dialog must not remain as its child.
    delete parent;
  }
}

VM_INSTANTIATE_ENGINE_TEST(SortOrderDialogTest);

}  // namespace

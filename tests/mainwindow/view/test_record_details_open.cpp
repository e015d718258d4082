// A double click on a row of the main grid shows that record's details.
#include "dialogs/common/FormOpening.h"
#include "dialogs/records/RecordDetailsDialog.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// It adds nothing to the fixture. VM_INSTANTIATE_ENGINE_TEST runs it once per database engine.
class RecordDetailsOpenTest : public vmtest::MainWindowFixture {};

TEST_P(RecordDetailsOpenTest, DoubleClickOnARowShowsItsRecord) {
  for (const char* name : {"张三", "李四"}) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,UserID,IsPublic,RangeEdit) "
                                "VALUES(?,?,'',?,1,0)"),
                 {NewGuidText(), QString::fromUtf8(name), adminId});
  }
  showWindow();
  // Focusing the 所有记录 node fills the grid with both inserted records, which the row-count
  // assertion then checks.
  GroupNode* root = window->FGroupTree->tree().root();
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data.Caption == QStringLiteral("所有记录")) window->FGroupTree->focusNode(root->child(i));
  QTableView* grid = window->FClientView->cxGDB;
  ASSERT_EQ(grid->model()->rowCount(), 2);

  QStringList shown;
  int made = 0;
  // RegisterFormClass hands back the previous factory, which is put back afterwards. Until then
  // each opening builds the dialog on DM->QryViewClient, and a zero-delay timer records its name
  // label and clicks cancel, so no dialog stays open.
  const FormFactory saved = RegisterFormClass(RecordDetailsDialog::staticMetaObject, [&](QWidget* owner) -> QWidget* {
    ++made;
    auto* info = new RecordDetailsDialog(*DM->ADOCM, DM->QryViewClient, owner);
    QTimer::singleShot(0, info, [info, &shown] {
      shown << info->lblName->text();
      info->btnCancal->click();
    });
    return info;
  });
  // Row 1 is clicked before row 0, so a dialog that read a stale current row would show one name
  // twice.
  for (int row : {1, 0}) {
    const QModelIndex cell = grid->model()->index(row, 0);
    grid->setCurrentIndex(cell);
    emit grid->doubleClicked(cell);
  }
  RegisterFormClass(RecordDetailsDialog::staticMetaObject, saved);
  EXPECT_EQ(made, 2);
  ASSERT_EQ(shown.size(), 2);
  // The names are compared as a set because the grid's row order is not fixed here.
  EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()),
            (QSet<QString>{QStringLiteral("张三"), QStringLiteral("李四")}));
  EXPECT_NE(shown[0], shown[1]) << "each click shows the row clicked";
}

VM_INSTANTIATE_ENGINE_TEST(RecordDetailsOpenTest);

}  // namespace

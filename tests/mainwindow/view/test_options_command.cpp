// "选项" on a real main window: F7 opens the options dialog, whose changes
// reach the window: a hidden editor tab, rebuilt grid columns after the
// grid page's apply, dictionary items in the editor's drop-down lists; the
// print dialog's "打印设置" and the tray open the same dialog.
#include "dialogs/export/PrintWindow.h"
#include "dialogs/options/AddDictionaryItemDialog.h"
#include "dialogs/options/DictionaryDialog.h"
#include "dialogs/options/OptionsDialog.h"
#include "dialogs/options/OptionsDictionaryPage.h"
#include "dialogs/options/OptionsFieldGridPage.h"
#include "dialogs/options/OptionsFieldListPage.h"
#include "dialogs/options/OptionsGeneralPage.h"
#include "dialogs/options/OptionsReminderPage.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vm;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Runs `step` on the options dialog once its modal loop runs.
void WithDialog(std::function<void(OptionsDialog*)> step) {
  QTimer::singleShot(0, [step = std::move(step)] {
    if (Fset) step(Fset);
  });
}

class OptionsCommandTest : public vmtest::MainWindowFixture {
 protected:
  QStringList gridCaptions() {
    QStringList out;
    QAbstractItemModel* m = window->FClientView->cxGDB->model();
    for (int c = 0; c < m->columnCount(); ++c) out << m->headerData(c, Qt::Horizontal).toString();
    return out;
  }
  MessageBoxHook boxes;
};

TEST_P(OptionsCommandTest, F7OpensTheOptionsAndTheirChangesReachTheWindow) {
  db().execute(QStringLiteral("INSERT INTO DICT(SortName,SortSmName,SortSmOldName,Content,Taxis) VALUES(?,?,?,?,0)"),
               {S("联系人信息"), S("性别"), QStringLiteral("ClientSex"), S("男")});
  showWindow();
  EXPECT_EQ(window->BXItemOption->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_TRUE(window->mnuSet->actions().contains(window->BXItemOption));
  EXPECT_TRUE(window->mnuSet->actions().contains(window->BXItemFindOption));
  EXPECT_TRUE(window->bxbarTool->actions().contains(window->BXItemOption));
  EXPECT_TRUE(window->pmMin->actions().contains(window->BXItemFConfig));
  const int contactTab = window->PageControlM->indexOf(window->FEditor->TabSheetContact);
  ASSERT_GE(contactTab, 0);

  // The contact tab goes at once; the grid page's apply rebuilds the columns.
  bool hiddenAtOnce = false;
  QString added;
  WithDialog([&](OptionsDialog* set) {
    set->general->CheckBoxContact->click();
    hiddenAtOnce = !window->PageControlM->isTabVisible(contactTab);
    set->selectPage(1);
    set->fieldLists->SrcList->setCurrentRow(0);
    added = set->fieldLists->SrcList->item(0)->text();
    set->fieldLists->IncludeBtn->click();
    set->BitBtnOK->click();
  });
  window->BXItemOption->trigger();
  EXPECT_TRUE(hiddenAtOnce);
  EXPECT_FALSE(window->PageControlM->isTabVisible(contactTab));
  ASSERT_FALSE(added.isEmpty());
  EXPECT_TRUE(gridCaptions().contains(added)) << added.toStdString();
  EXPECT_FALSE(Fset);

  // An item added on "可选项编辑" is offered by the editor after the apply.
  WithDialog([&](OptionsDialog* set) {
    set->selectPage(6);
    DictionaryDialog* dict = set->dictionary->FDictEditor;
    if (!dict) return;
    QTreeWidgetItem* people = dict->tvDict->topLevelItem(0);
    dict->tvDict->setCurrentItem(people->child(0));
    QTimer::singleShot(0, [] {
      if (auto* ask = qobject_cast<AddDictionaryItemDialog*>(QApplication::activeModalWidget())) {
        ask->edtInput->setText(S("保密"));
        ask->btnYes->click();
      }
    });
    dict->btnInsert->click();
    set->BitBtnOK->click();
  });
  window->BXItemOption->trigger();
  auto* sex = window->findChild<QComboBox*>(QStringLiteral("cxClientSex"));
  ASSERT_NE(sex, nullptr);
  EXPECT_GE(sex->findText(S("保密")), 0);

  // "查找参数设置" opens on "查找设置".
  int page = -1;
  WithDialog([&](OptionsDialog* set) {
    page = set->currentPage();
    set->BitBtnClose->click();
  });
  window->BXItemFindOption->trigger();
  EXPECT_EQ(page, 2);
}

TEST_P(OptionsCommandTest, ThePrintDialogsSettingsButtonOpensTheOptions) {
  showWindow();
  ASSERT_TRUE(PrintWindow::OpenOptionsDialog);
  QWidget owner;
  PrintWindow::OpenOptionsDialog(&owner);
  ASSERT_TRUE(Fset);
  EXPECT_EQ(Fset->parentWidget(), &owner);
  EXPECT_FALSE(Fset->isModal());
  Fset->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Fset);
}

VM_INSTANTIATE_ENGINE_TEST(OptionsCommandTest);

}  // namespace

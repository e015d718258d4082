// The batch window and its group chooser as users see them: no text of a
// label or button is cut and nothing leaves the window, with the group tree
// hidden and shown. With VOMARK_SCREENSHOT_DIR set
// (scripts/screenshots-batch.sh) each is also saved there as a PNG.

#include "controls/CheckTreeView.h"
#include "dialogs/records/BatchEditors.h"
#include "dialogs/records/BatchModifyDialog.h"
#include "dialogs/records/TargetGroupDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/WindowLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace vm;

namespace {

void expectNothingCut(QWidget* window, const std::string& name) {
  vmtest::ExpectNothingCut(window, name, {.inItemViews = true});
}

void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name); }

class BatchDialogsLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.ok()) << temp.error().toStdString();
    vmtest::InstallDatabase(temp.db());
    const int customers = vmtest::GroupBuilder(temp.db()).caption(QStringLiteral("客户")).insert();
    vmtest::GroupBuilder(temp.db()).caption(QStringLiteral("重点客户")).under(customers).insert();
    vmtest::GroupBuilder(temp.db()).caption(QStringLiteral("供应商")).insert();
    vmtest::GroupBuilder(temp.db()).caption(QStringLiteral("合作伙伴")).insert();
    dm = std::make_unique<vmtest::DataModuleScope>(temp.db());
  }
  vmtest::TempDatabase temp{DbEngine::SQLite};
  std::unique_ptr<vmtest::DataModuleScope> dm;
  vmtest::FakeMainWindowServices services;
  MessageBoxHook boxes;
};

// Checks and saves the window twice: first as it opens, then with the tree option chosen, one
// group checked and three fields filled.
TEST_F(BatchDialogsLook, BatchWindow) {
  auto* d = new BatchModifyDialog(temp.db(), services);
  d->show();
  expectNothingCut(d, "batch");
  // The field captions are not cut either.
  const QAbstractItemModel* model = d->vGridB->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString caption = model->index(row, 0).data().toString();
    EXPECT_LE(d->vGridB->fontMetrics().horizontalAdvance(caption) + 8, d->vGridB->columnWidth(0))
        << caption.toStdString();
  }
  save(d, QStringLiteral("batch"));

  // Clicking the tree option shows the group tree, the second state the header describes.
  d->RBtnTree->click();
  // Needs a top-level group with at least one child, which SetUp provides by nesting 重点客户 under
  // 客户.
  d->CTree->SetChecked(d->CTree->topLevelItem(0)->child(0), true);
  // Values are written through the grid's model, found by field name with valueIndex, so the rows
  // show filled values.
  d->vGridB->model()->setData(d->valueIndex(QStringLiteral("ClientGrade")), QStringLiteral("VIP"));
  d->vGridB->model()->setData(d->valueIndex(QStringLiteral("Birthday")), QStringLiteral("1980-05-06"));
  d->vGridB->model()->setData(d->valueIndex(QStringLiteral("ClassView")), QStringLiteral("客户/供应商"));
  // When the ClassView row carries a GroupCell widget, its line edit holds its own text, so it is
  // set as well for the cut check and the screenshot to see the group path.
  if (auto* cell = qobject_cast<GroupCell*>(d->vGridB->indexWidget(d->valueIndex(QStringLiteral("ClassView")))))
    cell->text->setText(QStringLiteral("客户/供应商"));
  // Scrolls to the group row so it is on screen when the window is measured.
  d->vGridB->scrollTo(d->valueIndex(QStringLiteral("ClassView")));
  expectNothingCut(d, "batch with groups");
  // The tree must be at least 120 pixels tall.
  EXPECT_GE(d->CTree->height(), 120) << "the group tree has room";
  save(d, QStringLiteral("batch-groups"));
  // Created without a parent, so the test deletes it itself.
  delete d;
}

// The chooser is checked with its first nested group ticked, which relies on the groups made in
// SetUp.
TEST_F(BatchDialogsLook, GroupChooser) {
  auto* chooser = new TargetGroupDialog;
  chooser->show();
  chooser->CheckTree->SetChecked(chooser->CheckTree->topLevelItem(0)->child(0), true);
  expectNothingCut(chooser, "chooser");
  save(chooser, QStringLiteral("batch-group-chooser"));
  delete chooser;
}

}  // namespace

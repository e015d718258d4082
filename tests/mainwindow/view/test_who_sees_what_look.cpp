// What a clerk at view level 50 sees in the windows, over records and
// groups at level 60 (the administrator's, his own, in his groups and in
// none), on each engine: the owner node of the administrator, its caption's
// count, its pinyin tab and the export wizard's group tree show none of
// them. With VOMARK_SCREENSHOT_DIR set the windows are saved there
// (scripts/screenshots-who-sees-what.sh takes them under Xvfb).
#include "controls/CheckTreeView.h"
#include "dialogs/export/ExportWizard.h"
#include "mainwindow/grouptree/GroupTreeModel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/StateWaits.h"
#include "tests/support/WindowLook.h"

#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidgetItemIterator>

using namespace vm;

namespace {

class WhoSeesWhatLookTest : public vmtest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    const QList<int> every = {102, 103, 104, 112, 113, 114, 122, 121, 124, 132, 133, 134, 10, 11, 12, 13, 14, 15};
    const QString module = vmtest::AddRightsGroup(db(), QStringLiteral("业务组"), every);
    viewer = vmtest::UserBuilder(db()).name(QStringLiteral("查看员")).rightsGroup(module).range(50).insert();
    // He may see his own records and the administrator's.
    for (const QString& owner : {viewer, adminId})
      db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
                   {NewGuidText(), module, owner});
    const int customers = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户组")).insert();
    const int secret = vmtest::GroupBuilder(db()).caption(QStringLiteral("机密组")).range(60).insert();
    vmtest::GroupBuilder(db()).caption(QStringLiteral("机密子组")).under(customers).range(60).insert();
    vmtest::GroupBuilder(db()).caption(QStringLiteral("机密组之下")).under(secret).insert();
    const auto add = [&](const char* name, const QString& owner, int level, QList<int> groups) {
      vmtest::CustomerBuilder b(db());
      b.name(QString::fromUtf8(name))
          .owner(owner)
          .range(level)
          .field(QStringLiteral("ClientSName"), QStringLiteral("MKH"));
      for (int g : groups) b.inGroup(g);
      b.insert();
    };
    add("管理员的客户", adminId, 0, {customers});
    add("管理员的客户乙", adminId, 40, {});
    add("秘密客户", adminId, 60, {customers});
    add("秘密客户二", adminId, 60, {secret});
    add("秘密客户三", adminId, 99, {});
    add("他自己的客户", viewer, 0, {customers});
    add("他的秘密客户", viewer, 60, {});
    loginAs(viewer, QStringLiteral("查看员"));
  }

  GroupNode* node(const QString& path) const {
    GroupNode* n = window->FGroupTree->tree().root();
    for (const QString& caption : path.split(QLatin1Char('/'))) {
      GroupNode* found = nullptr;
      for (int i = 0; i < n->childCount() && !found; ++i)
        if (n->child(i)->data.Caption == caption) found = n->child(i);
      if (!found) return nullptr;
      n = found;
    }
    return n;
  }
  // The names in the grid, reading the whole result.
  QStringList gridNames() {
    Dataset* q = DM->QryViewClient;
    QStringList names;
    const int n = q->recordCount();
    const int c = q->fieldIndex(QStringLiteral("ClientName"));
    for (int r = 0; r < n; ++r) names << q->valueAt(r, c).toString();
    names.sort();
    return names;
  }
  static bool hidden(const QString& text) {
    return text.contains(QStringLiteral("秘密")) || text.contains(QStringLiteral("机密"));
  }

  QString viewer;
};

TEST_P(WhoSeesWhatLookTest, TheClerkSeesNoRecordOrGroupAboveHisLevel) {
  MainWindow* w = showWindow();
  ASSERT_TRUE(w->firstShowDone());
  // The group tree: his groups, not the hidden ones nor what lies below them.
  for (GroupNode* root : {node(QStringLiteral("所有记录")), node(QStringLiteral("公共信息"))}) {
    ASSERT_NE(root, nullptr);
    const std::function<void(GroupNode*)> walk = [&](GroupNode* n) {
      EXPECT_FALSE(hidden(n->data.Caption)) << n->data.Caption.toStdString();
      for (int i = 0; i < n->childCount(); ++i) walk(n->child(i));
    };
    walk(root);
  }
  // 所属人员 → 管理员: the administrator's records below his level, counted so.
  GroupNode* owner = node(QStringLiteral("所属人员/管理员"));
  ASSERT_NE(owner, nullptr);
  w->FGroupTree->focusNode(owner);
  vmtest::WaitForState([&] { return !DM->QryViewClient->isOpen() || owner->data.RCount == 2; });
  EXPECT_EQ(gridNames(), (QStringList{"管理员的客户", "管理员的客户乙"}));
  EXPECT_EQ(owner->data.RCount, 2) << "the caption's count";
  GroupTreeModel* model = w->FGroupTree->model();
  EXPECT_EQ(model->data(model->indexOf(owner)).toString(), QStringLiteral("管理员(2)"));
  vmtest::SaveLook(w, QStringLiteral("viewer-owner-node"), 200, true);
  // Its pinyin tab M.
  w->FClientView->PCPYfilter->setCurrentIndex(13);  // "M"
  QCoreApplication::processEvents();
  EXPECT_EQ(gridNames(), (QStringList{"管理员的客户", "管理员的客户乙"}));
  vmtest::SaveLook(w, QStringLiteral("viewer-pinyin-m"), 200, true);

  // The export wizard's group tree.
  ExportWizard wizard(*DM->ADOCM, *w);
  wizard.show();
  wizard.btnNext->click();
  wizard.RBtnTree->click();
  QStringList captions;
  for (QTreeWidgetItemIterator it(wizard.CTree); *it; ++it) captions << (*it)->text(0);
  EXPECT_EQ(captions, (QStringList{"总目录", "客户组"}));
  vmtest::SaveLook(&wizard, QStringLiteral("viewer-export-groups"), 200, true);
}

VM_INSTANTIATE_ENGINE_TEST(WhoSeesWhatLookTest);

}  // namespace

// The group tree as the user sees it: captions with counts, the images of
// the node kinds (the focused node shows image 2), the pop-up menu, and a
// screenshot of the panel with a small tree.
#include "tests/mainwindow/GroupTreeFixture.h"

#include "mainwindow/grouptree/TreeImages.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QRegion>

#include <utility>

using namespace vm;
using vmtest::GroupTreeFixture;

namespace {

class GroupTreeViewTest : public GroupTreeFixture {};

// The parts of a widget painted since the last take().
class PaintedRegion : public QObject {
 public:
  explicit PaintedRegion(QWidget* w) { w->installEventFilter(this); }
  QRegion take() {
    QCoreApplication::processEvents();
    return std::exchange(m_region, QRegion());
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) m_region += static_cast<QPaintEvent*>(e)->region();
    return false;
  }

 private:
  QRegion m_region;
};

bool sameImage(const QIcon& a, const QIcon& b) { return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage(); }

TEST_P(GroupTreeViewTest, ImagesCommandsAndScreenshot) {
  addGroup(1, 0, QStringLiteral("重点客户"), 1, 0, 12);
  addGroup(2, 1, QStringLiteral("北京"), 2, 0, 5);
  addGroup(3, 1, QStringLiteral("上海"), 3);
  addGroup(4, 0, QStringLiteral("供应商"), 4, 0, 3);
  allowOwner(adminModule, addEmployee(QStringLiteral("张三")));
  makePanel();
  panel->show();
  panel->actStExprendExecute();

  GroupTreeModel* m = panel->model();
  const auto icon = [&](const QString& path) {
    return m->data(m->indexOf(node(path)), Qt::DecorationRole).value<QIcon>();
  };
  EXPECT_TRUE(sameImage(icon(QStringLiteral("所有记录")), GroupTreeImage(0)));
  EXPECT_TRUE(sameImage(icon(QStringLiteral("公共信息")), GroupTreeImage(6)));
  EXPECT_TRUE(sameImage(icon(QStringLiteral("所属人员")), GroupTreeImage(14)));
  EXPECT_TRUE(sameImage(icon(QStringLiteral("所属人员/张三")), GroupTreeImage(12)));
  EXPECT_TRUE(sameImage(icon(QStringLiteral("所有记录/重点客户/北京")), GroupTreeImage(1)));
  EXPECT_FALSE(sameImage(GroupTreeImage(1), GroupTreeImage(2)));

  QSignalSpy focused(panel.get(), &GroupTreePanel::nodeFocused);
  focus(QStringLiteral("所有记录/重点客户/北京"));
  EXPECT_TRUE(sameImage(icon(QStringLiteral("所有记录/重点客户/北京")), GroupTreeImage(2)));
  ASSERT_EQ(focused.size(), 1);
  EXPECT_EQ(focused[0][1].value<CatalogRow>().ID, 2);
  EXPECT_EQ(m->data(m->indexOf(node(QStringLiteral("所有记录/重点客户/北京")))).toString(), QStringLiteral("北京(5)"));

  // Commands follow the focused node: a group allows all, a root only
  // "添加子分组" ("所有记录") or nothing of the group commands.
  EXPECT_TRUE(panel->actStDel->isEnabled());
  focus(QStringLiteral("所有记录"));
  EXPECT_FALSE(panel->actStDel->isEnabled());
  EXPECT_FALSE(panel->actStAdd->isEnabled());
  EXPECT_TRUE(panel->actStAddSub->isEnabled());
  focus(QStringLiteral("公共信息"));
  EXPECT_FALSE(panel->actStAddSub->isEnabled());
  focus(QStringLiteral("所有记录/重点客户/北京"));

  QStringList menu;
  for (QAction* a : panel->pmSort->actions())
    if (!a->isSeparator()) menu << a->text();
  EXPECT_EQ(menu, (QStringList{"添加分组", "添加子分组", "编辑分组", "删除分组", "向上移动", "向下移动", "刷新分组",
                               "全部展开", "全部收起", "设置权限"}));
  EXPECT_EQ(panel->BXItemDeleteAllSort->text(), QStringLiteral("删除全部分组"));
  EXPECT_EQ(panel->BXItemAutoAddSort->text(), QStringLiteral("自动添加分组"));

  const QImage shot = panel->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const QString dir = QDir::temp().filePath(QStringLiteral("vomark-screens"));
  QDir().mkpath(dir);
  const QString file =
      QDir(dir).filePath(QStringLiteral("group_tree_%1.png").arg(engine() == DbEngine::SQLite ? "sqlite" : "pg"));
  EXPECT_TRUE(shot.save(file));
  // All eleven rows are on screen: the tree is taller than eleven rows.
  const QRect last = panel->VSTreeSort->visualRect(panel->model()->indexOf(node(QStringLiteral("所属人员/张三"))));
  EXPECT_TRUE(panel->VSTreeSort->viewport()->rect().contains(last));
}

// A count or a focus change repaints just that row with its new caption or
// image, and every row keeps the height its own caption and image need.
TEST_P(GroupTreeViewTest, ARowShowsItsNewCountAndImage) {
  addGroup(1, 0, QStringLiteral("重点客户"), 1, 0, 12);
  addGroup(2, 1, QStringLiteral("北京"), 2);
  addGroup(3, 0, QStringLiteral("供应商"), 3, 0, 3);
  makePanel();
  panel->resize(260, 400);
  panel->show();
  panel->actStExprendExecute();
  QTreeView* view = panel->VSTreeSort;
  GroupTreeModel* m = panel->model();
  const auto rowImage = [&](const QString& path) {
    QCoreApplication::processEvents();
    return view->viewport()->grab(view->visualRect(m->indexOf(node(path)))).toImage();
  };
  for (const QString path : {QStringLiteral("所有记录"), QStringLiteral("所有记录/重点客户/北京"),
                             QStringLiteral("所有记录/供应商"), QStringLiteral("所属人员")}) {
    SCOPED_TRACE(path.toStdString());
    const QModelIndex i = m->indexOf(node(path));
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    EXPECT_GE(view->visualRect(i).height(), view->itemDelegateForIndex(i)->sizeHint(option, i).height());
  }

  const QString beijing = QStringLiteral("所有记录/重点客户/北京");
  const QImage before = rowImage(beijing);
  PaintedRegion painted(view->viewport());
  painted.take();
  const auto repainted = [&](const QString& path) {
    return painted.take().contains(view->visualRect(m->indexOf(node(path))));
  };
  panel->SetNodeCount(node(beijing), 12345);
  EXPECT_TRUE(repainted(beijing));
  EXPECT_EQ(m->data(m->indexOf(node(beijing))).toString(), QStringLiteral("北京(12345)"));
  const QImage counted = rowImage(beijing);
  EXPECT_NE(counted, before);
  // The same row drawn afresh looks as the repainted one.
  view->viewport()->repaint();
  EXPECT_EQ(rowImage(beijing), counted);

  panel->SetNodeCount(node(beijing), 0);
  EXPECT_TRUE(repainted(beijing));
  EXPECT_EQ(m->data(m->indexOf(node(beijing))).toString(), QStringLiteral("北京"));
  EXPECT_EQ(rowImage(beijing), before);

  // Focus: the row gets image 2 and the selection, then gives them back.
  const QString supplier = QStringLiteral("所有记录/供应商");
  const QImage unfocused = rowImage(supplier);
  focus(supplier);
  EXPECT_TRUE(repainted(supplier));
  const QImage focused = rowImage(supplier);
  EXPECT_NE(focused, unfocused);
  view->viewport()->repaint();
  EXPECT_EQ(rowImage(supplier), focused);
  focus(beijing);
  EXPECT_TRUE(repainted(supplier));
  view->clearSelection();
  EXPECT_EQ(rowImage(supplier), unfocused);
}

VM_INSTANTIATE_ENGINE_TEST(GroupTreeViewTest);

}  // namespace

// The main window as a user first sees it, with a few hundred customers in
// groups: nothing in the status bar is cut and the frame's parts have room.
// With VOMARK_SCREENSHOT_DIR set it also saves screenshots there (run under
// a virtual X display by scripts/screenshots-mainwindow.sh).
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/users/LoginAuth.h"
#include "dialogs/start/Startup.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ProgramWorld.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowLook.h"

#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

namespace {

// addCustomers picks surnames and given names by index modulo 15, so both arrays must keep at
// least 15 entries.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄",
                                 "周", "吴", "徐", "孙", "胡", "朱", "高"};
const char* const kGiven[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强",
                              "磊", "军", "洋", "勇",   "艳", "杰", "涛"};
// Companies and titles are picked modulo 8 and cities modulo 6, so each array needs at least that
// many entries.
const char* const kCompanies[] = {"华东电子有限公司", "蓝天贸易公司",         "新元建材厂",   "远航物流集团",
                                  "金桥科技股份公司", "东方纺织品进出口公司", "安泰保险代理", "明德教育咨询"};
const char* const kTitles[] = {"经理", "主管", "采购", "总监", "会计", "工程师", "董事长", "业务员"};
const char* const kCities[] = {"上海市浦东新区张江路", "北京市海淀区中关村大街", "广州市天河区体育西路",
                               "杭州市西湖区文三路",   "南京市鼓楼区中山北路",   "成都市武侯区人民南路"};

// The literals are UTF-8 in the source, so each goes through fromUtf8 before it reaches the
// database or a comparison.
QString U(const char* text) { return QString::fromUtf8(text); }

void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name, 0); }

// The label's text fits its width (no eliding, no cut).
void expectFits(const QLabel* label) {
  // The width needed is the text's advance plus the left and right content margins; text 100 px
  // wide with 3 px margins needs 106, so a label 105 px wide fails.
  const int needed = label->fontMetrics().horizontalAdvance(label->text()) + label->contentsMargins().left() +
                     label->contentsMargins().right();
  EXPECT_LE(needed, label->width()) << label->objectName().toStdString() << ": " << label->text().toStdString();
}

class MainWindowLookTest : public ::testing::Test {
 protected:
  // Builds a temporary SQLite database, prepares and attaches the program world to it, then adds
  // 320 customers; ASSERT_NO_FATAL_FAILURE ends SetUp early if either world step fails.
  void SetUp() override {
    m_db = std::make_unique<vmtest::TempDatabase>(DbEngine::SQLite);
    ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
    Database& db = m_db->db();
    ASSERT_NO_FATAL_FAILURE(m_world.prepare(db));
    ASSERT_NO_FATAL_FAILURE(m_world.attach(db));
    addCustomers(db, m_world.adminId, 320);
  }
  void TearDown() override {
    // If the group tree is still filling when the test ends, this waits up to 20 s for treeFilled
    // before the window that owns the panel is destroyed.
    if (window && window->FGroupTree->isFilling()) {
      QSignalSpy filled(window->FGroupTree, &GroupTreePanel::treeFilled);
      filled.wait(20000);
    }
    window.reset();
    // Fmain pointed at the window just destroyed, so it is cleared right after.
    Fmain = nullptr;
    // The world is stopped before the database it was attached to is removed.
    m_world.stop();
    m_db.reset();
  }

  static void addCustomers(Database& db, const QString& owner, int count) {
    // A pid of 0 marks a top-level group, and groups 2, 3 and 6 sit under 1 and 5; ClassSort takes
    // the id, and group 8 has a long caption for the caption-width checks.
    const struct {
      int id, pid;
      const char* caption;
    } groups[] = {{1, 0, "客户"},     {2, 1, "重点客户"}, {3, 1, "潜在客户"}, {4, 0, "供应商"},
                  {5, 0, "合作伙伴"}, {6, 5, "渠道商"},   {7, 0, "朋友"},     {8, 0, "华东地区长期合作重点客户"}};
    for (const auto& g : groups)
      db.execute(QStringLiteral("INSERT INTO CLASS(ID,PID,Caption,ClassSort,RangeRefer,RCount) VALUES(?,?,?,?,0,0)"),
                 {g.id, g.pid, U(g.caption), g.id});
    // All customer rows go in one transaction, committed after the loop.
    db.beginTransaction();
    for (int i = 0; i < count; ++i) {
      const QString id = NewGuidText();
      // The given-name index (i/15 + i) % 15 shifts with each block of 15, so names vary beyond 15
      // pairs; for i = 16 this is surname 1 with given name 2.
      const QString name = U(kSurnames[i % 15]) + U(kGiven[(i / 15 + i) % 15]);
      // Groups are taken round-robin, so each of the 8 groups gets 40 of the 320 customers, and
      // ClassView stores that same group's caption.
      const int group = groups[i % 8].id;
      // The mobile number is "13" plus 900000000 + i*7919 padded to 9 digits; at i = 319 that is
      // 902526161, still 9 digits. Input dates run daily from 2024-01-01, and every fourth
      // customer is public.
      db.execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,ClientSex,COName,COHeadship,"
                                "MobileTel,COTel,Email,COAddress,ClassView,InputDate,UserID,IsPublic,RangeEdit) "
                                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)"),
                 {id, name, name, i % 3 ? U("男") : U("女"), U(kCompanies[i % 8]), U(kTitles[i % 8]),
                  QStringLiteral("13%1").arg(900000000 + i * 7919, 9, 10, QLatin1Char('0')),
                  QStringLiteral("021-%1").arg(62000000 + i * 37), QStringLiteral("user%1@example.com").arg(i),
                  U(kCities[i % 6]) + QString::number(i % 300 + 1) + U("号"), U(groups[i % 8].caption),
                  QDate(2024, 1, 1).addDays(i), owner, i % 4 == 0 ? 1 : 0});
      // Each customer is linked to exactly one group through CLASSRECORD.
      db.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?,?)"), {group, id});
    }
    db.commit();
  }

  // Searches only the root's direct children by caption and returns nullptr when none matches.
  GroupNode* topNode(const QString& caption) {
    GroupNode* root = window->FGroupTree->tree().root();
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->data.Caption == caption) return root->child(i);
    return nullptr;
  }

  std::unique_ptr<MainWindow> window;
  // Records every message box shown during the test, so the test can expect none after the records
  // open.
  MessageBoxHook boxes;

 private:
  vmtest::ProgramWorld m_world;
  std::unique_ptr<vmtest::TempDatabase> m_db;
};

TEST_F(MainWindowLookTest, FirstViewWithCustomers) {
  window = std::make_unique<MainWindow>();
  Fmain = window.get();
  // Tray availability is forced off for this window before it is shown.
  window->setTrayAvailableOverride(false);
  QSignalSpy filled(window->FGroupTree, &GroupTreePanel::treeFilled);
  window->show();
  // The fill may finish during show(), so a signal already caught counts; otherwise the test waits
  // up to 20 s.
  ASSERT_TRUE(filled.count() > 0 || filled.wait(20000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // A fixed size keeps the width checks and screenshots the same from run to run.
  window->resize(1180, 720);
  window->FGroupTree->VSTreeSort->expandAll();
  QCoreApplication::sendPostedEvents();  // the layouts the resize asked for

  // The first look, before any node is clicked: the grid has its column
  // headers, the tree pane shows all its buttons and the captions in full.
  QTableView* grid = window->FClientView->cxGDB;
  // No node has been opened yet, so the customer query must still be closed.
  EXPECT_FALSE(DM->QryViewClient->isOpen());
  EXPECT_GT(grid->horizontalHeader()->count(), 5);
  QStringList shownHeaders;
  for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
    if (!grid->isColumnHidden(c)) shownHeaders << grid->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_TRUE(shownHeaders.contains(QStringLiteral("姓名"))) << shownHeaders.join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(shownHeaders.contains(QStringLiteral("ClientID")));
  QToolBar* treeBar = window->FGroupTree->bxbarSort;
  for (QAction* a : treeBar->actions()) {
    QWidget* button = treeBar->widgetForAction(a);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible()) << a->text().toStdString() << " hides behind the extension button";
  }
  {
    // Every top-level caption of the records' tree whole: "所有记录" and its
    // groups, the long one included.
    QTreeView* tree = window->FGroupTree->VSTreeSort;
    const QModelIndex all = tree->model()->index(0, 0);
    ASSERT_TRUE(tree->model()->rowCount(all) > 0);
    // r = -1 checks the root index itself, then each of its children. The width needed is the
    // row's left edge plus the text's advance plus 24 px for the icon.
    for (int r = -1; r < tree->model()->rowCount(all); ++r) {
      const QModelIndex i = r < 0 ? all : tree->model()->index(r, 0, all);
      const int needed = tree->visualRect(i).left() + tree->fontMetrics().horizontalAdvance(i.data().toString()) +
                         24;  // text beside its icon
      EXPECT_LE(needed, tree->viewport()->width()) << i.data().toString().toStdString();
    }
  }
  save(window.get(), QStringLiteral("main-window-first"));

  // Focusing the all-records node loads every record, and the status pane then shows the count of
  // 320.
  GroupNode* all = topNode(QStringLiteral("所有记录"));
  ASSERT_NE(all, nullptr);
  window->FGroupTree->focusNode(all);
  // The records and their count come in turns of the loop.
  EXPECT_TRUE(vmtest::WaitForState([&] { return window->RzSP1->text().contains(QStringLiteral("320")); }))
      << window->RzSP1->text().toStdString();

  EXPECT_EQ(window->FClientView->cxGDB->model()->rowCount() > 0, true);
  EXPECT_EQ(grid->horizontalHeader()->count(), window->FClientView->model()->columnCount());
  EXPECT_TRUE(window->RzSP1->text().contains(QStringLiteral("320"))) << window->RzSP1->text().toStdString();
  // Each of the four status bar panes must show its text uncut.
  for (const QLabel* pane : {window->RzSPLogin, window->RzSP1, window->RzClock, window->RzDBState}) expectFits(pane);
  EXPECT_GE(window->PLeft->width(), 120);
  // The grid must take more than a third of the window's height.
  EXPECT_GT(window->FClientView->cxGDB->height(), window->height() / 3);
  EXPECT_TRUE(boxes.records().isEmpty());
  // The date columns are wide enough for their dates.
  int dateColumns = 0;
  // A column counts as a date column when the first row's cell parses as yyyy-MM-dd in its first
  // 10 characters, as "2024-01-01 00:00:00" does; its width must cover the whole cell text plus 8
  // px.
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    if (grid->isColumnHidden(c)) continue;
    const QString header = grid->model()->headerData(c, Qt::Horizontal).toString();
    const QString cell = grid->model()->index(0, c).data().toString();
    if (!QDate::fromString(cell.left(10), QStringLiteral("yyyy-MM-dd")).isValid()) continue;
    ++dateColumns;
    EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(cell) + 8) << header.toStdString();
  }
  // Requires at least one date column, so the loop above cannot pass by checking nothing.
  EXPECT_GT(dateColumns, 0);
  save(window.get(), QStringLiteral("main-window"));

  // A group and a selection of several rows.
  GroupNode* customers = topNode(QStringLiteral("所有记录"));
  ASSERT_TRUE(customers && customers->childCount() > 0);
  QSignalSpy opened(window->FClientView, &CustomerView::nodeOpened);
  window->FGroupTree->focusNode(customers->child(0));
  // nodeOpened may already have fired during focusNode, so a signal already caught counts.
  EXPECT_TRUE(opened.count() > 0 || opened.wait(20000));
  window->FClientView->cxGDB->selectRow(1);
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {}));
  save(window.get(), QStringLiteral("main-window-group"));

  // The File menu, open, for a person to look at.
  const QString dir = qEnvironmentVariable("VOMARK_SCREENSHOT_DIR");
  // The File menu is opened through the menu bar only when a screenshot folder is set.
  if (!dir.isEmpty()) {
    window->menuBar()->setActiveAction(window->mnuFile->menuAction());
    // The menu is a popup of its own that window->grab() does not capture, so it is painted onto
    // the window's image at its global position mapped into the window.
    if (vmtest::WaitForState([&] { return window->mnuFile->isVisible(); })) {
      QPixmap shot = window->grab();
      QPainter p(&shot);
      p.drawPixmap(window->mapFromGlobal(window->mnuFile->pos()), window->mnuFile->grab());
      p.end();
      shot.save(QDir(dir).filePath(QStringLiteral("main-window-file-menu.png")));
    }
  }
  // Hides the menu whether or not it was opened.
  window->mnuFile->hide();
}

}  // namespace

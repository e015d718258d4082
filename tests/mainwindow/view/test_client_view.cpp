// The customer view over the shared client query, on each engine: node
// openings and their counts, key-word search and initial tabs through the
// widgets, selected IDs and status texts, record colours, the column layout
// stored for administrators only, the workbook export and row drags, and a
// failed statement shown as the failure it is.
#include "core/app/AppState.h"
#include "core/app/PersonName.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/fields/FieldSettings.h"
#include "core/view/CustomerQuery.h"
#include "core/view/ViewQuery.h"
#include "dialogs/common/GridBuilders.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/frame/MainWindowIds.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/GridColumns.h"
#include "platform/ui/MessageBox.h"
#include "tests/platform/ZipEntries.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/SessionScope.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace vm;

namespace {

// The last record (i = 299) belongs to e9, outside the session's filter, so counts over all
// records come to 299.
constexpr int kCustomers = 300;
// Records 0 to 11 are in group 1 and records 12 and 13 in group 2 beneath it, so opening group 1
// counts 14.
constexpr int kGroupMembers = 12;
// Both arrays are picked by the same index i % 8. The initial plus KH becomes ClientSName: for
// example, i = 4 gives 白 and BKH.
const char* const kSurnames[] = {"张", "王", "李", "赵", "白", "包", "陈", "刘"};
const char* const kInitials[] = {"Z", "W", "L", "Z", "B", "B", "C", "L"};

// For example, 5 gives C0005.
QString idOf(int i) { return QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')); }
// Multiples of 7 are tested first: i = 0 gives 255, 11 gives 16711680, 77 gives 255, and 1 gives
// 16777215.
int textColorOf(int i) { return i % 7 == 0 ? 255 : i % 11 == 0 ? 16711680 : 16777215; }

class ClientViewTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    buildFixture();
    m_savedOptions = ProgramOptions;
    ProgramOptions.IsSortSeach = false;
    // Ten seconds is the timeout that the refusal box is expected to carry.
    ProgramOptions.PromptSeconds = 10;
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(m_dm->ok());
    // The filter admits e1 and e2 only, which is why e9's last record never shows.
    m_session = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(10, QStringLiteral(" (UserID = 'e1') or  (UserID = 'e2') "), true, QStringLiteral("m1")),
        BuildOrderBy(QStringLiteral("ClientSName")));
    view = std::make_unique<CustomerView>(m_dm->get());
    view->resize(900, 520);
    // In Warning mode, breaches of the model contract are reported as warnings instead of ending
    // the test.
    tester = std::make_unique<QAbstractItemModelTester>(view->model(),
                                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    // The two pane texts are captured here so tests can compare them after each action.
    QObject::connect(view.get(), &CustomerView::statusPane1Changed, [this](const QString& t) { pane1 = t; });
    QObject::connect(view.get(), &CustomerView::statusPane2Changed, [this](const QString& t) { pane2 = t; });
    view->OpenClientView();
  }
  // The tester watches the view's model, so it goes first. The options are restored before the
  // session scope ends.
  void TearDown() override {
    tester.reset();
    view.reset();
    m_dm.reset();
    ProgramOptions = m_savedOptions;
    m_session.reset();
    vmtest::EngineTest::TearDown();
  }

  // Owners e1, e2 (shown) and e9 (another user's); group 1 holds the first
  // kGroupMembers records, group 2 (under 1) two more.
  void buildFixture() {
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e1', '王经理', 'd1')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e2', '李助理', 'd1')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e9', '外人', 'd1')"));
    // The export test deletes this row and expects the no-right message, so its presence is what
    // grants the export.
    db().execute(QStringLiteral("INSERT INTO RightGroup(GroupID, ModuleID, CategoryID) VALUES('r1', 'm1', '11')"));
    db().execute(QStringLiteral(
        "INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer, RCount) VALUES(1, 0, 'g1', 1, 0, 0)"));
    db().execute(QStringLiteral(
        "INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer, RCount) VALUES(2, 1, 'g2', 2, 0, 0)"));
    db().beginTransaction();
    for (int i = 0; i < kCustomers; ++i) {
      const int s = i % 8;
      const QString name = QString::fromUtf8(kSurnames[s]) + QStringLiteral("客户%1").arg(i);
      const QString company =
          (i % 3 == 0 ? QStringLiteral("北京") : QStringLiteral("上海")) + QStringLiteral("公司%1").arg(i);
      // Even records go to e1 and odd ones to e2, except i = 299, which goes to e9.
      const QString owner =
          i == kCustomers - 1 ? QStringLiteral("e9") : (i % 2 ? QStringLiteral("e2") : QStringLiteral("e1"));
      // The mobile number pads i to four digits: i = 298 gives 13800000298, which the export test
      // looks for.
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, ClientSex, COName, "
                                  "MobileTel, UserID, RangeEdit, IsPublic, TextColor, InputDate) "
                                  "VALUES(?,?,?,?,?,?,?,0,0,?,?)"),
                   {idOf(i), name, QString::fromLatin1(kInitials[s]) + QStringLiteral("KH"),
                    i % 2 ? QStringLiteral("女") : QStringLiteral("男"), company,
                    QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')), owner, textColorOf(i),
                    QDate(2024, 1, 1).addDays(i)});
      if (i < kGroupMembers)
        db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, ?)"), {idOf(i)});
      if (i >= kGroupMembers && i < kGroupMembers + 2)
        db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(2, ?)"), {idOf(i)});
    }
    // C0003 gets a name with a quote, so searches and exports must carry the quote through.
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = 'O''Neil' WHERE ClientID = ?"), {idOf(3)});
    db().commit();
  }

  // The caption is the same for every kind. Only Kind and UserID tell the nodes apart.
  static CatalogRow systemNode(int kind, const QString& userId = {}) {
    CatalogRow d;
    d.IsSystem = 1;
    d.Kind = kind;
    d.UserID = userId;
    d.Caption = QStringLiteral("所有记录");
    return d;
  }
  static CatalogRow groupNode(int id) {
    CatalogRow d;
    d.ID = id;
    d.IsGroup = 1;
    d.Caption = QStringLiteral("g%1").arg(id);
    return d;
  }
  Dataset* query() const { return m_dm->get()->QryViewClient; }
  int rows() const { return view->model()->rowCount(); }
  // Opens a node and waits for its count, which follows the first screen
  // unless the first rows read were all of them.
  int openCounted(const CatalogRow& node) {
    QSignalSpy opened(view.get(), &CustomerView::nodeOpened);
    const int n = view->OpenNode(node);
    if (n != CustomerView::kCountPending) return n;
    if (!vmtest::WaitForState([&] { return !opened.isEmpty(); })) return n;
    return opened.last()[1].toInt();
  }
  // The column name is spliced into the statement, while the field name is bound.
  int viewCfgInt(const QString& field, const QString& column) {
    return QueryScalar(
               db(),
               QStringLiteral("SELECT %1 FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND OldFieldName = ?").arg(column),
               {field})
        .toInt();
  }
  // Only loaded rows are read, and rows hidden by filters, group-by values or pinyin tabs are
  // skipped.
  QStringList shownIds() {
    QStringList out;
    for (int r = 0; r < rows(); ++r)
      if (!view->cxGDB->isRowHidden(r)) out << view->model()->clientIdAt(r);
    return out;
  }
  // The selection is cleared first, then each row is added in the order given. The selection test
  // relies on that order.
  void selectRows(const QList<int>& list) {
    QItemSelectionModel* sel = view->cxGDB->selectionModel();
    sel->clearSelection();
    for (int r : list) sel->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  std::unique_ptr<vmtest::SessionScope> m_session;
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  ProgramOptionsRecord m_savedOptions;
  std::unique_ptr<CustomerView> view;
  std::unique_ptr<QAbstractItemModelTester> tester;
  QString pane1, pane2;
};

// ------------------------------------------------------------ node opening

TEST_P(ClientViewTest, AllRecordsOpenLazilyWithTheirCount) {
  QSignalSpy opened(view.get(), &CustomerView::nodeOpened);
  QSignalSpy available(view.get(), &CustomerView::recordsAvailable);
  // The count is pending because only the first rows are read on opening.
  EXPECT_EQ(view->OpenNode(systemNode(KindAllRecords)), CustomerView::kCountPending);
  EXPECT_LT(query()->loadedRowCount(), kCustomers - 1) << "the first screen needs only the first rows";
  EXPECT_TRUE(opened.isEmpty()) << "the count follows the rows";
  ASSERT_TRUE(vmtest::WaitForState([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(pane1, QStringLiteral("记录数为: %1").arg(kCustomers - 1));
  // Opening all records gives the row header 35 pixels, while a group or a search gives 25.
  EXPECT_EQ(view->cxGDB->verticalHeader()->width(), 35);
  EXPECT_FALSE(CurrentViewSql.isEmpty());
  // The node statement carries no ORDER BY: the order comes from the sort tail kept apart from it.
  EXPECT_FALSE(CurrentViewSql.contains(QStringLiteral("ORDER BY")));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0][1].toInt(), kCustomers - 1);
  ASSERT_FALSE(available.isEmpty());
  EXPECT_TRUE(available.last()[0].toBool());
  // Ordered by the sort tail.
  EXPECT_EQ(query()->text(QStringLiteral("ClientSName")), QStringLiteral("BKH"));
}

TEST_P(ClientViewTest, GroupCountIsStoredInTreeAndForAdministratorsInClass) {
  GroupTree tree;
  GroupNode* g1 = tree.addChild(tree.root(), groupNode(1));
  // Group 1 counts its own 12 records plus the 2 of group 2, returned at once and not pending.
  EXPECT_EQ(view->OpenNode(tree, g1), kGroupMembers + 2) << "with its sub-group";
  EXPECT_EQ(g1->data.RCount, kGroupMembers + 2);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT RCount FROM CLASS WHERE ID = 1")).toInt(), kGroupMembers + 2);
  EXPECT_EQ(view->focusedGroupId(), 1);
  EXPECT_EQ(view->cxGDB->verticalHeader()->width(), 25);

  // From here on the user is no administrator, so group 2's count reaches the tree node only.
  CurrentUserIsSystem = false;
  GroupNode* g2 = tree.addChild(g1, groupNode(2));
  EXPECT_EQ(view->OpenNode(tree, g2), 2);
  EXPECT_EQ(g2->data.RCount, 2);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT RCount FROM CLASS WHERE ID = 2")).toInt(), 0)
      << "only administrators store the count";
}

TEST_P(ClientViewTest, NonAdministratorsAreRefusedAllRecordsAndKeepTheirRows) {
  CurrentUserIsSystem = false;
  ASSERT_EQ(view->OpenNode(groupNode(2)), 2);
  const QString nodeSql = CurrentViewSql;
  MessageBoxHook boxes;
  // The refusal returns -1. The box, its title and its ten-second timeout come from PromptSeconds,
  // and the rows and statement of group 2 stay.
  EXPECT_EQ(view->OpenNode(systemNode(KindAllRecords)), -1);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("非管理员不能查看全部记录"));
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
  EXPECT_EQ(boxes.records()[0].timeoutSeconds, 10);
  EXPECT_EQ(pane2, QStringLiteral("非管理员不能查看全部记录"));
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(CurrentViewSql, nodeSql);
}

TEST_P(ClientViewTest, OwnersHeadingOpensNothingAndHiddenGridRunsNothing) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  // The KindGroup heading opens nothing and returns -1, leaving group 1's 14 rows in the grid.
  EXPECT_EQ(view->OpenNode(systemNode(KindGroup)), -1);
  EXPECT_EQ(rows(), kGroupMembers + 2);
  view->setGridShown(false);
  // With the grid hidden, opening returns 0 and runs no statement.
  EXPECT_EQ(view->OpenNode(systemNode(KindOwner, QStringLiteral("e2"))), 0);
  EXPECT_EQ(rows(), kGroupMembers + 2) << "nothing opened while the grid is hidden";
  view->setGridShown(true);
  // The odd i from 1 to 299 are 150 records, less i = 299, which belongs to e9: 149.
  EXPECT_EQ(openCounted(systemNode(KindOwner, QStringLiteral("e2"))), kCustomers / 2 - 1)
      << "odd records but the last, which is e9's";
}

TEST_P(ClientViewTest, PendingEditIsSavedOrDroppedBeforeANodeOpens) {
  ASSERT_EQ(view->OpenNode(groupNode(2)), 2);
  const QString id = query()->text(QStringLiteral("ClientID"));
  struct Case {
    MsgButton answer;
    bool postResult;
    bool saved;
  };
  // No drops the edit without posting. Yes with a failing post keeps the edit and returns -1. Yes
  // with a working post saves the edit.
  for (const Case& c :
       {Case{QMessageBox::No, true, false}, Case{QMessageBox::Yes, false, false}, Case{QMessageBox::Yes, true, true}}) {
    SCOPED_TRACE(c.answer == QMessageBox::Yes ? "yes" : "no");
    ASSERT_EQ(view->OpenNode(groupNode(2)), 2);
    ASSERT_TRUE(query()->locate(QStringLiteral("ClientID"), id));
    query()->edit();
    query()->setValue(QStringLiteral("ClientName"), QStringLiteral("改名"));
    int posts = 0;
    // The hook stands in for posting the record and counts each call, so the test sees whether a
    // save was tried.
    view->setPostClient([&] {
      ++posts;
      return c.postResult && query()->post();
    });
    MessageBoxHook boxes;
    // The queued answer goes to the save prompt that OpenNode raises.
    boxes.queueAnswer(c.answer);
    const int opened = view->OpenNode(groupNode(1));
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("当前处于插入或编辑状态下，尚未保存，您要保存吗？")));
    EXPECT_EQ(posts, c.answer == QMessageBox::Yes ? 1 : 0);
    // Only "No" drops what was typed; a save that failed keeps the record
    // in edit state and the node unopened.
    const bool kept = c.answer == QMessageBox::Yes && !c.postResult;
    EXPECT_EQ(query()->state(), kept ? Dataset::State::Edit : Dataset::State::Browse);
    EXPECT_EQ(opened == -1, kept);
    if (kept) EXPECT_EQ(query()->text(QStringLiteral("ClientName")), QStringLiteral("改名"));
    // Cancelling leaves the dataset in browse state for the next case.
    if (kept) query()->cancel();
    const QString stored =
        QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString();
    EXPECT_EQ(stored == QStringLiteral("改名"), c.saved);
  }
}

// A customer statement that fails is said to fail: the engine's message in
// status pane 1 and in a box, never "记录数为: 0"; the grid drops the rows
// it showed before, and the node keeps its count in the tree and in CLASS.
TEST_P(ClientViewTest, FailedCustomerQueryShowsItsErrorNotAnEmptyResult) {
  GroupTree tree;
  GroupNode* g1 = tree.addChild(tree.root(), groupNode(1));
  ASSERT_EQ(view->OpenNode(tree, g1), kGroupMembers + 2);
  auto rename = [this](const char* from, const char* to) {
    db().execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to)));
  };
  struct Case {
    const char* what;
    const char* named;  // in the engine's message
    std::function<void()> breakIt, repair;
    std::function<std::optional<int>()> open;  // the count returned, if any
  };
  // Each case breaks something the opening needs, names the word the engine's message must hold,
  // and says how to repair it. Only the OpenNode cases return a count.
  const Case cases[] = {
      {"pinyin tab over a broken node statement", "NoSuchTable",
       [] { CurrentViewSql = QStringLiteral("SELECT * FROM NoSuchTable"); }, [] {},
       [this]() -> std::optional<int> {
         view->PCPYfilter->setCurrentIndex(2);  // "B"
         return std::nullopt;
       }},
      {"node statement fails to open", "Dept", [&] { rename("Dept", "DeptGone"); }, [&] { rename("DeptGone", "Dept"); },
       [&]() -> std::optional<int> { return view->OpenNode(tree, g1); }},
      {"sub-groups cannot be read", "CLASS", [&] { rename("CLASS", "ClassGone"); },
       [&] { rename("ClassGone", "CLASS"); }, [&]() -> std::optional<int> { return view->OpenNode(tree, g1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(view->OpenNode(groupNode(2)), 2);
    // Tab 0 is set before each case, so the pinyin case really changes the tab.
    view->PCPYfilter->setCurrentIndex(0);
    query()->fetchAll();  // the statement is done: nothing holds the table
    c.breakIt();
    pane1.clear();
    QSignalSpy opened(view.get(), &CustomerView::nodeOpened);
    QSignalSpy available(view.get(), &CustomerView::recordsAvailable);
    MessageBoxHook boxes;
    // Where a count is returned it must be -1. The tab case returns none.
    if (const std::optional<int> count = c.open()) {
      EXPECT_EQ(*count, -1);
    }
    // The repair runs before any ASSERT, so a failing case cannot leave the table renamed for the
    // cases after it.
    c.repair();
    ASSERT_EQ(boxes.records().size(), 1);
    const auto& box = boxes.records()[0];
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("错误"));
    EXPECT_TRUE(box.text.contains(QLatin1String(c.named), Qt::CaseInsensitive)) << box.text.toStdString();
    // Pane 1 holds exactly the failure text built from the box's message.
    EXPECT_EQ(pane1, QueryFailedText(box.text));
    EXPECT_FALSE(pane1.contains(QStringLiteral("记录数为")));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_FALSE(available.isEmpty());
    // Every recordsAvailable signal raised during the failure carries false.
    for (const auto& signal : available) EXPECT_FALSE(signal[0].toBool());
    EXPECT_EQ(rows(), 0) << "the rows shown before are gone";
    // The failed opening leaves the count stored earlier for group 1, in the tree and in CLASS.
    EXPECT_EQ(g1->data.RCount, kGroupMembers + 2);
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT RCount FROM CLASS WHERE ID = 1")).toInt(), kGroupMembers + 2);
  }
}

// --------------------------------------------------- search, tabs, sorting

TEST_P(ClientViewTest, KeywordSearchFromTheBoxThenInitialTabShowsTheNodesRecords) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  const QString nodeSql = CurrentViewSql;
  QSignalSpy done(view.get(), &CustomerView::searchDone);
  view->Edtkey->setText(QStringLiteral("北京"));
  EXPECT_TRUE(done.isEmpty()) << "searching while typing is off";
  QTest::keyClick(view->Edtkey, Qt::Key_Return);
  // Multiples of 3 from 0 to 297 are 100 records. The search reads beyond the node, whose 14 rows
  // hold far fewer.
  const int expected = kCustomers / 3;  // every third company is in Beijing; the last owner is hidden
  ASSERT_TRUE(vmtest::WaitForState([&] { return !done.isEmpty(); })) << "the count follows the rows";
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(done[0][0].toInt(), expected);
  EXPECT_EQ(query()->recordCount(), expected);
  // Search texts start with a space, unlike the node's 记录数为: text.
  EXPECT_EQ(pane1, QStringLiteral(" 记录数为: %1").arg(expected));
  EXPECT_EQ(pane2, QStringLiteral(" 共找到 %1 条记录").arg(expected));
  EXPECT_EQ(view->cxGDB->verticalHeader()->width(), 25);
  EXPECT_EQ(CurrentViewSql, nodeSql) << "a search leaves the node statement";

  view->PCPYfilter->setCurrentIndex(2);  // "B"
  EXPECT_EQ(pane2, QStringLiteral(" 当前显示首字为 B 的记录!"));
  QStringList ids = shownIds();
  ids.sort();
  // Initial B belongs to i % 8 of 4 or 5. Among the node's records 0 to 13 these are 4, 5, 12 and
  // 13.
  EXPECT_EQ(ids, (QStringList{idOf(4), idOf(5), idOf(12), idOf(13)})) << "B-records of the node, not of the search";

  // Back on "全" when the next node opens.
  view->OpenNode(groupNode(2));
  EXPECT_EQ(view->PCPYfilter->currentIndex(), 0);
}

TEST_P(ClientViewTest, SearchWithAQuoteInsideTheNodeAndBeforeAnyNode) {
  ProgramOptions.IsSortSeach = true;
  // No node is focused yet, so the search leaves the dataset closed.
  view->BuildViewSql(query(), QStringLiteral("O'Neil"));
  EXPECT_FALSE(query()->isOpen()) << "no node focused yet: nothing happens";
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  // C0003 holds both O'Neil and a Beijing company, since 3 is a multiple of 3. It is the only row
  // found.
  view->BuildViewSql(query(), QStringLiteral("O'Neil 北京"));
  ASSERT_EQ(rows(), 1);
  EXPECT_EQ(view->model()->clientIdAt(0), idOf(3));
  ProgramOptions.IsSortSeach = false;
  view->BuildViewSql(query(), QStringLiteral("张客户0 北京公司0"));  // name and company
  QStringList ids = shownIds();
  ids.sort();
  EXPECT_EQ(ids, (QStringList{idOf(0)}));
}

TEST_P(ClientViewTest, FailedSearchSaysSoAndKeepsTheGrid) {
  ASSERT_EQ(view->OpenNode(groupNode(2)), 2);
  // With no field marked searchable, the search fails with a critical box, while the node's two
  // rows and the open dataset stay.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsSeach = 0"));
  MessageBoxHook boxes;
  view->BuildViewSql(query(), QStringLiteral("北京"));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(rows(), 2);
  EXPECT_TRUE(query()->isOpen());
}

// A search the engine takes long over: Escape or Ctrl+T stops it while the
// window's loop keeps running, the view says "查询已停止" without an error
// box, and the grid keeps the node it showed. CLIENTINFO is put behind a
// view that makes any statement endless while SLOWNESS says so; the stop
// clears that first, so the node's list read again afterwards is quick.
TEST_P(ClientViewTest, StopKeysEndASlowKeywordSearchAndTheGridKeepsItsNode) {
  const bool server = engine() == DbEngine::PostgreSQL;
  // SLOWNESS holds one flag. While it is 1, every statement on the CLIENTINFO view sleeps 60
  // seconds on PostgreSQL, or counts a five-billion-step recursion on SQLite.
  db().execute(QStringLiteral("CREATE TABLE SLOWNESS (slow int)"));
  db().execute(QStringLiteral("INSERT INTO SLOWNESS VALUES (0)"));
  db().execute(QStringLiteral("ALTER TABLE CLIENTINFO RENAME TO CLIENTINFO_ROWS"));
  db().execute(server ? QStringLiteral("CREATE VIEW CLIENTINFO AS SELECT * FROM CLIENTINFO_ROWS WHERE CASE WHEN "
                                       "(SELECT slow FROM SLOWNESS) = 1 THEN pg_sleep(60) IS NOT NULL ELSE true END")
                      : QStringLiteral("CREATE VIEW CLIENTINFO AS SELECT * FROM CLIENTINFO_ROWS WHERE CASE WHEN "
                                       "(SELECT slow FROM SLOWNESS) = 1 THEN (WITH RECURSIVE r(n) AS (SELECT 1 "
                                       "UNION ALL SELECT n + 1 FROM r WHERE n < 5000000000) SELECT count(*) FROM r) "
                                       "> 0 ELSE 1 END"));
  view->show();
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+T", Qt::Key_T, Qt::ControlModifier}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(view->OpenNode(groupNode(2)), 2);
    // The flag is set only after group 2 is open, so the node itself opens quickly.
    db().execute(QStringLiteral("UPDATE SLOWNESS SET slow = 1"));
    MessageBoxHook boxes;
    QSignalSpy done(view.get(), &CustomerView::searchDone);
    // Once the search waits beside the loop (the busy cursor shows it),
    // the statement is made finite again and the stop key pressed.
    int ticks = 0;
    bool pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      ++ticks;
      const QCursor* cursor = QApplication::overrideCursor();
      // The stop waits for the busy cursor and at least 50 ticks of the 2 ms timer, so the key
      // comes while the search is surely running.
      if (pressed || !cursor || cursor->shape() != Qt::BusyCursor || ticks < 50) return;
      pressed = true;
      // Clearing the flag before pressing the stop key makes the node's list, read again after the
      // stop, quick.
      db().execute(QStringLiteral("UPDATE SLOWNESS SET slow = 0"));
      QTest::keyClick(view->Edtkey, c.key, c.modifiers);
    });
    watch.start(2);
    QElapsedTimer clock;
    clock.start();
    view->Edtkey->setText(QStringLiteral("北京"));
    // This click returns only when the search has ended. The timer fires inside the loop that runs
    // meanwhile.
    QTest::keyClick(view->Edtkey, Qt::Key_Return);
    watch.stop();
    EXPECT_TRUE(pressed) << "the search ran beside the window's loop";
    // The slow statement runs a minute or more: ending within half of it
    // is the stop's doing on any machine.
    EXPECT_LT(clock.elapsed(), 30000) << "stopped, not run out";
    EXPECT_EQ(pane2, QString::fromUtf8(kStoppedMessage));
    EXPECT_TRUE(boxes.records().isEmpty());
    EXPECT_TRUE(done.isEmpty());
    ASSERT_TRUE(query()->isOpen());
    QStringList ids = shownIds();
    ids.sort();
    // The grid still holds group 2's records, C0012 and C0013.
    EXPECT_EQ(ids, (QStringList{idOf(kGroupMembers), idOf(kGroupMembers + 1)}));
    // Input is the window's again: the next search runs to its end.
    view->Edtkey->setText(QStringLiteral("北京公司0"));
    QTest::keyClick(view->Edtkey, Qt::Key_Return);
    // The second search must finish and report its count, proving input returned to the window
    // after the stop.
    ASSERT_TRUE(vmtest::WaitForState([&] { return !done.isEmpty(); }));
    EXPECT_EQ(shownIds(), (QStringList{idOf(0)}));
  }
}

TEST_P(ClientViewTest, SortCommandSetsTheTailForTheNextOpening) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  const QString first = view->model()->clientIdAt(0);
  // The command only sets the tail, with ClientID added as a tie breaker. The rows shown are not
  // read again.
  view->actSortbyRegdate->trigger();
  EXPECT_EQ(view->sortTerms(), QStringLiteral("InputDate"));
  EXPECT_EQ(CurrentOrderBy, QStringLiteral(" ORDER BY InputDate,ClientID"));
  EXPECT_EQ(view->model()->clientIdAt(0), first) << "not re-queried";
  view->OpenNode(groupNode(1));
  // InputDate rises with i, so C0000 has the earliest date and comes first.
  EXPECT_EQ(view->model()->clientIdAt(0), idOf(0));
  QSignalSpy custom(view.get(), &CustomerView::customSortRequested);
  // The handler answers the request the way a sort dialog would. Its DESC carries over to the
  // ClientID tie breaker.
  QObject::connect(view.get(), &CustomerView::customSortRequested,
                   [this] { view->SetSortTerms(QStringLiteral("ClientName DESC")); });
  view->actSortbyCustom->trigger();
  EXPECT_EQ(custom.size(), 1);
  EXPECT_EQ(CurrentOrderBy, QStringLiteral(" ORDER BY ClientName DESC,ClientID DESC"));
}

TEST_P(ClientViewTest, RefreshComesBackToTheCurrentRecord) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  ASSERT_TRUE(query()->moveTo(5));
  const QString id = query()->text(QStringLiteral("ClientID"));
  // N1 joins group 1, so the refresh should count 15 rows.
  db().execute(QStringLiteral(
      "INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, UserID, RangeEdit) VALUES('N1', 'A', 'A', 'e1', 0)"));
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, 'N1')"));
  view->Refresh();
  EXPECT_EQ(query()->recordCount(), kGroupMembers + 3);
  EXPECT_EQ(query()->text(QStringLiteral("ClientID")), id);
  // The grid's current row follows the dataset's current row after the refresh.
  EXPECT_EQ(view->cxGDB->currentIndex().row(), query()->currentRow());
}

// Another workstation added two records and deleted one that the rows
// shown held: after a refresh the count says what the grid now holds, in
// the texts of the opening it repeats (a node's, with its tree count; a
// search's), whether counted at once or after the rows.
TEST_P(ClientViewTest, RefreshCountsTheRowsAgain) {
  struct Case {
    const char* what;
    std::function<void()> open;
    QString pane1Format;
    bool nodeCount;
  };
  const QList<Case> cases = {
      {"group, counted at once", [&] { view->OpenNode(groupNode(1)); }, QStringLiteral("记录数为: %1"), true},
      {"all records, counted after the rows", [&] { openCounted(systemNode(KindAllRecords)); },
       QStringLiteral("记录数为: %1"), true},
      {"key word", [&] { view->BuildViewSql(query(), QStringLiteral("北京")); }, QStringLiteral(" 记录数为: %1"),
       false},
  };
  // added runs across the cases, so the new IDs are N1 to N6 and never collide.
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pane1.clear();
    c.open();
    ASSERT_TRUE(vmtest::WaitForState([&] { return !pane1.isEmpty(); }));
    const int before = query()->recordCount();
    ASSERT_EQ(pane1, c.pane1Format.arg(before));
    // Two more in the node and the search (Beijing companies in group 1),
    // and the first row shown gone.
    for (int i = 0; i < 2; ++i) {
      const QString id = QStringLiteral("N%1").arg(++added);
      // The new records have a Beijing company and sit in group 1, so both the node and the 北京
      // search gain them.
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, COName, UserID, "
                                  "RangeEdit) VALUES(?, '新客户', 'XKH', '北京新公司', 'e1', 0)"),
                   {id});
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, ?)"), {id});
    }
    // The current record is deleted, so the refresh cannot simply keep the row it stood on. Two
    // added and one gone make before + 1.
    const QString gone = query()->text(QStringLiteral("ClientID"));
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID = ?"), {gone});
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {gone});
    QSignalSpy opened(view.get(), &CustomerView::nodeOpened);
    pane1.clear();
    view->Refresh();
    ASSERT_TRUE(vmtest::WaitForState([&] { return !pane1.isEmpty(); }));
    EXPECT_EQ(pane1, c.pane1Format.arg(before + 1));
    EXPECT_EQ(query()->recordCount(), before + 1);
    if (c.nodeCount) {
      ASSERT_FALSE(opened.isEmpty());
      EXPECT_EQ(opened.last()[1].toInt(), before + 1);
    } else {
      // A search raises no nodeOpened signal on refresh.
      EXPECT_TRUE(opened.isEmpty()) << "a search is no node";
    }
  }
}

// ---------------------------------------------------------------- selection

TEST_P(ClientViewTest, SelectionGivesSelectedIdsAndStatusTexts) {
  ASSERT_EQ(openCounted(systemNode(KindAllRecords)), kCustomers - 1);
  QSignalSpy changed(view.get(), &CustomerView::selectionChanged);
  selectRows({4, 0, 2});
  // The IDs come in the order the rows were selected: 4, 0, 2.
  EXPECT_EQ(view->selectedIds(),
            (QStringList{view->model()->clientIdAt(4), view->model()->clientIdAt(0), view->model()->clientIdAt(2)}));
  EXPECT_TRUE(view->multiSelected());
  EXPECT_EQ(pane2, QStringLiteral("当前操作已选择了 3 条记录"));
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed.last()[0].toStringList().size(), 3);

  view->cxGDB->selectRow(7);
  EXPECT_EQ(view->selectedIds(), QStringList{view->model()->clientIdAt(7)});
  EXPECT_FALSE(view->multiSelected());
  EXPECT_EQ(pane2, query()->text(QStringLiteral("ClientName")) + QStringLiteral(" 被选中!"));
  // Moved by the keys, the pane names the record moved to, not the one left
  // (the last move without Ctrl: the application keeps the last modifiers,
  // and selectRow() below would toggle with Ctrl held).
  for (const auto& [key, row] :
       {std::pair{Qt::Key_Down, 8}, std::pair{Qt::Key_Up, 7}, std::pair{Qt::Key_Home, 0}, std::pair{Qt::Key_Down, 1}}) {
    SCOPED_TRACE(row);
    QTest::keyClick(view->cxGDB, key, key == Qt::Key_Home ? Qt::ControlModifier : Qt::NoModifier);
    ASSERT_EQ(query()->currentRow(), row);
    EXPECT_EQ(pane2, query()->text(QStringLiteral("ClientName")) + QStringLiteral(" 被选中!"));
  }

  // Every record of the result, not only the loaded rows: the result itself.
  view->actGSelectAll->trigger();
  // Select all gives no list of keys. The selection is the result statement, with its full count
  // of 299.
  EXPECT_TRUE(view->selectedIds().isEmpty()) << "no list of keys";
  EXPECT_FALSE(view->selectedResultSql().isEmpty());
  EXPECT_EQ(view->selectedCount(), kCustomers - 1);
  EXPECT_EQ(pane2, QStringLiteral("当前操作已选择了 %1 条记录").arg(kCustomers - 1));
  view->actGClearSelect->trigger();
  EXPECT_TRUE(view->selectedIds().isEmpty());
  EXPECT_TRUE(view->selectedResultSql().isEmpty());
}

// A command that worked on the selected records (a batch change) refreshes
// the view: the same records stay selected, also one further down than the
// rows read again, and the current record stays current.
TEST_P(ClientViewTest, ARefreshKeepsTheSelectedRecordsSelected) {
  ASSERT_EQ(openCounted(systemNode(KindAllRecords)), kCustomers - 1);
  const int far = 120;
  while (query()->loadedRowCount() <= far && view->model()->canFetchMore({})) view->model()->fetchMore({});
  ASSERT_GT(query()->loadedRowCount(), far);
  selectRows({far, 5, 2});
  // The last row clicked is the current one, as Ctrl+click leaves it.
  view->cxGDB->selectionModel()->setCurrentIndex(view->model()->index(2, 0), QItemSelectionModel::NoUpdate);
  // Events are processed so the dataset follows the new current index before it is read.
  QCoreApplication::processEvents();
  ASSERT_EQ(query()->currentRow(), 2);
  const QString current = query()->text(QStringLiteral("ClientID"));
  QStringList selected = view->selectedIds();
  ASSERT_EQ(selected.size(), 3);
  // What the batch change wrote, read by the refresh.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = 'VIP' WHERE ClientID IN (?, ?, ?)"),
               {selected[0], selected[1], selected[2]});
  view->Refresh();
  QStringList after = view->selectedIds();
  selected.sort();
  after.sort();
  EXPECT_EQ(after, selected);
  EXPECT_TRUE(view->multiSelected());
  EXPECT_EQ(query()->text(QStringLiteral("ClientID")), current);
  EXPECT_EQ(query()->text(QStringLiteral("ClientGrade")), QStringLiteral("VIP"));
}

TEST_P(ClientViewTest, SelectionIsNotTrackedWhileTheEditorAddsARecord) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  int opState = 3;
  // While the hook returns 3, selecting two rows is not recorded. With 0 it is.
  view->setRecordOpState([&] { return opState; });
  selectRows({0, 1});
  EXPECT_NE(view->selectedIds().size(), 2);
  opState = 0;
  selectRows({0, 1});
  EXPECT_EQ(view->selectedIds().size(), 2);
}

TEST_P(ClientViewTest, FilteredAndGroupedRowsLeaveTheSelection) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  const int sexColumn = view->model()->columnOfField(QStringLiteral("ClientSex"));
  ASSERT_GE(sexColumn, 0);
  // Odd i are women, so 7 of the node's 14 records remain.
  view->SetColumnFilter(sexColumn, QStringLiteral("女"));
  EXPECT_EQ(shownIds().size(), (kGroupMembers + 2) / 2);
  // SelectAll selects only the rows the filter shows.
  view->SelectAll();
  EXPECT_EQ(view->selectedIds().size(), (kGroupMembers + 2) / 2);
  view->ClearColumnFilters();
  EXPECT_EQ(shownIds().size(), kGroupMembers + 2);

  view->ShowGroupByBox(true);
  EXPECT_FALSE(view->groupByBox->isHidden());
  auto* columnBox = view->groupByBox->findChild<QComboBox*>(QStringLiteral("groupColumn"));
  auto* valueBox = view->groupByBox->findChild<QComboBox*>(QStringLiteral("groupValue"));
  ASSERT_TRUE(columnBox && valueBox);
  columnBox->setCurrentIndex(columnBox->findData(sexColumn));
  // activated is emitted by hand, since setCurrentIndex alone does not raise it.
  emit columnBox->activated(columnBox->currentIndex());
  // The value box holds the all entry with the full count, then 女 and 男.
  ASSERT_EQ(valueBox->count(), 3);  // all, 女, 男
  EXPECT_EQ(valueBox->itemText(0), QStringLiteral("全部 (%1)").arg(kGroupMembers + 2));
  const int men = valueBox->findData(QStringLiteral("男"));
  valueBox->setCurrentIndex(men);
  emit valueBox->activated(men);
  EXPECT_EQ(shownIds().size(), (kGroupMembers + 2) / 2);
  // Another column starts at "全部" and so does the grid.
  const int nameColumn = view->model()->columnOfField(QStringLiteral("ClientName"));
  columnBox->setCurrentIndex(columnBox->findData(nameColumn));
  emit columnBox->activated(columnBox->currentIndex());
  EXPECT_EQ(valueBox->currentIndex(), 0);
  EXPECT_EQ(shownIds().size(), kGroupMembers + 2);
  // A woman's name is found: the men-only filter went with its column.
  const QString woman =
      QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {idOf(1)}).toString();
  const int womanIndex = valueBox->findData(woman);
  ASSERT_GT(womanIndex, 0);
  valueBox->setCurrentIndex(womanIndex);
  emit valueBox->activated(womanIndex);
  EXPECT_EQ(shownIds(), QStringList{idOf(1)});
  columnBox->setCurrentIndex(columnBox->findData(sexColumn));
  emit columnBox->activated(columnBox->currentIndex());
  valueBox->setCurrentIndex(men);
  emit valueBox->activated(men);
  EXPECT_EQ(shownIds().size(), (kGroupMembers + 2) / 2);
  view->ShowGroupByBox(false);
  EXPECT_EQ(shownIds().size(), kGroupMembers + 2);
}

// A value holding "%1" shows as typed in the group-by box, with its count.
TEST_P(ClientViewTest, GroupByValuesShowPercentSignsAsTyped) {
  // A value holding %1 would be replaced if it were used as a format, so the item text must show
  // it literally with its count of one.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientSex = '男%1' WHERE ClientID = ?"), {idOf(0)});
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  const int sexColumn = view->model()->columnOfField(QStringLiteral("ClientSex"));
  view->ShowGroupByBox(true);
  auto* columnBox = view->groupByBox->findChild<QComboBox*>(QStringLiteral("groupColumn"));
  auto* valueBox = view->groupByBox->findChild<QComboBox*>(QStringLiteral("groupValue"));
  ASSERT_TRUE(columnBox && valueBox);
  columnBox->setCurrentIndex(columnBox->findData(sexColumn));
  emit columnBox->activated(columnBox->currentIndex());
  const int odd = valueBox->findData(QStringLiteral("男%1"));
  ASSERT_GE(odd, 0);
  EXPECT_EQ(valueBox->itemText(odd), QStringLiteral("男%1 (1)"));
}

// ------------------------------------------------------------------ drawing

TEST_P(ClientViewTest, RecordColoursAndRowNumbers) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  const int nameColumn = view->model()->columnOfField(QStringLiteral("ClientName"));
  for (int r = 0; r < rows(); ++r) {
    const QString id = view->model()->clientIdAt(r);
    // The ID's digits give back i: C0007 gives 7, and so colour 255.
    const int color = textColorOf(id.mid(1).toInt());
    const QVariant fg = view->model()->data(view->model()->index(r, nameColumn), Qt::ForegroundRole);
    SCOPED_TRACE(id.toStdString());
    if (color == 16777215)
      EXPECT_FALSE(fg.isValid());
    else
      EXPECT_EQ(fg.value<QColor>(), color == 255 ? QColor(Qt::red) : QColor(Qt::blue));
  }
  // Row headers count from one, so row 4 shows 5.
  EXPECT_EQ(view->model()->headerData(4, Qt::Vertical).toInt(), 5);
  EXPECT_EQ(view->cxGDB->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));

  view->BXItemConColor->trigger();
  // The command flips the stored option, and the grid's alternate rows follow its checked state.
  EXPECT_EQ(ProgramOptions.isConColor, view->BXItemConColor->isChecked());
  EXPECT_EQ(view->cxGDB->alternatingRowColors(), view->BXItemConColor->isChecked());
  view->SetAlternateRows(true);
  EXPECT_TRUE(view->cxGDB->alternatingRowColors());
  EXPECT_EQ(view->cxGDB->palette().color(QPalette::AlternateBase), QColor(239, 247, 252));
}

// ------------------------------------------------------------ column layout

TEST_P(ClientViewTest, ColumnLayoutIsStoredForAdministratorsOnly) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  QHeaderView* header = view->cxGDB->horizontalHeader();
  const int sexColumn = view->model()->columnOfField(QStringLiteral("ClientSex"));
  const int beforeSort = viewCfgInt(QStringLiteral("ClientSex"), QStringLiteral("DisplaySort"));
  const int beforeWidth = viewCfgInt(QStringLiteral("ClientSex"), QStringLiteral("DisplayWidth"));

  // As a non-administrator, moving and resizing leaves VIEWCFG as it was.
  CurrentUserIsSystem = false;
  header->moveSection(header->visualIndex(sexColumn), 0);
  header->resizeSection(sexColumn, 133);
  view->cxGDBColumnPosChanged();
  view->cxGDBColumnSizeChanged();
  EXPECT_EQ(viewCfgInt(QStringLiteral("ClientSex"), QStringLiteral("DisplaySort")), beforeSort);
  EXPECT_EQ(viewCfgInt(QStringLiteral("ClientSex"), QStringLiteral("DisplayWidth")), beforeWidth);

  // Calling the same handlers as administrator stores the new layout: position 0 and width 133 for
  // ClientSex.
  CurrentUserIsSystem = true;
  view->cxGDBColumnPosChanged();
  view->cxGDBColumnSizeChanged();
  EXPECT_EQ(viewCfgInt(QStringLiteral("ClientSex"), QStringLiteral("DisplaySort")), 0);
  EXPECT_EQ(viewCfgInt(QStringLiteral("ClientSex"), QStringLiteral("DisplayWidth")), 133);
  // Every column's stored DisplaySort equals its place in view order. The key, colour and class
  // columns stay at their fixed places.
  const QList<GridColumnSpec> order = GridColumnsInViewOrder(view->cxGDB);
  for (int i = 0; i < order.size(); ++i)
    EXPECT_EQ(viewCfgInt(order[i].field, QStringLiteral("DisplaySort")), i) << order[i].field.toStdString();
  EXPECT_EQ(order.value(ClientIdColumn).field, QStringLiteral("ClientID"));
  EXPECT_EQ(order.value(TextColorColumn).field, QStringLiteral("TextColor"));
  EXPECT_EQ(order.value(ClassViewColumn).field, QStringLiteral("ClassView"));
  // A reopening keeps the moved column where the user put it.
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  EXPECT_EQ(header->visualIndex(view->model()->columnOfField(QStringLiteral("ClientSex"))), 0);
}

TEST_P(ClientViewTest, ColumnResizedWithTheMouseIsStored) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QHeaderView* header = view->cxGDB->horizontalHeader();
  const int column = header->logicalIndex(0);
  const QString field = query()->fieldNames().value(view->model()->fieldOfColumn(column));
  // The press lands one pixel inside the section's right edge, on the resize handle.
  const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
  const int y = header->height() / 2;
  QWidget* vp = header->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(edge, y));
  // The move carries the held left button, so the header treats it as a drag of that edge by 40
  // pixels.
  QMouseEvent move(QEvent::MouseMove, QPointF(edge + 40, y), vp->mapToGlobal(QPointF(edge + 40, y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(edge + 40, y));
  // The stored width must reach the new section size, which is more than 80 pixels.
  EXPECT_TRUE(vmtest::WaitForState(
      [&] { return viewCfgInt(field, QStringLiteral("DisplayWidth")) == header->sectionSize(column); }));
  EXPECT_GT(header->sectionSize(column), 80);
}

// ------------------------------------------------------------------- export

TEST_P(ClientViewTest, ExportWritesEveryRowToAWorkbook) {
  ASSERT_EQ(openCounted(systemNode(KindAllRecords)), kCustomers - 1);
  // Only part of the result is loaded, so the workbook must hold rows the grid has not read.
  ASSERT_LT(query()->loadedRowCount(), kCustomers - 1);
  QTemporaryDir dir;
  // The path has no extension, and the export adds .xlsx.
  const QString path = dir.filePath(QStringLiteral("客户"));
  int asked = 0;
  view->setSaveFileNameProvider([&] {
    ++asked;
    return path;
  });
  MessageBoxHook boxes;
  view->TBXItem8->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(boxes.records().isEmpty());
  const auto entries = vmtest::ReadZipEntries(path + QStringLiteral(".xlsx"));
  const QString sheet = QString::fromUtf8(entries.value(QStringLiteral("xl/worksheets/sheet1.xml")));
  ASSERT_FALSE(sheet.isEmpty());
  // The header is row 1, so 299 records end at row 300, with no row 301.
  EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"%1\"").arg(kCustomers))) << "header and every record";
  EXPECT_FALSE(sheet.contains(QStringLiteral("<row r=\"%1\"").arg(kCustomers + 1)));
  EXPECT_TRUE(sheet.contains(QStringLiteral("O'Neil")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("姓名")));
  // Record 298's mobile number lies past the loaded rows.
  EXPECT_TRUE(sheet.contains(QStringLiteral("13800000298")));
  EXPECT_FALSE(sheet.contains(idOf(5))) << "the hidden key column is not exported";

  // Without the right only CheckRight's message; a cancelled dialog writes nothing.
  db().execute(QStringLiteral("DELETE FROM RightGroup"));
  view->TBXItem8->trigger();
  // Without the right, only the message box appears and the file dialog is not asked.
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("您无权进行此操作。"));
  view->setSaveFileNameProvider([] { return QString(); });
  // An empty file name gives false and no further box.
  EXPECT_FALSE(view->ExportGrid(1));
  EXPECT_EQ(boxes.records().size(), 1);
}

// -------------------------------------------------- drag, keys, double click

TEST_P(ClientViewTest, DraggedRowsCarryTheirIdsAndKeysAreForwarded) {
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  CustomerGridModel* m = view->model();
  EXPECT_TRUE(m->flags(m->index(0, 0)) & Qt::ItemIsDragEnabled);
  EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
  // Rows 3, 1 and 3 give each ID once, in row order, separated by a newline.
  std::unique_ptr<QMimeData> mime(m->mimeData({m->index(3, 1), m->index(1, 0), m->index(3, 0)}));
  ASSERT_TRUE(mime);
  EXPECT_EQ(QString::fromUtf8(mime->data(QString::fromLatin1(ClientIdsMimeType))),
            m->clientIdAt(1) + QLatin1Char('\n') + m->clientIdAt(3));

  QSignalSpy del(view.get(), &CustomerView::deleteRequested);
  QSignalSpy stop(view.get(), &CustomerView::stopRequested);
  QSignalSpy dbl(view.get(), &CustomerView::recordDoubleClicked);
  // Delete and Escape on the grid come out as the view's own request signals.
  QTest::keyClick(view->cxGDB, Qt::Key_Delete);
  QTest::keyClick(view->cxGDB, Qt::Key_Escape);
  EXPECT_EQ(del.size(), 1);
  EXPECT_EQ(stop.size(), 1);
  view->cxGDB->setCurrentIndex(m->index(2, 0));
  emit view->cxGDB->doubleClicked(m->index(2, 0));
  ASSERT_EQ(dbl.size(), 1);
  EXPECT_EQ(dbl[0][0].toString(), m->clientIdAt(2));
}

// Ctrl+C copies the selected rows as a spreadsheet takes them: a line per
// row in the grid's order, the shown columns in their shown order, tabs
// between; a cell holding a tab or a quote stays one cell.
TEST_P(ClientViewTest, CtrlCCopiesTheSelectedRowsShownColumnsForASpreadsheet) {
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = ? WHERE ClientID = ?"),
               {QStringLiteral("甲\t\"乙\""), idOf(0)});
  ASSERT_EQ(view->OpenNode(groupNode(1)), kGroupMembers + 2);
  CustomerGridModel* m = view->model();
  QTableView* grid = view->cxGDB;
  const int name = m->columnOfField(QStringLiteral("ClientName"));
  const int mobile = m->columnOfField(QStringLiteral("MobileTel"));
  const int company = m->columnOfField(QStringLiteral("COName"));
  ASSERT_GE(name, 0);
  ASSERT_GE(mobile, 0);
  ASSERT_GE(company, 0);
  // The user hid the company and moved the mobile number to the front.
  grid->setColumnHidden(company, true);
  grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(mobile), 0);
  int rowOfFirst = -1;
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->clientIdAt(r) == idOf(0)) rowOfFirst = r;
  ASSERT_GE(rowOfFirst, 0);
  const int other = rowOfFirst == 0 ? 1 : 0;
  // The later row is selected first, so the copy must follow the grid's order and not the
  // selection order.
  selectRows({std::max(rowOfFirst, other), std::min(rowOfFirst, other)});
  QApplication::clipboard()->setText(QStringLiteral("before"));

  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  const QString text = QApplication::clipboard()->text();
  QStringList lines = text.split(QLatin1Char('\n'));
  // Each row ends with a newline, so splitting two rows gives three pieces, the last one empty.
  ASSERT_EQ(lines.size(), 3) << text.toStdString();  // two rows, each ended
  EXPECT_TRUE(lines.last().isEmpty());
  int shown = 0;
  for (int c = 0; c < m->columnCount(); ++c) shown += grid->isColumnHidden(c) ? 0 : 1;
  for (int line = 0; line < 2; ++line) {
    // The smaller row comes first, then the larger one (min plus the distance), matching grid
    // order.
    const int row = std::min(rowOfFirst, other) + line * std::abs(rowOfFirst - other);
    const QStringList cells = lines[line].split(QLatin1Char('\t'));
    // The name is quoted, and its quotes are doubled, so the tab stays inside one cell.
    const QString shownName =
        row == rowOfFirst ? QStringLiteral("\"甲\t\"\"乙\"\"\"") : m->index(row, name).data().toString();
    // The quoted name holds a tab: one more piece when split naively.
    EXPECT_EQ(cells.size(), shown + (row == rowOfFirst ? 1 : 0)) << lines[line].toStdString();
    EXPECT_EQ(cells.first(), m->index(row, mobile).data().toString()) << "the moved column first";
    EXPECT_TRUE(lines[line].contains(shownName)) << lines[line].toStdString();
    EXPECT_FALSE(lines[line].contains(m->index(row, company).data().toString())) << "the hidden column";
  }
  EXPECT_EQ(pane2, QStringLiteral("已复制 2 条记录。"));
}

TEST_P(ClientViewTest, PinyinBarCloseButtonHidesItAndKeyBoxDoubleClickClears) {
  QSignalSpy closed(view.get(), &CustomerView::pinyinBarClosed);
  auto* close = view->findChild<QToolButton*>(QStringLiteral("btnClosePinyin"));
  ASSERT_TRUE(close);
  close->click();
  EXPECT_EQ(closed.size(), 1);
  EXPECT_FALSE(view->pinyinBarShown());
  // Closing hides the bar but keeps its 27 tabs.
  EXPECT_EQ(view->PCPYfilter->count(), 27) << "the tabs stay";
  view->Edtkey->setText(QStringLiteral("abc"));
  // A double click in the key box empties it.
  QTest::mouseDClick(view->Edtkey, Qt::LeftButton);
  EXPECT_TRUE(view->Edtkey->text().isEmpty());
}

// ----------------------------------------------------------- field captions

TEST_P(ClientViewTest, FieldCaptionsFromViewCfg) {
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = '称呼' WHERE OldFieldName = 'ClientSex'"));
  const QHash<QString, QString> captions = LoadFieldCaptions(db());
  // The caption comes from VIEWCFG's DisplayName, passed through PadPersonName. An unknown field
  // gives an empty text.
  EXPECT_EQ(FieldCaption(captions, QStringLiteral("ClientSex")), PadPersonName(QStringLiteral("称呼")));
  EXPECT_EQ(FieldCaption(captions, QStringLiteral("NoSuchField")), QString());
  int sexLabels = 0;
  for (const auto& [label, field] : FieldCaptionLabels())
    if (field == QStringLiteral("ClientSex")) ++sexLabels;
  EXPECT_EQ(sexLabels, 2) << "lblClientSex and lblHClientSex";
}

// ------------------------------------------------------------ end of list

// Ctrl+End on the grid goes to the last record of the whole result, not of
// the first screen and one more fetch.
TEST_P(ClientViewTest, CtrlEndShowsTheLastRecordOfAnyResult) {
  struct Case {
    const char* name;
    std::function<void()> open;
    int rows;
  };
  const Case cases[] = {
      {"所有记录", [this] { view->OpenNode(systemNode(KindAllRecords)); }, kCustomers - 1},
      {"key word", [this] { view->BuildViewSql(query(), QStringLiteral("上海")); }, (kCustomers - 1) * 2 / 3},
  };
  // A 300-pixel-high view keeps the first screen under 100 rows.
  view->resize(900, 300);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_LT(rows(), 100) << "the first screen and no more";
    view->cxGDB->setFocus();
    QTest::keyClick(view->cxGDB, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(rows(), c.rows);
    EXPECT_FALSE(view->model()->canFetchMore({}));
    EXPECT_EQ(view->cxGDB->currentIndex().row(), c.rows - 1);
    EXPECT_EQ(query()->currentRow(), c.rows - 1);
    const QModelIndex last = view->model()->index(c.rows - 1, view->model()->columnOfField(QStringLiteral("COName")));
    // The current cell must lie inside the viewport, so the grid scrolled to it.
    EXPECT_TRUE(view->cxGDB->viewport()->rect().intersects(view->cxGDB->visualRect(view->cxGDB->currentIndex())));
    // Sorted by ClientSName: the last row is one of the last initials, and
    // shows what the database holds for it.
    EXPECT_EQ(query()->text(QStringLiteral("ClientSName")), QStringLiteral("ZKH"));
    const QString id = view->model()->clientIdAt(c.rows - 1);
    EXPECT_EQ(view->model()->data(last).toString(),
              QueryScalar(db(), QStringLiteral("SELECT COName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString());
    QSet<QString> ids;
    for (int r = 0; r < c.rows; ++r) ids.insert(view->model()->clientIdAt(r));
    // Distinct IDs equal the row count, so the fetches added no row twice.
    EXPECT_EQ(ids.size(), c.rows);
  }
}

// --------------------------------------------------------------- screenshot

TEST_P(ClientViewTest, ScreenshotOfAFilledView) {
  ASSERT_EQ(openCounted(systemNode(KindAllRecords)), kCustomers - 1);
  view->ShowGroupByBox(true);
  selectRows({1, 2});
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  const QImage shot = view->grab().toImage();
  // Only the size is checked: the grab is the view's size times its pixel ratio. The image is
  // saved under the engine's name for viewing.
  EXPECT_EQ(shot.size(), view->size() * view->devicePixelRatio());
  shot.save(QStringLiteral("/tmp/mwgrid-client-view-%1.png").arg(engine() == DbEngine::SQLite ? "sqlite" : "pg"));
}

VM_INSTANTIATE_ENGINE_TEST(ClientViewTest);

}  // namespace

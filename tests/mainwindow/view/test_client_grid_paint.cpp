// The customer grid of the customer view, on each engine, painted by its own
// column delegates (text laid out once and kept) looks pixel for pixel as
// the standard delegate paints it: selected rows, record colours, alternate
// rows, elided long texts, empty and NULL fields; and after a refresh brings
// changed records, or a column is made narrower, the new texts show.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/view/CustomerQuery.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/ui/GridDelegates.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/SessionScope.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <memory>
#include <vector>

using namespace vm;

namespace {

// Thirty rows, so the setup can wait until the grid holds every record before the first shot is
// taken.
constexpr int kCustomers = 30;

// Each test starts from a visible view showing all records, with alternate row colours on and rows
// 2 and 7 selected. Every shot therefore covers selected rows, record colours, alternate rows,
// long texts and empty fields.
class ClientGridPaintTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e1', '王经理', 'd1')"));
    // All thirty inserts run in one transaction, committed before the data module scope is built.
    db().beginTransaction();
    for (int i = 0; i < kCustomers; ++i) {
      // Every third company name too long for its column; every fourth
      // mobile number NULL, every fifth an empty text; record colours red,
      // blue and none.
      const QString company = i % 3 == 0
                                  ? QStringLiteral("北京市朝阳区建国路八十八号现代城国际贸易有限责任公司%1").arg(i)
                                  : QStringLiteral("上海公司%1").arg(i);
      // NULL is tested before empty, so i = 20 gives NULL and i = 5 gives an empty text. i = 0 is
      // NULL too.
      const QVariant mobile = i % 4 == 0   ? QVariant()
                              : i % 5 == 0 ? QVariant(QString())
                                           : QVariant(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
      // The multiple of 7 is tested first: i = 0 and 7 give 255, i = 11 and 22 give 16711680, and
      // the rest give 16777215.
      const int color = i % 7 == 0 ? 255 : i % 11 == 0 ? 16711680 : 16777215;
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, COName, MobileTel, "
                                  "UserID, RangeEdit, IsPublic, TextColor, InputDate) VALUES(?,?,?,?,?,'e1',0,0,?,?)"),
                   {QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("客户%1 O'Neil").arg(i),
                    QStringLiteral("KH%1").arg(i), company, mobile, color, QDate(2024, 1, 1).addDays(i)});
    }
    db().commit();
    // The options are saved here and put back in TearDown, so changes made by one test do not
    // reach the next.
    m_savedOptions = ProgramOptions;
    ProgramOptions.IsSortSeach = false;
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(m_dm->ok());
    m_session = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(10, QStringLiteral(" (UserID = 'e1') "), true, QStringLiteral("m1")),
        BuildOrderBy(QStringLiteral("ClientSName")));
    view = std::make_unique<CustomerView>(m_dm->get());
    view->resize(900, 520);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // OpenClientView runs before any node is opened.
    view->OpenClientView();
    CatalogRow all;
    all.IsSystem = 1;
    all.Kind = KindAllRecords;
    all.Caption = QStringLiteral("所有记录");
    view->OpenNode(all);
    ASSERT_TRUE(vmtest::WaitForState([&] { return view->model()->rowCount() == kCustomers; }));
    view->SetAlternateRows(true);
    // selectRow picks row 2 alone, and the Select flag then adds row 7 without clearing it,
    // leaving two separate selected rows.
    grid()->selectRow(2);
    grid()->selectionModel()->select(view->model()->index(7, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The view is destroyed before the data module and session it was built over, and only then are
  // the options restored.
  void TearDown() override {
    view.reset();
    m_dm.reset();
    m_session.reset();
    ProgramOptions = m_savedOptions;
    vmtest::EngineTest::TearDown();
  }

  QTableView* grid() const { return view->cxGDB; }
  // Both shots are converted to ARGB32, so pixel values compare alike whatever format grab()
  // gives.
  QImage shot() const { return grid()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

  // The grid painted by the standard delegate on every column, its own
  // delegates put back afterwards.
  QImage standardShot() {
    // Each column's own delegate is kept and cleared with nullptr, so every column falls back to
    // the grid's default delegate, which is then replaced by m_standard.
    std::vector<QAbstractItemDelegate*> own;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      own.push_back(grid()->itemDelegateForColumn(c));
      grid()->setItemDelegateForColumn(c, nullptr);
    }
    QAbstractItemDelegate* ownDefault = grid()->itemDelegate();
    grid()->setItemDelegate(&m_standard);
    const QImage image = shot();
    // The grid's own default and column delegates go back in the same order, so later shots are
    // painted by the view's delegates again.
    grid()->setItemDelegate(ownDefault);
    for (int c = 0; c < static_cast<int>(own.size()); ++c) grid()->setItemDelegateForColumn(c, own[c]);
    return image;
  }

  // Counts the pixels that differ and returns -1 when the sizes differ. On any difference both
  // images are saved in the temporary directory under the given name for inspection.
  static int differing(const QImage& a, const QImage& b, const char* name) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    if (n) {
      a.save(QDir::temp().filePath(QStringLiteral("client-grid-%1-ours.png").arg(QLatin1String(name))));
      b.save(QDir::temp().filePath(QStringLiteral("client-grid-%1-standard.png").arg(QLatin1String(name))));
    }
    return n;
  }

  int column(const char* field) const { return view->model()->columnOfField(QString::fromLatin1(field)); }

  std::unique_ptr<CustomerView> view;

 private:
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
  ProgramOptionsRecord m_savedOptions;
  QStyledItemDelegate m_standard;
};

TEST_P(ClientGridPaintTest, LooksAsTheStandardDelegateWithSelectionColoursAndElidedTexts) {
  // Its columns are painted by the text cell delegates at all.
  ASSERT_GE(column("COName"), 0);
  // The cast checks that the company column really is painted by a TextCellDelegate, so the
  // comparison below tests that delegate and not the standard one.
  EXPECT_NE(dynamic_cast<TextCellDelegate*>(grid()->itemDelegateForColumn(column("COName"))), nullptr);
  const QImage ours = shot();
  EXPECT_EQ(differing(ours, standardShot(), "first"), 0);
  // And a second paint from the kept layouts.
  grid()->viewport()->update();
  // The second shot is compared with the grid's own first shot, so it checks that painting from
  // the kept layouts matches the first paint.
  EXPECT_EQ(differing(shot(), ours, "again"), 0);
}

TEST_P(ClientGridPaintTest, ChangedRecordsAndANarrowerColumnShowTheirNewTexts) {
  const QImage before = shot();
  // C0001 had the short company text 上海公司1 and no colour. C0003 had a long name, since 3 is a
  // multiple of 3, and the next statement makes it NULL.
  db().execute(
      QStringLiteral("UPDATE CLIENTINFO SET COName = '深圳南山区科技园', TextColor = 255 WHERE ClientID = 'C0001'"));
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET COName = NULL WHERE ClientID = 'C0003'"));
  view->Refresh();
  ASSERT_TRUE(vmtest::WaitForState([&] { return view->model()->rowCount() == kCustomers; }));
  const QImage refreshed = shot();
  // The refreshed shot must differ from the old one, so layouts kept from before the refresh would
  // be caught.
  EXPECT_NE(differing(refreshed, before, "unchanged"), 0);
  EXPECT_EQ(differing(refreshed, standardShot(), "refreshed"), 0);

  // Narrowing the company column to 60 pixels changes the elision of every text in it, so kept
  // layouts must be laid out again.
  grid()->horizontalHeader()->resizeSection(column("COName"), 60);
  const QImage narrower = shot();
  EXPECT_NE(differing(narrower, refreshed, "not-narrower"), 0);
  EXPECT_EQ(differing(narrower, standardShot(), "narrower"), 0);
}

VM_INSTANTIATE_ENGINE_TEST(ClientGridPaintTest);

}  // namespace

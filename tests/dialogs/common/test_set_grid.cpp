// The column-settings window and the browser base form on each engine:
// both modes, ticks written as 1/0 when the row is left or saved, "全选" and
// "清空" over every row of the table with their messages, "退出" dropping
// only the focused row's pending tick; the search box's hint and the grid
// filter of the browser.
#include "core/fields/ColumnSettings.h"
#include "dialogs/common/BrowseForm.h"
#include "dialogs/users/ColumnSettingsDialog.h"
#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Query.h"
#include "platform/ui/FilterBuilderDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/WindowLook.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace vm;

namespace {

// Turns a UTF-8 literal into a QString.
QString S(const char* text) { return QString::fromUtf8(text); }

void saveGrab(QWidget* w, const char* name) { vmtest::SaveGrab(w, name); }

// The messages for emptying every column of grid mode or of search mode.
const QString kGridMessage = S("请至少保留一项显示内容。不然会没有显示内容!");
const QString kSearchMessage = S("请至少保留一项显示内容。不然会搜索不到任何内容!");

class SetGridTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // The base SetUp may skip or fail this engine. There is then no database to set up.
    if (HasFatalFailure() || IsSkipped()) return;
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(dm->ok());
    // One Employee field the grid does not show, one it shows but nobody searches.
    db().execute(
        QStringLiteral("UPDATE VIEWCFG SET IsDisplay = 0 WHERE TableName = 'Employee' AND OldFieldName = 'Age'"));
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsSeach = 0 WHERE TableName = 'Employee'"));
  }
  void TearDown() override {
    // The window may already be deleted, so its QPointer is then null and delete does nothing. It
    // goes before the data module it reads from.
    delete window.data();
    dm.reset();
    InstalledEngineTest::TearDown();
  }
  void open(int mode) {
    window = new ColumnSettingsDialog;
    // The mode and the table are set before the window is shown.
    window->FMode = mode;
    window->FTableName = QStringLiteral("Employee");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  int rows(const QString& where) {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE ") + where).toInt();
  }
  // The column name is spliced into the SQL, while the field name is bound as a parameter.
  int flag(const QString& field, const QString& column) {
    return QueryScalar(
               db(),
               QStringLiteral("SELECT %1 FROM VIEWCFG WHERE TableName = 'Employee' AND OldFieldName = ?").arg(column),
               {field})
        .toInt();
  }
  QString fieldOfRow(int row) {
    // Reads the field name of a dataset row, so the tests can follow that row in VIEWCFG.
    return DM->QrySet->valueAt(row, DM->QrySet->fieldIndex(QStringLiteral("OldFieldName"))).toString();
  }
  // Clicks the check box of a row, as a user does.
  void tick(int row) {
    // The cell is made current before the click, so the tick goes to that row. Moving to another
    // row is what writes the previous one.
    const QModelIndex cell = window->GridSetDB->model()->index(row, 1);
    window->GridSetDB->setCurrentIndex(cell);
    const QRect r = window->GridSetDB->visualRect(cell);
    QTest::mouseClick(window->GridSetDB->viewport(), Qt::LeftButton, {}, r.center());
  }
  void focusRow(int row) { window->GridSetDB->setCurrentIndex(window->GridSetDB->model()->index(row, 0)); }

  std::unique_ptr<vmtest::DataModuleScope> dm;
  QPointer<ColumnSettingsDialog> window;
  MessageBoxHook boxes;
};

TEST_P(SetGridTest, ModesShowTheirCaptionColumnsAndRows) {
  struct Case {
    int mode;
    const char* caption;
    const char* flagCaption;
    QString where;
  };
  // Grid mode lists every Employee row. Search mode lists only displayed ones, so Age is absent
  // there.
  const Case cases[] = {
      {ColumnSettingsGrid, "表格设置", "是否隐藏", QStringLiteral("TableName = 'Employee'")},
      {ColumnSettingsSearch, "查找设置", "是否查找", QStringLiteral("TableName = 'Employee' AND IsDisplay <> 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    open(c.mode);
    EXPECT_EQ(window->windowTitle(), S(c.caption));
    QAbstractItemModel* m = window->GridSetDB->model();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), S("字段名称"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), S(c.flagCaption));
    EXPECT_EQ(window->GridSetDB->horizontalHeader()->sectionSize(0), 100);
    EXPECT_EQ(window->GridSetDB->horizontalHeader()->sectionSize(1), 100);
    EXPECT_EQ(m->rowCount(), rows(c.where));
    // More than three rows make sure rows 0 and 1 exist and are distinct.
    EXPECT_GT(m->rowCount(), 3);
    saveGrab(window, c.mode == 1 ? "set_grid_mode1" : "set_grid_mode2");
    delete window.data();
  }
}

TEST_P(SetGridTest, TickIsWrittenAsOneOrZeroWhenTheRowIsLeft) {
  open(ColumnSettingsGrid);
  const QString first = fieldOfRow(0), second = fieldOfRow(1);
  const int was1 = flag(first, "IsDisplay"), was2 = flag(second, "IsDisplay");
  tick(0);  // toggled, not yet written
  EXPECT_EQ(flag(first, "IsDisplay"), was1);
  tick(1);  // leaving row 0 writes it
  EXPECT_EQ(flag(first, "IsDisplay"), 1 - was1);
  tick(0);  // leaving row 1 writes it; row 0 toggles back
  EXPECT_EQ(flag(second, "IsDisplay"), 1 - was2);
  window->actSave->trigger();  // "保存" writes the pending row and closes
  // Row 0 was ticked twice, so the saved value is back to its original.
  EXPECT_EQ(flag(first, "IsDisplay"), was1);
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(SetGridTest, ExitDropsOnlyTheFocusedRowsPendingTick) {
  open(ColumnSettingsSearch);
  const QString first = fieldOfRow(0), second = fieldOfRow(1);
  tick(0);
  tick(1);  // row 0 written
  window->actClose->trigger();
  // Row 0 was written when it was left. Row 1's tick was still pending, so exit dropped it and
  // left the dataset out of edit state.
  EXPECT_EQ(flag(first, "IsSeach"), 1);  // all were 0
  EXPECT_EQ(flag(second, "IsSeach"), 0);
  EXPECT_NE(DM->QrySet->state(), Dataset::State::Edit);
}

TEST_P(SetGridTest, SelectAllAndClearAllSetEveryRowOfTheTableWithTheirMessages) {
  struct Case {
    int mode;
    bool value;
    QString message;  // empty: none
  };
  const Case cases[] = {
      {ColumnSettingsGrid, true, kGridMessage},
      {ColumnSettingsGrid, false, {}},
      {ColumnSettingsSearch, true, {}},
      {ColumnSettingsSearch, false, kSearchMessage},
  };
  // Other tables' searched rows are counted before and after to prove the table-wide actions stay
  // within Employee.
  const int others = rows(QStringLiteral("TableName <> 'Employee' AND IsSeach <> 0"));
  for (const Case& c : cases) {
    // Mode and value are combined into one number for the trace.
    SCOPED_TRACE(c.mode * 10 + c.value);
    boxes.clear();
    open(c.mode);
    tick(0);  // a pending tick is replaced by the table-wide value
    (c.value ? window->actSelectAll : window->actClearAll)->trigger();
    // ColumnSettingsFlag names the VIEWCFG column that the mode edits.
    const QString column = ColumnSettingsFlag(c.mode);
    // Every row of the table, shown or not ("Age" is not shown in mode 2).
    EXPECT_EQ(rows(QStringLiteral("TableName = 'Employee' AND %1 = %2").arg(column).arg(c.value ? 1 : 0)),
              rows(QStringLiteral("TableName = 'Employee'")));
    // Age is not listed in search mode, yet it is set too.
    EXPECT_EQ(flag(QStringLiteral("Age"), column), c.value ? 1 : 0);
    // Only grid-mode select-all and search-mode clear-all raise a message, each time a single 提示
    // information box.
    if (c.message.isEmpty()) {
      EXPECT_TRUE(boxes.records().isEmpty());
    } else {
      ASSERT_EQ(boxes.records().size(), 1);
      EXPECT_EQ(boxes.records()[0].text, c.message);
      EXPECT_EQ(boxes.records()[0].title, S("提示"));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
    }
    // The grid shows the new values; the window stays open.
    EXPECT_TRUE(window->isVisible());
    // The dataset is read again, so every row it holds shows the new value.
    const int col = DM->QrySet->fieldIndex(column);
    for (int r = 0; r < DM->QrySet->recordCount(); ++r) EXPECT_EQ(DM->QrySet->valueAt(r, col).toInt(), c.value ? 1 : 0);
    delete window.data();
  }
  // Other tables are left alone.
  EXPECT_EQ(rows(QStringLiteral("TableName <> 'Employee' AND IsSeach <> 0")), others);
}

TEST_P(SetGridTest, DatabaseErrorIsShownAndTheWindowStays) {
  open(ColumnSettingsGrid);
  // Without VIEWCFG the table-wide action fails. The failure shows as a box titled 错误, and the
  // window stays open.
  db().execute(QStringLiteral("DROP TABLE VIEWCFG"));
  window->actSelectAll->trigger();
  ASSERT_FALSE(boxes.records().isEmpty());
  EXPECT_EQ(boxes.records()[0].title, S("错误"));
  EXPECT_TRUE(window->isVisible());
}

// Runs every SetGridTest once on each installed database engine.
VM_INSTANTIATE_ENGINE_TEST(SetGridTest);

// ---- the browser base form --------------------------------------------------

TEST(BasicBrowse, SearchHintIsClearedOnceByAClickOrTyping) {
  // The hint is cleared the same way by a mouse click and by a key press.
  for (bool byClick : {true, false}) {
    BrowseForm w;
    w.show();
    QLineEdit* box = w.BtnEdtSeach;
    EXPECT_EQ(box->text(), S("请输入查询关键字"));
    EXPECT_EQ(box->palette().color(QPalette::Text), BrowseForm::HintColor());
    if (byClick)
      QTest::mouseClick(box, Qt::LeftButton);
    else
      QTest::keyClick(box, Qt::Key_A);
    // Clearing drops the hint text and its colour. A typed key is kept as the first character.
    EXPECT_FALSE(w.SearchHintShown());
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(box->text(), byClick ? QString() : QStringLiteral("a"));
    QTest::keyClicks(box, QStringLiteral("bc"));
    QTest::mouseClick(box, Qt::LeftButton);  // no second clearing
    EXPECT_EQ(box->text(), byClick ? QStringLiteral("bc") : QStringLiteral("abc"));
  }
}

TEST(BasicBrowse, ActionsAsTheBaseHasThem) {
  BrowseForm w;
  EXPECT_FALSE(w.actSelect->isVisible());
  EXPECT_FALSE(w.actPrint->isVisible());
  EXPECT_EQ(w.actInsert->text(), S("增加"));
  EXPECT_EQ(w.actExit->text(), S("退出"));
  // The base grid cannot be edited, and its row header is shown.
  EXPECT_EQ(w.cxGridDB->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(w.cxGridDB->verticalHeader()->isHidden());
}

TEST(BasicBrowse, GridFilterBuilderHidesRowsThatDoNotMatchAndClearsAgain) {
  BrowseForm w;
  QStandardItemModel model(3, 2);
  model.setHorizontalHeaderLabels({S("姓名"), S("电话")});
  const char* names[] = {"张三", "李四", "张五"};
  for (int r = 0; r < 3; ++r) model.setItem(r, 0, new QStandardItem(S(names[r])));
  w.cxGridDB->setModel(&model);
  // FilterBuilderDialog::Show is a replaceable function. The test scripts the builder's answers
  // through it and puts the saved one back at the end.
  const auto savedShow = FilterBuilderDialog::Show;
  FilterBuilderDialog::Show = [](FilterBuilderDialog* builder) {
    // One condition on column 0, "begins with 张", keeps 张三 and 张五 and hides 李四.
    builder->setCondition(builder->addCondition(), 0, FilterOperator::BeginsWith, S("张"));
    QTest::mouseClick(builder->btnOK, Qt::LeftButton);
  };
  // The search box's button opens the builder.
  w.BtnEdtSeachButton->trigger();
  EXPECT_FALSE(w.cxGridDB->isRowHidden(0));
  EXPECT_TRUE(w.cxGridDB->isRowHidden(1));
  EXPECT_FALSE(w.cxGridDB->isRowHidden(2));
  // Reopened on the filter in force, cleared: every row again.
  FilterBuilderDialog::Show = [](FilterBuilderDialog* builder) {
    // The builder reopens holding the filter in force. Clearing every condition and confirming
    // shows all rows again.
    ASSERT_FALSE(builder->filter().isEmpty());
    QTest::mouseClick(builder->btnClearAll, Qt::LeftButton);
    QTest::mouseClick(builder->btnOK, Qt::LeftButton);
  };
  w.BtnEdtSeachButton->trigger();
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(w.cxGridDB->isRowHidden(r));
  FilterBuilderDialog::Show = savedShow;
}

}  // namespace

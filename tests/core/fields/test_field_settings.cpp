// Grid columns from VIEWCFG, the grid they are laid onto, and widths and
// order written back for their own table only; on each engine.
#include "core/fields/FieldSettings.h"
#include "dialogs/common/GridBuilders.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Query.h"
#include "platform/ui/GridColumns.h"
#include "platform/ui/GridDelegates.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace vm;

namespace {

// One VIEWCFG row. display and modify are 0 or 1 and go into IsDisplay and IsModify.
struct CfgRow {
  QString table;
  QString field;
  QString caption;
  int sort;  // DisplaySort and ViewSort
  int width;
  int display;
  int modify;
};

class FieldSettingsTest : public vmtest::EngineTest {
 protected:
  // Empties VIEWCFG after installing, so each test sees only the rows it adds.
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    db().execute(QStringLiteral("DELETE FROM VIEWCFG"));
  }
  // Binds every value as a parameter. IsSeach and IsAgain are always 0.
  void add(const CfgRow& r) {
    db().execute(QStringLiteral("INSERT INTO VIEWCFG(TableName,OldFieldName,DisplayName,DisplaySort,ViewSort,"
                                "DisplayWidth,IsDisplay,IsModify,IsSeach,IsAgain) VALUES(?,?,?,?,?,?,?,?,0,0)"),
                 {r.table, r.field, r.caption, r.sort, r.sort, r.width, r.display, r.modify});
  }
  void add(std::initializer_list<CfgRow> rows) {
    for (const CfgRow& r : rows) add(r);
  }
  // The column name is spliced in with arg because it is an identifier, while table and field are
  // bound. Callers pass only literal column names.
  int cfgInt(const QString& table, const QString& field, const QString& column) {
    return QueryScalar(db(),
                       QStringLiteral("SELECT %1 FROM VIEWCFG WHERE TableName = ? AND OldFieldName = ?").arg(column),
                       {table, field})
        .toInt();
  }
  // Remark holds a CRLF, so the memo delegate's one-line display can be checked. TextColor is 255,
  // so the colour column can be read back.
  void addClient(const QString& id, const QString& name) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, Remark, TextColor) VALUES(?,?,?,?)"),
                 {id, name, QStringLiteral("line1\r\nline2"), 255});
  }
};

QStringList namesOf(const QList<GridColumnSpec>& columns) {
  QStringList out;
  for (const GridColumnSpec& c : columns) out << c.name;
  return out;
}

// ------------------------------------------------------------ column specs

struct ClientGridCase {
  // Expected column names in grid order, and the expected indexes of the ClientID, ClassView and
  // TextColor columns.
  const char* label;
  QList<CfgRow> rows;
  QStringList names;
  int clientId, classView, textColor;
};

// In the first case the displayed CLIENTINFO rows, ordered by sort, give Remark(1), ClientName(2),
// ClientID(3), TextColor(4) and ClassView(5). The hidden MobileTel and the Employee row are left
// out, which gives indexes 2, 4 and 3. Key columns that are not displayed are appended in the
// order ClassView, TextColor, ClientID. An appended ClassView is named cxGDBClassView1, while an
// appended TextColor or ClientID keeps the plain name.
TEST_P(FieldSettingsTest, ClientGridTakesDisplayedFieldsAndAddsMissingKeysHidden) {
  const QString C = QStringLiteral("CLIENTINFO");
  const CfgRow name{C, "ClientName", "姓名", 2, 80, 1, 1};
  const CfgRow remark{C, "Remark", "备注", 1, 150, 1, 1};
  const CfgRow id{C, "ClientID", "编号", 3, 40, 1, 0};
  const CfgRow color{C, "TextColor", "颜色", 4, 30, 1, 0};
  const CfgRow group{C, "ClassView", "分组", 5, 60, 1, 0};
  const CfgRow hiddenMobile{C, "MobileTel", "手机", 0, 90, 0, 1};
  const CfgRow otherTable{QStringLiteral("Employee"), "Name", "姓名", 0, 70, 1, 1};
  const QList<ClientGridCase> cases = {
      {"all three displayed",
       {name, remark, id, color, group, hiddenMobile, otherTable},
       {"cxGDBRemark", "cxGDBClientName", "cxGDBClientID", "cxGDBTextColor", "cxGDBClassView"},
       2,
       4,
       3},
      {"none displayed",
       {name, remark, hiddenMobile, otherTable},
       {"cxGDBRemark", "cxGDBClientName", "cxGDBClassView1", "cxGDBTextColor", "cxGDBClientID"},
       4,
       2,
       3},
      {"only the key displayed",
       {id, name},
       {"cxGDBClientName", "cxGDBClientID", "cxGDBClassView1", "cxGDBTextColor"},
       1,
       2,
       3},
      {"nothing displayed at all", {hiddenMobile}, {"cxGDBClassView1", "cxGDBTextColor", "cxGDBClientID"}, 2, 0, 1},
  };
  // VIEWCFG is emptied per case, so rows from one case never reach the next.
  for (const ClientGridCase& c : cases) {
    SCOPED_TRACE(c.label);
    db().execute(QStringLiteral("DELETE FROM VIEWCFG"));
    for (const CfgRow& r : c.rows) add(r);
    const ClientGridColumns grid = ClientGridColumnSpecs(db());
    EXPECT_EQ(namesOf(grid.columns), c.names);
    EXPECT_EQ(grid.clientIdColumn, c.clientId);
    EXPECT_EQ(grid.classViewColumn, c.classView);
    EXPECT_EQ(grid.textColorColumn, c.textColor);
    EXPECT_EQ(grid.columns.value(grid.clientIdColumn).field, QStringLiteral("ClientID"));
    EXPECT_EQ(grid.columns.value(grid.classViewColumn).field, QStringLiteral("ClassView"));
    EXPECT_EQ(grid.columns.value(grid.textColorColumn).field, QStringLiteral("TextColor"));
    // Every customer-grid column is read-only, and only the Remark column is a memo.
    for (const GridColumnSpec& col : grid.columns) {
      EXPECT_FALSE(col.editable) << col.name.toStdString();
      EXPECT_EQ(col.memo, col.field == QStringLiteral("Remark")) << col.name.toStdString();
    }
  }
}

// A displayed column keeps its VIEWCFG caption and width. The three appended key columns are
// hidden and take fixed captions, since they have no rows of their own.
TEST_P(FieldSettingsTest, AddedHiddenColumnsCarryTheirCaptions) {
  add({QStringLiteral("CLIENTINFO"), "ClientName", "姓名", 1, 80, 1, 1});
  const ClientGridColumns grid = ClientGridColumnSpecs(db());
  ASSERT_EQ(grid.columns.size(), 4);
  EXPECT_FALSE(grid.columns[0].hidden);
  EXPECT_EQ(grid.columns[0].caption, QStringLiteral("姓名"));
  EXPECT_EQ(grid.columns[0].width, 80);
  const QStringList captions = {grid.columns[1].caption, grid.columns[2].caption, grid.columns[3].caption};
  EXPECT_EQ(captions, (QStringList{"分组编号", "颜色标志", "内部编号"}));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(grid.columns[i].hidden);
}

// For Employee the displayed rows by ViewSort are Name(1), Mobile(2) and Dept.DeptName(3). Remark
// is hidden and the RightUser row belongs to another table. Names are the table plus the dotless
// field plus the suffix. ID is not displayed, so it is appended hidden with caption 编号, and its
// index 3 overwrites the starting -2.
TEST_P(FieldSettingsTest, AdministrationGridFollowsViewSortAndIsModify) {
  const QString E = QStringLiteral("Employee");
  add({{E, "Mobile", "手机", 2, 90, 1, 1},
       {E, "Name", "姓名", 1, 70, 1, 0},
       {E, "Dept.DeptName", "部门", 3, 60, 1, 0},
       {E, "Remark", "说明", 4, 100, 0, 1},
       {QStringLiteral("RightUser"), "Name", "姓名", 0, 50, 1, 1}});
  int key = -2;
  const QList<GridColumnSpec> cols =
      GridColumnSpecsFromViewCfg(db(), E, GridForTableSql(E), QString(), QStringLiteral("ID"), &key);
  EXPECT_EQ(namesOf(cols), (QStringList{"EmployeeName", "EmployeeMobile", "EmployeeDeptDeptName", "EmployeeID"}));
  EXPECT_EQ(key, 3);
  EXPECT_TRUE(cols[3].hidden);
  EXPECT_EQ(cols[3].caption, QStringLiteral("编号"));
  EXPECT_EQ(cols[3].field, QStringLiteral("ID"));
  // editable follows IsModify: Name has 0 and Mobile has 1.
  EXPECT_FALSE(cols[0].editable);
  EXPECT_TRUE(cols[1].editable);
  EXPECT_EQ(cols[2].field, QStringLiteral("Dept.DeptName"));  // bound as written, named without dots
  for (const GridColumnSpec& c : cols) EXPECT_FALSE(c.checkBox) << c.field.toStdString();

  // A login's "是否停用" is a flag: a check box, not 0 or 1.
  add({QStringLiteral("RightUser"), "IsForbid", "是否停用", 2, 60, 1, 0});
  // RightUser's rows by sort are Name(0) and then IsForbid(2). Only IsForbid becomes a check box.
  const QList<GridColumnSpec> logins = GridColumnSpecsFromViewCfg(
      db(), QStringLiteral("RightUser"), GridForTableSql(QStringLiteral("RightUser")), QString(),
      QStringLiteral("ID"), &key);
  ASSERT_GE(logins.size(), 2);
  EXPECT_EQ(logins[1].field, QStringLiteral("IsForbid"));
  EXPECT_TRUE(logins[1].checkBox);
  EXPECT_FALSE(logins[0].checkBox);

  // A displayed key column is found, not added.
  add({E, "ID", "编号", 0, 30, 1, 0});
  // With ID displayed at sort 0 it comes first, so key becomes 0 and no column is added. That
  // leaves the four columns ID, Name, Mobile and Dept.DeptName, and "_x" is appended to each name.
  const QList<GridColumnSpec> withKey =
      GridColumnSpecsFromViewCfg(db(), E, GridForTableSql(E), QStringLiteral("_x"), QStringLiteral("ID"), &key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(withKey.size(), 4);
  EXPECT_EQ(withKey[0].name, QStringLiteral("EmployeeID_x"));
}

// The settings are read through GridForTableSql for a table named with a quote. The row is still
// found, which shows the quote is escaped in that statement. The two columns are Name and the
// appended ID key.
TEST_P(FieldSettingsTest, TableNameIsQuotedInTheSettingsStatement) {
  add({QStringLiteral("O'Brien"), "Name", "姓名", 0, 70, 1, 0});
  int key = -1;
  const QList<GridColumnSpec> cols = GridColumnSpecsFromViewCfg(
      db(), QStringLiteral("p"), GridForTableSql(QStringLiteral("O'Brien")), QString(), QStringLiteral("ID"), &key);
  EXPECT_EQ(cols.size(), 2);
  EXPECT_EQ(cols[0].field, QStringLiteral("Name"));
}

TEST(FieldSettingsPure, StripDotsAndSettingColumns) {
  // Every dot is removed, not just the first, and an empty name stays empty.
  EXPECT_EQ(StripDots(QStringLiteral("RightUser.Name")), QStringLiteral("RightUserName"));
  EXPECT_EQ(StripDots(QStringLiteral("a.b.c")), QStringLiteral("abc"));
  EXPECT_EQ(StripDots(QStringLiteral("ClientName")), QStringLiteral("ClientName"));
  EXPECT_EQ(StripDots(QString()), QString());

  // Builds the two columns of the column-settings grid, named "FN" plus the field. The caption
  // column is 100 wide and read-only, and the flag column is a check box under the given caption.
  const QList<GridColumnSpec> cols = SettingColumnSpecs(QStringLiteral("字段名称"), QStringLiteral("是否隐藏"),
                                                        QStringLiteral("DisplayName"), QStringLiteral("IsDisplay"));
  ASSERT_EQ(cols.size(), 2);
  EXPECT_EQ(cols[0].name, QStringLiteral("FNDisplayName"));
  EXPECT_EQ(cols[0].width, 100);
  EXPECT_FALSE(cols[0].editable);
  EXPECT_FALSE(cols[0].checkBox);
  EXPECT_EQ(cols[1].name, QStringLiteral("FNIsDisplay"));
  EXPECT_EQ(cols[1].caption, QStringLiteral("是否隐藏"));
  EXPECT_TRUE(cols[1].checkBox);
}

// ------------------------------------------------------- flags and saving

TEST_P(FieldSettingsTest, FlagForTableTouchesOnlyThatTable) {
  // The flag is set on every row of the named table and on no other table's rows. Setting true and
  // then false leaves 0.
  const QString C = QStringLiteral("CLIENTINFO");
  const QString E = QStringLiteral("Employee");
  add({{C, "ClientName", "姓名", 1, 80, 0, 1}, {C, "Remark", "备注", 2, 80, 1, 1}, {E, "Name", "姓名", 1, 70, 0, 0}});
  SetViewCfgFlagForTable(db(), C, QStringLiteral("IsDisplay"), true);
  EXPECT_EQ(cfgInt(C, "ClientName", "IsDisplay"), 1);
  EXPECT_EQ(cfgInt(C, "Remark", "IsDisplay"), 1);
  EXPECT_EQ(cfgInt(E, "Name", "IsDisplay"), 0);
  SetViewCfgFlagForTable(db(), C, QStringLiteral("IsSeach"), true);
  SetViewCfgFlagForTable(db(), C, QStringLiteral("IsSeach"), false);
  EXPECT_EQ(cfgInt(C, "Remark", "IsSeach"), 0);
  SetViewCfgFlagForTable(db(), E, QStringLiteral("IsAgain"), true);
  EXPECT_EQ(cfgInt(E, "Name", "IsAgain"), 1);
  EXPECT_EQ(cfgInt(C, "ClientName", "IsAgain"), 0);
}

// Both tables use the field names Name and Remark, so any save that ignored the table would show
// up on the other table's rows.
TEST_P(FieldSettingsTest, WidthsAndOrderAreSavedForTheirOwnTable) {
  const QString C = QStringLiteral("CLIENTINFO");
  const QString E = QStringLiteral("Employee");
  add({{C, "Name", "所属员工", 1, 80, 1, 0},
       {C, "Remark", "备注", 2, 150, 1, 1},
       {E, "Name", "姓名", 1, 70, 1, 0},
       {E, "Remark", "说明", 2, 100, 1, 1}});
  // Fields in order: name, field, caption, width. Widths are matched by field; the name is not
  // used for matching.
  GridColumnSpec remark{QStringLiteral("x"), QStringLiteral("Remark"), QString(), 333};
  GridColumnSpec name{QStringLiteral("y"), QStringLiteral("Name"), QString(), 44};
  // The log viewer saves for XLOG, which has no rows: nothing changes.
  EXPECT_TRUE(SaveColumnWidths(db(), QStringLiteral("XLOG"), {remark, name}));
  EXPECT_TRUE(SaveColumnOrder(db(), QStringLiteral("XLOG"), {remark, name}));
  EXPECT_EQ(cfgInt(C, "Remark", "DisplayWidth"), 150);
  EXPECT_EQ(cfgInt(E, "Remark", "DisplayWidth"), 100);
  EXPECT_EQ(cfgInt(C, "Remark", "DisplaySort"), 2);

  // Widths go to the rows with the same field name in Employee only. The order is each column's
  // position in the list: Remark 0 and Name 1.
  EXPECT_TRUE(SaveColumnWidths(db(), E, {remark, name}));
  EXPECT_TRUE(SaveColumnOrder(db(), E, {remark, name}));
  EXPECT_EQ(cfgInt(E, "Remark", "DisplayWidth"), 333);
  EXPECT_EQ(cfgInt(E, "Name", "DisplayWidth"), 44);
  EXPECT_EQ(cfgInt(E, "Remark", "DisplaySort"), 0);
  EXPECT_EQ(cfgInt(E, "Name", "DisplaySort"), 1);
  EXPECT_EQ(cfgInt(C, "Remark", "DisplayWidth"), 150);
  EXPECT_EQ(cfgInt(C, "Name", "DisplayWidth"), 80);
  EXPECT_EQ(cfgInt(C, "Name", "DisplaySort"), 1);

  // A quote in a field name is a value, not SQL.
  GridColumnSpec odd{QStringLiteral("z"), QStringLiteral("Na'me"), QString(), 5};
  // "Na'me" matches no row, so Name keeps 44 and the call still returns true.
  EXPECT_TRUE(SaveColumnWidths(db(), E, {odd}));
  EXPECT_EQ(cfgInt(E, "Name", "DisplayWidth"), 44);

  // With VIEWCFG gone, both saves report the failure by returning false.
  db().execute(QStringLiteral("DROP TABLE VIEWCFG"));
  EXPECT_FALSE(SaveColumnWidths(db(), E, {remark}));
  EXPECT_FALSE(SaveColumnOrder(db(), E, {remark}));
}

// ------------------------------------------------------ the grid itself

class ClientGridView : public FieldSettingsTest {
 protected:
  // Three displayed CLIENTINFO rows plus an Employee row with the same Remark field, and two
  // clients, one named with a quote. The dataset is keyed on ClientID in CLIENTINFO. The tester
  // reports model-contract breaks as warnings instead of aborting.
  void SetUp() override {
    FieldSettingsTest::SetUp();
    const QString C = QStringLiteral("CLIENTINFO");
    add({{C, "ClientName", "客户名称", 1, 120, 1, 1},
         {C, "Remark", "备注", 2, 150, 1, 1},
         {C, "MobileTel", "手机", 3, 90, 1, 1},
         {QStringLiteral("Employee"), "Remark", "说明", 1, 77, 1, 1}});
    addClient(QStringLiteral("A1"), QStringLiteral("张三"));
    addClient(QStringLiteral("B2"), QStringLiteral("O'Neil"));
    dataset.setDatabase(&db());
    dataset.setSql(QStringLiteral("SELECT * FROM CLIENTINFO ORDER BY ClientID"));
    dataset.setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    // The view owns the model. Members are destroyed in reverse order, so the tester goes first
    // and the view, along with the model, goes before the dataset it reads.
    model = new DatasetModel(&dataset, &view);
    tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    view.setModel(model);
    view.resize(800, 300);
  }
  QString headerText(int column) { return model->headerData(column, Qt::Horizontal).toString(); }
  QHeaderView* header() { return view.horizontalHeader(); }

  Dataset dataset;
  QTableView view;
  DatasetModel* model = nullptr;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

// The columns are built before the dataset opens and are still there after opening. The three
// displayed columns come first, followed by hidden ClassView (3), TextColor (4) and ClientID (5).
TEST_P(ClientGridView, BuildsColumnsAndKeepsThemAcrossReopening) {
  int clientId = -1, classView = -1, textColor = -1;
  ASSERT_TRUE(BuildClientGridColumns(db(), &view, clientId, classView, textColor));
  EXPECT_EQ(classView, 3);
  EXPECT_EQ(textColor, 4);
  EXPECT_EQ(clientId, 5);
  dataset.open();
  ASSERT_EQ(model->columnCount(), 6);
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(headerText(0), QStringLiteral("客户名称"));
  EXPECT_EQ(headerText(5), QStringLiteral("内部编号"));
  EXPECT_EQ(header()->defaultAlignment(), Qt::AlignCenter);
  EXPECT_EQ(header()->sectionSize(0), 120);
  EXPECT_EQ(header()->sectionSize(1), 150);
  // Only the three appended key columns are hidden.
  for (int c = 0; c < 6; ++c) EXPECT_EQ(view.isColumnHidden(c), c >= 3) << c;
  // The reported index reads the key of the row.
  EXPECT_EQ(model->index(1, clientId).data().toString(), QStringLiteral("B2"));
  EXPECT_EQ(model->index(0, textColor).data().toInt(), 255);
  // Remark is a memo, shown on one line; the customer grid edits nothing in place.
  auto* memo = dynamic_cast<MemoColumnDelegate*>(view.itemDelegateForColumn(1));
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  // The CRLF in Remark is shown as a single space.
  EXPECT_EQ(memo->displayText(model->index(0, 1).data(), QLocale()), QStringLiteral("line1 line2"));
  EXPECT_NE(dynamic_cast<ReadOnlyColumnDelegate*>(view.itemDelegateForColumn(0)), nullptr);

  // The user's widths and moves survive a refresh of the dataset.
  header()->resizeSection(0, 200);
  // Moves logical column 2 to visual 0, which pushes logical 0 to visual 1.
  header()->moveSection(2, 0);  // MobileTel first
  dataset.refresh();
  ASSERT_EQ(model->columnCount(), 6);
  EXPECT_EQ(header()->sectionSize(0), 200);
  EXPECT_EQ(header()->visualIndex(2), 0);
  EXPECT_EQ(header()->visualIndex(0), 1);
  EXPECT_TRUE(view.isColumnHidden(5));

  // Building again starts from the settings.
  BuildClientGridColumns(db(), &view, clientId, classView, textColor);
  EXPECT_EQ(header()->sectionSize(0), 120);
  EXPECT_EQ(header()->visualIndex(2), 2);
}

TEST_P(ClientGridView, SavesTheShownWidthsAndOrderOfItsOwnTable) {
  int clientId = -1, classView = -1, textColor = -1;
  BuildClientGridColumns(db(), &view, clientId, classView, textColor);
  dataset.open();
  header()->resizeSection(1, 210);  // Remark
  // Moves MobileTel to the front by taking its current visual index.
  header()->moveSection(header()->visualIndex(2), 0);
  // Lists all six columns, hidden ones included, in visual order and with their current widths.
  // That gives MobileTel, ClientName, Remark(210), ClassView, TextColor, ClientID.
  const QList<GridColumnSpec> shown = GridColumnsInViewOrder(&view);
  ASSERT_EQ(shown.size(), 6);
  EXPECT_EQ(shown[0].field, QStringLiteral("MobileTel"));
  EXPECT_EQ(shown[2].width, 210);
  EXPECT_EQ(shown[5].field, QStringLiteral("ClientID"));

  // Writes only CLIENTINFO rows. DisplaySort takes each column's visual position.
  ASSERT_TRUE(SaveColumnWidths(db(), QStringLiteral("CLIENTINFO"), &view));
  ASSERT_TRUE(SaveColumnOrder(db(), QStringLiteral("CLIENTINFO"), &view));
  const QString C = QStringLiteral("CLIENTINFO");
  EXPECT_EQ(cfgInt(C, "Remark", "DisplayWidth"), 210);
  EXPECT_EQ(cfgInt(C, "ClientName", "DisplayWidth"), 120);
  EXPECT_EQ(cfgInt(C, "MobileTel", "DisplaySort"), 0);
  EXPECT_EQ(cfgInt(C, "ClientName", "DisplaySort"), 1);
  EXPECT_EQ(cfgInt(C, "Remark", "DisplaySort"), 2);
  // The other table's Remark keeps its width.
  EXPECT_EQ(cfgInt(QStringLiteral("Employee"), "Remark", "DisplayWidth"), 77);

  // The saved layout comes back at the next build.
  BuildClientGridColumns(db(), &view, clientId, classView, textColor);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("手机"));
  EXPECT_EQ(header()->sectionSize(2), 210);
}

// Employee is created here with ID, Name and Mobile before the dataset opens. The build gives
// Name, Mobile and a hidden ID at column 2, and attaches the model to the grid.
TEST_P(FieldSettingsTest, AdministrationGridBindsItsDataSourceAndEditsFlagsAsCheckBoxes) {
  const QString E = QStringLiteral("Employee");
  add({{E, "Name", "姓名", 1, 70, 1, 0}, {E, "Mobile", "手机", 2, 90, 1, 1}});
  Dataset employees;
  employees.setDatabase(&db());
  db().execute(
      QStringLiteral("CREATE TABLE Employee (ID varchar(50) primary key, Name varchar(50), Mobile varchar(50))"));
  db().execute(QStringLiteral("INSERT INTO Employee VALUES('e1', '李四', '139')"));
  employees.setSql(QStringLiteral("SELECT * FROM Employee"));
  employees.open();
  DatasetModel employeeModel(&employees);
  QTableView grid;
  BuildGridForTable(db(), E, &grid, &employeeModel);
  EXPECT_EQ(grid.model(), &employeeModel);
  ASSERT_EQ(employeeModel.columnCount(), 3);
  EXPECT_TRUE(grid.isColumnHidden(2));
  // Name has IsModify 0 and gets the read-only delegate. Mobile has no delegate.
  EXPECT_NE(dynamic_cast<ReadOnlyColumnDelegate*>(grid.itemDelegateForColumn(0)), nullptr);
  EXPECT_EQ(grid.itemDelegateForColumn(1), nullptr);  // editable: the default editor

  // The column-settings grid: a click on the flag column toggles the flag.
  Dataset settings;
  settings.setDatabase(&db());
  // Ordered by ViewSort, so row 0 is Name, whose IsDisplay is 1. FieldID is the key that lets post
  // write the change back.
  settings.setSql(QStringLiteral("SELECT * FROM VIEWCFG WHERE TableName = 'Employee' ORDER BY ViewSort"));
  settings.setUniqueTable(QStringLiteral("VIEWCFG"), {QStringLiteral("FieldID")});
  settings.open();
  DatasetModel settingsModel(&settings);
  QAbstractItemModelTester tester(&settingsModel, QAbstractItemModelTester::FailureReportingMode::Warning);
  QTableView settingsGrid;
  settingsGrid.setModel(&settingsModel);
  AddSettingColumns(&settingsGrid, QStringLiteral("字段名称"), QStringLiteral("是否隐藏"),
                    QStringLiteral("DisplayName"), QStringLiteral("IsDisplay"));
  settingsGrid.resize(400, 200);
  settingsGrid.show();
  // The click below needs a mapped window, since a visual rect has no meaning before that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settingsGrid));
  ASSERT_EQ(settingsModel.columnCount(), 2);
  EXPECT_EQ(settingsModel.headerData(1, Qt::Horizontal).toString(), QStringLiteral("是否隐藏"));
  const QModelIndex flag = settingsModel.index(0, 1);
  EXPECT_TRUE(CheckBoxColumnDelegate::isTicked(flag));
  const QRect cell = settingsGrid.visualRect(flag);
  // One click on the flag cell turns the tick off, and post writes 0 to VIEWCFG.
  QTest::mouseClick(settingsGrid.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_FALSE(CheckBoxColumnDelegate::isTicked(flag));
  ASSERT_TRUE(settings.post());
  EXPECT_EQ(cfgInt(E, "Name", "IsDisplay"), 0);
  // The caption column is not edited in place.
  settingsGrid.edit(settingsModel.index(0, 0));
  // A read-only caption column opens no line editor when editing is requested.
  EXPECT_TRUE(settingsGrid.findChildren<QLineEdit*>().isEmpty());
}

VM_INSTANTIATE_ENGINE_TEST(FieldSettingsTest);
VM_INSTANTIATE_ENGINE_TEST(ClientGridView);

}  // namespace

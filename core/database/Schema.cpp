/*
 * Creates, seeds and upgrades the program's schema. CreateMissingTables runs inside one
 * transaction and returns the stored version. If that version is below 1.6, it creates any missing
 * owned tables, and if it creates Employee it seeds the administrator and the rights.
 * UpgradeDatabase takes a version string; when it is below 1.6 it adds and widens columns and adds
 * VIEWCFG rows, then rewrites DBVER last. On every start it also creates the view's missing
 * indexes. The helpers skip any column or row that already exists, so running them again changes
 * nothing.
 */
#include "core/database/Schema.h"

#include "core/database/DatabaseHelpers.h"
#include "core/users/LoginPassword.h"
#include "core/view/ViewIndexes.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

namespace vm {

// upgradeColumns writes this text into DBVER. IsCurrentDbVersion compares against its own numeric
// 1.6, so raising the version means changing both places.
const QString CurrentDbVersion = QStringLiteral("1.6");

// ResetRightCategories stores each id as CategoryID text, the caption as CategoryCaption and an
// empty CategoryName.
const RightCategoryDef RightCategories[18] = {
    {102, "增加联系人"},   {103, "编辑联系人"}, {104, "删除联系人"}, {112, "增加联系记录"}, {113, "编辑联系记录"},
    {114, "删除联系记录"}, {122, "增加附件"},   {121, "读取附件"},   {124, "删除附件"},     {132, "增加分组"},
    {133, "编辑分组"},     {134, "删除分组"},   {10, "导入资料"},    {11, "导出资料"},      {12, "打印资料"},
    {13, "用户设置"},      {14, "权限设置"},    {15, "选项设置"},
};

namespace {

// CreateMissingTables checks DBVER and DICT on every call, unlike kOwnedTables. VerNumber is the
// primary key, so DBVER holds at most one row per version text.
const char* const kCreateDbVer = "CREATE TABLE [DBVER]([VerNumber][nvarchar](10) NOT NULL primary key)";

const char* const kCreateDict =
    "CREATE TABLE DICT ([ID] [int] IDENTITY (1, 1) NOT NULL primary key,[SortName] [nvarchar](50) NULL "
    ",[SortSmOldName] [nvarchar](50) NULL ,[SortSmName] [nvarchar](50) NULL ,[Content] [varchar](50) NULL ,[Taxis] "
    "int NULL )";

struct OwnedTable {
  const char* name;
  const char* ddl;
};

// The program's own tables, in the order they are created.
const OwnedTable kOwnedTables[] = {
    {"ATTACHMENT",
     "CREATE TABLE [ATTACHMENT] ([ID] [int] IDENTITY (1, 1) NOT NULL primary key,[ClientID] [nvarchar] (50) NULL "
     ",[Title] [nvarchar] (100) NULL ,[ExName] [nvarchar] (20) NULL ,[Remark] [nvarchar] (255) NULL ,[CreateDate] "
     "[smalldatetime] NULL ,[FileSize] [nvarchar] (30) NULL ,[RangeRefer] [int] NULL ,[Attach] [image] NULL)"},
    {"Dept",
     "CREATE TABLE [Dept] ( [DeptID] [nvarchar] (50) NOT NULL primary key, [DeptName] [nvarchar] (50) NOT NULL , "
     "[Phone] [nvarchar] (50) NULL , [Address] [nvarchar] (50) NULL , )"},
    {"Employee",
     "CREATE TABLE [Employee] ( [ID] [nvarchar] (50) NOT NULL primary key, [Name] [nvarchar] (50) NULL , [Age] "
     "[nvarchar] (50) NULL , [Mobile] [nvarchar] (50) NULL , [HomePhone] [nvarchar] (50) NULL , [Address] [nvarchar] "
     "(255) NULL , [Sex] [nvarchar] (50) NULL , [Duty] [nvarchar] (50) NULL , [Email] [nvarchar] (150) NULL , "
     "[Birthday] [smalldatetime] NULL , [InDate] [smalldatetime] NULL , [IdNumber] [nvarchar] (100) NULL , [OutDate] "
     "[smalldatetime] NULL , [Remark] [text] NULL , [IsSystem] [bit] NULL , [DeptID] [nvarchar] (50) NOT NULL)"},
    {"RightUser",
     "CREATE TABLE [RightUser] ( [UserID] [nvarchar] (50) NOT NULL primary key, [RightModuleID] [nvarchar] (50) NOT "
     "NULL , [UserPassWord] [nvarchar] (100) NULL , [RangeRefer] [int] NULL , [IsForbid] [bit] NULL , )"},
    {"RightModule",
     "CREATE TABLE [RightModule] ( [ModuleID] [nvarchar] (50) NOT NULL primary key, [ModuleName] [nvarchar] (100) "
     "NULL , [ModuleRemark] [text] NULL , [IsSystem] [bit] NULL , )"},
    {"RightQuery",
     "CREATE TABLE [RightQuery] ( [QueryID] [nvarchar] (50) NOT NULL primary key, [ModuleID] [nvarchar] (50) NULL , "
     "[UserID] [nvarchar] (50) NULL , )"},
    {"RightCategory",
     "CREATE TABLE [RightCategory] ( [CategoryID] [nvarchar] (50) NOT NULL primary key, [CategoryName] [nvarchar] "
     "(50) NULL , [CategoryCaption] [nvarchar] (50) NULL , )"},
    {"RightGroup",
     "CREATE TABLE [RightGroup] ( [GroupID] [nvarchar] (50) NOT NULL primary key, [ModuleID] [nvarchar] (50) NULL , "
     "[CategoryID] [nvarchar] (50) NULL , )"},
};

// The captions are UTF-8 byte literals, so each one must go through fromUtf8 to keep its Chinese
// text.
QString S(const char* text) { return QString::fromUtf8(text); }

// This runs only inside the transaction of CreateMissingTables, and only when Employee was just
// created there. It adds one department, one system employee and one system module. It then adds a
// RightUser for that employee in that module, with IsForbid 0 and RangeRefer 100. The GUIDs d, m
// and u tie those rows together.
void seedNewInstallation(Database& conn) {
  AddDefaultViewConfig(conn);
  const QString d = NewGuidText(), m = NewGuidText(), u = NewGuidText();
  const QString empty = QStringLiteral("");
  conn.execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName, Phone, Address) VALUES(?, ?, ?, ?)"),
               {d, S("系统管理部"), empty, empty});
  conn.execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID, IsSystem) VALUES(?, ?, ?, 1)"),
               {u, S("管理员"), d});
  conn.execute(
      QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, ModuleRemark, IsSystem) VALUES(?, ?, ?, 1)"),
      {m, S("系统管理部"), empty});
  // The administrator starts with an empty password, stored hashed.
  conn.execute(QStringLiteral("INSERT INTO RightUser(UserID, RightModuleID, UserPassWord, IsForbid, RangeRefer) "
                              "VALUES(?, ?, ?, 0, 100)"),
               {u, m, HashLoginPassword(QString())});
  ResetRightCategories(conn);
  QStringList categories;
  {
    Query q(conn);
    q.open(QStringLiteral("select * from %1").arg(S("RightCategory")));
    while (q.next()) categories << q.text(S("CategoryID"));
  }
  // One RightGroup row per category links all of them to the administrator's module m. Because
  // ResetRightCategories ran just before, that means all 18 categories.
  for (const QString& category : categories)
    ExecSql(conn, QStringLiteral("insert into %1(%2,%3,%4) values('%5','%6','%7')")
                      .arg(S("RightGroup"), S("GroupID"), S("ModuleID"), S("CategoryID"), NewGuidText(), m,
                           SqlQuote(category)));
}

}  // namespace

// Returns ten statements in this order: DBVER, DICT, then the eight owned tables in declaration
// order.
QStringList OwnedTableDdl() {
  QStringList ddl{S(kCreateDbVer), S(kCreateDict)};
  for (const OwnedTable& t : kOwnedTables) ddl << S(t.ddl);
  return ddl;
}

bool IsCurrentDbVersion(const QString& version) {
  bool ok = false;
  // "1.6 " reads as 1.6 and counts as current, and so does "2.0". "1.5", "0" and text that is not
  // a number do not. The 1e-9 margin keeps 1.6 itself from failing on a rounding difference.
  const double v = version.trimmed().toDouble(&ok);  // QString::toDouble always uses '.'
  return ok && v >= 1.6 - 1e-9;
}

QString CreateMissingTables(Database& conn) {
  conn.ensureEngineObjects();  // only where missing: reads alone in a database that has them
  // Every table creation and the seeding share this transaction, which is committed only at the
  // end.
  Transaction tx(conn);
  const QStringList tables = conn.tableNames();
  const auto present = [&](const char* name) { return tables.contains(S(name), Qt::CaseInsensitive); };

  // A missing DBVER or a row with empty text both read as "0". The version row is never written
  // here, so a new database stays below 1.6 until upgradeColumns writes it.
  QString version = QStringLiteral("0");
  if (!present("DBVER")) {
    // The version row is written by UpgradeDatabase once everything is in
    // place, so an interrupted start never leaves a database marked current.
    conn.execute(S(kCreateDbVer));
  } else {
    Query q(conn);
    q.open(QStringLiteral("SELECT VerNumber FROM DBVER"));
    if (q.next()) version = q.text(S("VerNumber")).trimmed();
    if (version.isEmpty()) version = QStringLiteral("0");
  }

  if (!present("DICT")) conn.execute(S(kCreateDict));

  // The owned tables are created only while the stored version is below 1.6, and each one only if
  // no table of that name exists, matching the name regardless of case.
  if (!IsCurrentDbVersion(version)) {
    bool employeeCreated = false;
    for (const OwnedTable& t : kOwnedTables) {
      if (present(t.name)) continue;
      conn.execute(S(t.ddl));
      if (qstrcmp(t.name, "Employee") == 0) employeeCreated = true;
    }
    if (employeeCreated) seedNewInstallation(conn);
  }
  tx.commit();
  // This is the version as it was stored before any upgrade, and it is the value that decides,
  // through IsCurrentDbVersion, whether upgradeColumns must run.
  return version;
}

// Deletes every category row and inserts the 18 of RightCategories again. Categories outside that
// list are lost, and RightGroup rows are not touched.
void ResetRightCategories(Database& conn) {
  ExecSql(conn, QStringLiteral("delete from %1").arg(S("RightCategory")));
  for (const RightCategoryDef& c : RightCategories)
    ExecSql(conn, QStringLiteral("insert into %1(%2,%3,%4) values('%5','%6','%7')")
                      .arg(S("RightCategory"), S("CategoryID"), S("CategoryName"), S("CategoryCaption"),
                           QString::number(c.id), QString(), S(c.caption)));
}

// The insert pattern fills the table, the field, the caption twice, IsModify, and IsDisplay as its
// last value. Each pair is added only if VIEWCFG has no row with the same table and field, so
// calling this again adds nothing.
void AddDefaultViewConfig(Database& conn) {
  const QString insert =
      S("INSERT INTO VIEWCFG(TableName,OldFieldName,DisplayName,DefaultDisplayName,IsModify,ViewSort,DisplayMinWidth,"
        "DisplayWidth,IsFastInputView,IsAgain,DefaultInputWidth,IsExport,IsExportView,IsSeach,IsSeachView,IsDetail,"
        "IsDisplay) VALUES('%S','%S','%S','%s',%d,0,20,60,1,1,120,0,0,0,0,0,%d) ");
  struct Pair {
    const char* table;
    const char* field;
    const char* caption;
  };
  static const Pair pairs[] = {
      {"Employee", "Name", "姓名"},
      {"Employee", "Age", "年龄"},
      {"Employee", "HomePhone", "家庭电话"},
      {"Employee", "Address", "地址"},
      {"Employee", "Sex", "性别"},
      {"Employee", "Duty", "职务"},
      {"Employee", "Email", "电子邮箱"},
      {"Employee", "InDate", "入职时间"},
      {"Employee", "IDNumber", "身份证号"},
      {"Employee", "OutDate", "辞职时间"},
      {"Employee", "Remark", "说明"},
      {"Employee", "Mobile", "手机"},
      {"RightUser", "ModuleName", "权限组"},
      {"RightUser", "DeptName", "部门名称"},
      {"RightUser", "IsForbid", "是否停用"},
      {"RightUser", "Name", "姓名"},
      {"RightQuery", "DeptName", "部门名称"},
      {"RightQuery", "Name", "姓名"},
      {"CLIENTINFO", "Name", "所属员工"},
      {"CLIENTINFO", "DeptName", "部门名称"},
  };
  for (const Pair& p : pairs) AddViewCfgRowFor(conn, S(p.table), S(p.field), S(p.caption), insert, 0, 1);
  // The first update clears IsLoad for every CLIENTINFO row. The second sets it again for these
  // six fields only, so the order of the two statements matters.
  ExecSql(conn, S("Update VIEWCFG set IsLoad = 0 where (TableName = 'CLIENTINFO')"));
  ExecSql(conn, S("Update VIEWCFG set IsLoad = 1 where (TableName = 'CLIENTINFO') and ((OldFieldName = 'ClientID') "
                  "or (OldFieldName = 'InputDate') or (OldFieldName = 'RangeEdit') or (OldFieldName = 'Name') or "
                  "(OldFieldName = 'DeptName') or (OldFieldName = 'IsPublic'))"));
}

namespace {

// Fills the Delphi-style placeholders of a statement pattern in order:
// '%S'/'%s' take quoted text, %d an integer.
QString fillPattern(const QString& pattern, const QList<QVariant>& args) {
  // For example, "('%S',%d)" with {"a", 3} gives the quoted "a" followed by ",3)". A missing
  // argument becomes an empty QVariant, which reads as 0 for %d. Any other '%' sequence is copied
  // as it stands.
  QString out;
  int next = 0;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'S' || pattern[i + 1] == 'd')) {
      const QVariant v = args.value(next++);
      out += pattern[i + 1] == 'd' ? QString::number(v.toInt()) : SqlQuote(v.toString());
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

bool AddViewCfgRowFor(Database& conn, const QString& table, const QString& field, const QString& caption,
                      const QString& insertText, int isModify, int isDisplay) {
  // The check matches both the field and the table, so one field name can have a row for each
  // table. The return value is always true.
  Query q(conn);
  q.open(QStringLiteral("SELECT OldFieldName FROM VIEWCFG WHERE (OldFieldName = ?) AND (TableName = ?)"),
         {field, table});
  if (!q.next()) ExecSql(conn, fillPattern(insertText, {table, field, caption, caption, isModify, isDisplay}));
  return true;
}

bool AddViewCfgRow(Database& conn, const QString& table, const QString& field, const QString& caption,
                   const QString& insertText) {
  Query q(conn);
  // Unlike AddViewCfgRowFor, the check ignores TableName: a row of this field name under any table
  // suppresses the insert. The pattern takes only four values.
  q.open(QStringLiteral("SELECT OldFieldName FROM VIEWCFG WHERE (OldFieldName = ?)"), {field});
  if (!q.next()) ExecSql(conn, fillPattern(insertText, {table, field, caption, caption}));
  return true;
}

bool AddColumn(Database& conn, const QString& table, const QString& column, const QString& typeText, bool fill,
               int fillValue) {
  {
    Query q(conn);
    // The statement returns no rows, but its result still names the table's columns.
    q.open(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));  // the columns, not the rows
    if (q.columnIndex(column) >= 0) return false;
  }
  try {
    conn.execute(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, typeText));
    // A newly added column is NULL in every existing row, so the WHERE clause fills all of them. A
    // failure in either statement returns false, even when the column was already added.
    if (fill) conn.execute(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL").arg(table, column).arg(fillValue));
  } catch (const DbError&) {
    return false;
  }
  return true;
}

bool AlterColumn(Database& conn, const QString& table, const QString& column, const QString& typeText,
                 const QString& nullText, int size) {
  // A size of 50 gives "ALTER TABLE CLIENTMAIN ALTER COLUMN CMID nvarchar(50) NULL". A size of 0
  // leaves the parentheses out.
  const QString sql =
      size != 0 ? QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3(%4) %5")
                      .arg(table, column, typeText)
                      .arg(size)
                      .arg(nullText)
                : QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3 %4").arg(table, column, typeText, nullText);
  if (conn.translate(sql).isEmpty()) return true;  // nothing to do on this engine
  return ExecSql(conn, sql);
}

namespace {

void upgradeColumns(Database& conn) {
  // Each call checks for itself whether its column or row is already there, so running the upgrade
  // again adds nothing.
  AddColumn(conn, S("DICT"), S("SortSmOldName"), S("nvarchar(50) Null"), false, 0);
  AddColumn(conn, S("CLIENTINFO"), S("AutoID"), S("nvarchar(100) Null"), false, 0);
  AddColumn(conn, S("CLIENTINFO"), S("IsRmBday"), S("bit NULL"), true, 1);
  AddColumn(conn, S("CLIENTINFO"), S("IsRmCnBday"), S("bit NULL"), true, 1);
  AddColumn(conn, S("CLIENTINFO"), S("UserID"), S("nvarchar(50) NULL"), false, 0);
  AddColumn(conn, S("CLIENTINFO"), S("IsPublic"), S("[bit] NULL"), true, 0);
  AddColumn(conn, S("CLASS"), S("RangeRefer"), S("int NULL"), true, 0);
  AddColumn(conn, S("CLASS"), S("ImageIndex"), S("int NULL"), true, 0);
  AddColumn(conn, S("CLIENTINFO"), S("RangeEdit"), S("int NULL"), true, 0);
  AlterColumn(conn, S("CLIENTMAIN"), S("CMID"), S("nvarchar"), S("NULL"), 50);
  AlterColumn(conn, S("CLASSRECORD"), S("CID"), S("nvarchar"), S("NULL"), 50);
  AlterColumn(conn, S("CLIENTMAIN"), S("LastModifyDate"), S("smalldatetime"), S("NULL"), 0);
  AddViewCfgRow(conn, S("CLIENTINFO"), S("RangeEdit"), S("查看权限"),
                S("INSERT INTO VIEWCFG(TableName,OldFieldName,DisplayName,DefaultDisplayName,ViewSort,DisplayMinWidth,"
                  "DisplayWidth,IsFastInputView,IsModify,IsAgain,DefaultInputWidth,IsExport,IsExportView,IsDisplay,"
                  "IsSeach,IsSeachView,IsDetail) VALUES('%S','%S','%S','%s',68,20,60,1,1,1,120,0,0,0,0,0,0) "));
  AddViewCfgRow(conn, S("CLIENTINFO"), S("AutoID"), S("编号"),
                S("INSERT INTO VIEWCFG(TableName,OldFieldName,DisplayName,DefaultDisplayName,ViewSort,DisplayMinWidth,"
                  "DisplayWidth,IsFastInputView,IsModify,IsAgain,DefaultInputWidth,IsSeach,IsSeachView,IsDisplay,"
                  "IsDetail) VALUES('%S','%S','%S','%s',68,20,60,1,1,1,120,0,0,0,0) "));
  ExecSql(conn, S("UPDATE VIEWCFG SET IsModify = 0 where ((TableName = 'CLIENTINFO') and (OldFieldName = "
                  "'CnBirthday'))"));
  // Last: a start interrupted before this line repeats the upgrade.
  ExecSql(conn, QStringLiteral("Delete from %1").arg(S("DBVER")));
  ExecSql(conn, QStringLiteral("insert into %1(%2) Values('%3')").arg(S("DBVER"), S("VerNumber"), CurrentDbVersion));
}

}  // namespace

void UpgradeDatabase(Database& conn, const QString& version) {
  // Only a version below 1.6 runs the column upgrade, and that upgrade rewrites DBVER at its end.
  if (!IsCurrentDbVersion(version)) upgradeColumns(conn);
  // On every start: a database made before the view's indexes (whatever
  // its version) gets them once, after its columns are in place. An index
  // the engine refuses (a table of another role, a read-only file) costs
  // speed only, so the start goes on and the next one tries again.
  QStringList refused;
  CreateMissingIndexes(conn, &refused);
  for (const QString& r : refused) qWarning("index not created: %s", qPrintable(r));
}

}  // namespace vm

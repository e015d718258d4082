#include "initdb/InstallerSchema.h"

#include "core/ViewIndexes.h"
#include "platform/Query.h"
#include "platform/Transaction.h"

#include <QSet>

namespace vm {

namespace {

QString S(const char* t) { return QString::fromUtf8(t); }

// Columns shown in the grid by default, in order, with their widths.
struct GridColumn {
  const char* name;
  int width;
};
const GridColumn kGrid[] = {{"ClientName", 80}, {"ClientSex", 40}, {"COName", 160}, {"COHeadship", 70},
                            {"MobileTel", 100}, {"COTel", 100},    {"Email", 140},  {"COAddress", 200},
                            {"ClassView", 120}, {"InputDate", 80}};
const char* const kSearched[] = {"ClientName", "ClientSName", "COName", "MobileTel", "MobileTel2",
                                 "COTel",      "HomeTel",     "Email",  "QQ",        "COAddress"};
const char* const kFastInput[] = {"ClientName", "ClientSex", "COName",    "COHeadship", "MobileTel",
                                  "COTel",      "Email",     "COAddress", "Remark"};
const char* const kCopied[] = {"COName",    "COTel",      "COFax",  "COAddress",  "COPost", "COWeb",
                               "COCountry", "COProvince", "COCity", "COIndustry", "COKind"};
const char* const kExported[] = {"ClientName", "ClientSex", "COName", "COHeadship",
                                 "MobileTel",  "COTel",     "Email",  "COAddress"};

template <size_t N>
int positionIn(const char* const (&list)[N], const QString& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == S(list[i])) return static_cast<int>(i) + 1;
  return 0;
}

const char* const kTables[][2] = {
    {"CLIENTMAIN",
     "CREATE TABLE [CLIENTMAIN] ([CMID] [nvarchar] (50) NULL ,[LastModifyDate] [smalldatetime] NULL ,[Frequency] "
     "[int] NULL ,[IsCnday] [bit] NULL ,[FaceIndex] [int] NULL )"},
    {"CONTACT",
     "CREATE TABLE [CONTACT] ([ContactID] [nvarchar] (50) NOT NULL primary key,[ClientID] [nvarchar] (50) NULL "
     ",[InputDate] [smalldatetime] NULL ,[ContactBeginTime] [datetime] NULL ,[ContactTime] [nvarchar] (50) NULL "
     ",[ContactType] [nvarchar] (50) NULL ,[ClientType] [nvarchar] (50) NULL ,[ContactMode] [nvarchar] (50) NULL "
     ",[ContactAddress] [nvarchar] (255) NULL ,[ContactContent] [ntext] NULL ,[ContactCourse] [nvarchar] (50) NULL "
     ",[ContactName] [nvarchar] (50) NULL ,[ContactResult] [ntext] NULL ,[ProjectName] [nvarchar] (100) NULL "
     ",[SalesName] [nvarchar] (50) NULL ,[NextContactDate] [smalldatetime] NULL ,[NextTaskMatter] [nvarchar] (255) "
     "NULL ,[Remark] [ntext] NULL ,[IsRemindOver] [bit] NULL )"},
    {"CLASS",
     "CREATE TABLE [CLASS] ([ID] [int] NOT NULL primary key,[PID] [int] NULL ,[Caption] [nvarchar] (100) NULL "
     ",[ClassSort] [int] NULL ,[RangeRefer] [int] NULL ,[ImageIndex] [int] NULL ,[RCount] [int] NULL )"},
    {"CLASSRECORD",
     "CREATE TABLE [CLASSRECORD] ([AUTOID] [int] IDENTITY (1, 1) NOT NULL primary key,[CLASSID] [int] NULL ,[CID] "
     "[nvarchar] (50) NULL )"},
    {"VIEWCFG",
     "CREATE TABLE [VIEWCFG] ([FieldID] [int] IDENTITY (1, 1) NOT NULL primary key,[TableName] [nvarchar] (50) NULL "
     ",[OldFieldName] [nvarchar] (50) NULL ,[DisplayName] [nvarchar] (50) NULL ,[DefaultDisplayName] [nvarchar] (50) "
     "NULL ,[ViewSort] [int] NULL ,[DisplaySort] [int] NULL ,[DisplayWidth] [int] NULL ,[DisplayMinWidth] [int] NULL "
     ",[IsDisplay] [bit] NULL ,[IsModify] [bit] NULL ,[IsSeach] [bit] NULL ,[SeachSort] [int] NULL ,[IsSeachView] "
     "[bit] NULL ,[IsFastInput] [bit] NULL ,[InputSort] [int] NULL ,[IsFastInputView] [bit] NULL ,[InputWidth] [int] "
     "NULL ,[DefaultInputWidth] [int] NULL ,[InputHeight] [int] NULL ,[InputClass] [int] NULL ,[IsAgain] [bit] NULL "
     ",[AgainSort] [int] NULL ,[IsAgainView] [bit] NULL ,[IsExport] [bit] NULL ,[IsExportView] [bit] NULL ,[IsDetail] "
     "[bit] NULL ,[IsLoad] [bit] NULL ,[IsCard] [bit] NULL )"},
    {"XLOG",
     "CREATE TABLE [XLOG] ([WriteDate] [datetime] NULL ,[Operator] [nvarchar] (50) NULL ,[Remark] [ntext] NULL )"},
};

QString clientInfoDdl() {
  QStringList columns;
  for (const ClientFieldDef& f : ClientFields()) {
    QString column = QStringLiteral("[%1] %2").arg(S(f.name), S(f.type));
    column +=
        S(f.name) == QLatin1String("ClientID") ? QStringLiteral(" NOT NULL primary key") : QStringLiteral(" NULL");
    columns << column;
  }
  return QStringLiteral("CREATE TABLE [CLIENTINFO] (%1)").arg(columns.join(QStringLiteral(" ,")));
}

void addClientViewConfig(Database& conn) {
  int viewSort = 0;
  for (const ClientFieldDef& f : ClientFields()) {
    const QString name = S(f.name);
    ++viewSort;
    const int gridPos = [&] {
      for (size_t i = 0; i < std::size(kGrid); ++i)
        if (name == S(kGrid[i].name)) return static_cast<int>(i) + 1;
      return 0;
    }();
    const int width = gridPos ? kGrid[gridPos - 1].width : 80;
    const int searchPos = positionIn(kSearched, name);
    const int inputPos = positionIn(kFastInput, name);
    const int againPos = positionIn(kCopied, name);
    const int exportPos = positionIn(kExported, name);
    // The "…View" flags and IsModify: 0 means offered. The field lists of the
    // options, details and batch windows read IsModify = 0; the customer
    // number is given by its own command, as the schema upgrade adds it.
    const int hidden = f.internal ? 1 : 0;
    const int notModified = f.internal || name == QLatin1String("AutoID") ? 1 : 0;
    const int inputHeight = f.inputClass == 4 ? 60 : 21;
    conn.execute(
        QStringLiteral(
            "INSERT INTO VIEWCFG(TableName,OldFieldName,DisplayName,DefaultDisplayName,ViewSort,DisplaySort,"
            "DisplayWidth,DisplayMinWidth,IsDisplay,IsModify,IsSeach,SeachSort,IsSeachView,IsFastInput,InputSort,"
            "IsFastInputView,InputWidth,DefaultInputWidth,InputHeight,InputClass,IsAgain,AgainSort,IsAgainView,"
            "IsExport,IsExportView,IsDetail,IsLoad,IsCard) VALUES('CLIENTINFO',?,?,?,?,?,?,20,?,?,?,?,?,?,?,?,120,120,"
            "?,?,?,?,?,?,?,?,?,?)"),
        {name,
         S(f.caption),
         S(f.caption),
         viewSort,
         gridPos ? gridPos : 100 + viewSort,
         width,
         gridPos ? 1 : 0,
         notModified,
         searchPos ? 1 : 0,
         searchPos,
         hidden,
         inputPos ? 1 : 0,
         inputPos,
         hidden,
         inputHeight,
         f.inputClass,
         againPos ? 1 : 0,
         againPos,
         hidden,
         exportPos ? 0 : 1,  // IsExport 0: ticked in the export wizard
         hidden,
         hidden,
         hidden,
         hidden});
  }
  // The owner's name and department come from the view's joins; they follow
  // the customer columns in the grid and are never imported or edited.
  const struct {
    const char* field;
    const char* caption;
    int width;
  } joined[] = {{"Name", "所属员工", 60}, {"DeptName", "部门名称", 80}};
  int gridPos = static_cast<int>(std::size(kGrid));
  for (const auto& j : joined) {
    ++gridPos;
    conn.execute(
        QStringLiteral("INSERT INTO VIEWCFG(TableName,OldFieldName,DisplayName,DefaultDisplayName,ViewSort,"
                       "DisplaySort,DisplayWidth,DisplayMinWidth,IsDisplay,IsModify,IsSeach,SeachSort,"
                       "IsSeachView,IsFastInput,IsFastInputView,IsAgain,IsAgainView,IsExport,IsExportView,"
                       "IsDetail,IsLoad,IsCard,InputClass) VALUES('CLIENTINFO',?,?,?,?,?,?,20,1,1,0,0,0,0,1,0,1,"
                       "1,0,0,1,1,1)"),  // offered for export, not ticked
        {S(j.field), S(j.caption), S(j.caption), ++viewSort, gridPos, j.width});
  }
}

}  // namespace

const QList<ClientFieldDef>& ClientFields() {
  static const QList<ClientFieldDef> fields = {
      {"ClientID", "ID号", "[nvarchar] (50)", 1, true},
      {"AutoID", "编号", "[nvarchar] (100)", 1, false},
      {"ClientName", "姓名", "[nvarchar] (50)", 1, false},
      {"ClientSName", "姓名缩写", "[nvarchar] (50)", 1, false},
      {"ClientSex", "性别", "[nvarchar] (10)", 2, false},
      {"ClientGrade", "等级", "[nvarchar] (50)", 2, false},
      {"ClientSource", "来源", "[nvarchar] (50)", 2, false},
      {"COCallName", "称呼", "[nvarchar] (50)", 1, false},
      {"COHeadship", "职务", "[nvarchar] (50)", 2, false},
      {"CODepartment", "部门", "[nvarchar] (50)", 2, false},
      {"COName", "单位名称", "[nvarchar] (100)", 1, false},
      {"COTel", "办公电话", "[nvarchar] (50)", 1, false},
      {"COFax", "办公传真", "[nvarchar] (50)", 1, false},
      {"COAddress", "单位地址", "[nvarchar] (255)", 1, false},
      {"COCountry", "国家", "[nvarchar] (50)", 1, false},
      {"COProvince", "省份", "[nvarchar] (50)", 1, false},
      {"COCity", "城市", "[nvarchar] (50)", 1, false},
      {"COPost", "邮编", "[nvarchar] (20)", 1, false},
      {"COWeb", "网址", "[nvarchar] (100)", 1, false},
      {"COBankName", "开户行", "[nvarchar] (100)", 1, false},
      {"COBankNumber", "开户行帐号", "[nvarchar] (50)", 1, false},
      {"COTaxNumber", "税号", "[nvarchar] (50)", 1, false},
      {"CORemark", "单位备注", "[ntext]", 4, false},
      {"COKind", "单位性质", "[nvarchar] (50)", 2, false},
      {"COIndustry", "所在行业", "[nvarchar] (50)", 2, false},
      {"COOperation", "主营业务", "[nvarchar] (100)", 2, false},
      {"MobileTel", "手机", "[nvarchar] (50)", 1, false},
      {"MobileTel2", "备用手机", "[nvarchar] (50)", 1, false},
      {"Email", "电子邮件", "[nvarchar] (100)", 1, false},
      {"Email2", "备用邮件", "[nvarchar] (100)", 1, false},
      {"MSN", "MSN", "[nvarchar] (100)", 1, false},
      {"QQ", "QQ", "[nvarchar] (50)", 1, false},
      {"Skype", "Skype", "[nvarchar] (100)", 1, false},
      {"ICQ", "ICQ", "[nvarchar] (50)", 1, false},
      {"MoveTel", "小灵通", "[nvarchar] (50)", 1, false},
      {"HomeTel", "家庭电话", "[nvarchar] (50)", 1, false},
      {"HomeFax", "家庭传真", "[nvarchar] (50)", 1, false},
      {"HomeCountry", "国家(家庭)", "[nvarchar] (50)", 1, false},
      {"HomeProvince", "省份(家庭)", "[nvarchar] (50)", 1, false},
      {"HomeCity", "城市(家庭)", "[nvarchar] (50)", 1, false},
      {"HomeAddress", "家庭地址", "[nvarchar] (255)", 1, false},
      {"HomePost", "家庭邮编", "[nvarchar] (20)", 1, false},
      {"HomeWeb", "个人主页", "[nvarchar] (100)", 1, false},
      {"NetName", "网络名称", "[nvarchar] (50)", 1, false},
      {"IDClass", "证件类型", "[nvarchar] (50)", 2, false},
      {"IDNumber", "证件号码", "[nvarchar] (50)", 1, false},
      {"Gov", "政治面貌", "[nvarchar] (50)", 2, false},
      {"School", "毕业院校", "[nvarchar] (100)", 1, false},
      {"Specialty", "所学专业", "[nvarchar] (50)", 2, false},
      {"Knowledge", "学历", "[nvarchar] (50)", 2, false},
      {"Duty", "技术职称", "[nvarchar] (50)", 2, false},
      {"Love", "爱好特长", "[nvarchar] (255)", 1, false},
      {"Remark", "个人备注", "[ntext]", 4, false},
      {"Birthday", "生日", "[smalldatetime]", 3, false},
      {"ComDay", "纪念日", "[smalldatetime]", 3, false},
      {"ComEvent", "纪要", "[nvarchar] (255)", 1, false},
      {"CnBirthday", "农历生日", "[nvarchar] (50)", 1, false},
      {"Item1", "自定义1", "[nvarchar] (255)", 1, false},
      {"Item2", "自定义2", "[nvarchar] (255)", 1, false},
      {"Item3", "自定义3", "[nvarchar] (255)", 1, false},
      {"Item4", "自定义4", "[nvarchar] (255)", 1, false},
      {"Item5", "自定义5", "[nvarchar] (255)", 1, false},
      {"Item6", "自定义6", "[nvarchar] (255)", 1, false},
      {"Item7", "自定义7", "[nvarchar] (255)", 1, false},
      {"Item8", "自定义8", "[nvarchar] (255)", 1, false},
      {"Item9", "自定义9", "[nvarchar] (255)", 1, false},
      {"Item10", "自定义10", "[nvarchar] (255)", 1, false},
      {"InputDate", "登记日期", "[smalldatetime]", 3, false},
      {"ClassView", "隶属分组", "[nvarchar] (255)", 1, false},
      {"PhotoPath", "照片路径", "[nvarchar] (255)", 1, true},
      {"Photo", "照片", "[image]", 1, true},
      {"TextColor", "颜色标志", "[int]", 1, true},
      {"IsSelect", "选择标志", "[bit]", 1, true},
      {"IsRmBday", "生日提醒", "[bit]", 1, true},
      {"IsRmCnBday", "农历生日提醒", "[bit]", 1, true},
      {"UserID", "所属员工编号", "[nvarchar] (50)", 1, true},
      {"IsPublic", "是否公开", "[bit]", 1, true},
      {"RangeEdit", "查看权限", "[int]", 1, true},
  };
  return fields;
}

void InstallTables(Database& conn) {
  conn.ensureEngineObjects();  // the text columns need citext
  Transaction tx(conn);
  const QStringList present = conn.tableNames();
  const auto has = [&](const QString& t) { return present.contains(t, Qt::CaseInsensitive); };
  if (!has(QStringLiteral("CLIENTINFO"))) conn.execute(clientInfoDdl());
  for (const auto& t : kTables) {
    if (has(S(t[0]))) continue;
    conn.execute(S(t[1]));
  }
  CreateMissingIndexes(conn);
  if (QueryScalar(conn, QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO'")).toInt() == 0)
    addClientViewConfig(conn);
  tx.commit();
}

}  // namespace vm

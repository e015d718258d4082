/*
 * Holds the SQL Server definitions of the installed tables as static data, together with the
 * ordered column list of CLIENTINFO. ClientFields builds its list once, on the first call, and
 * hands out a reference to it. InstalledTableDdl exposes kTables as a span without copying. Each
 * entry pairs a name with text, so the list can be looked up by table name or walked in order.
 */
#include "core/database/InstalledTables.h"

namespace vm {

namespace {

// Holds six entries in creation order: CLIENTMAIN, CONTACT, CLASS, CLASSRECORD, VIEWCFG, XLOG.
// CLIENTINFO is absent because its columns come from ClientFields. Only CONTACT, CLASS,
// CLASSRECORD and VIEWCFG declare a primary key. CLASSRECORD and VIEWCFG number their keys with
// IDENTITY.
const InstalledTable kTables[] = {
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

}  // namespace

// Each entry gives the column name, the caption text, the SQL Server type with its declared
// length, the input class and the internal flag. The nvarchar lengths are the ones the editors
// read.
const QList<ClientFieldDef>& ClientFields() {
  // The function-local static is built on the first call only, and the language makes that
  // initialisation thread-safe. The order of entries is the column order of CLIENTINFO, so
  // inserting or moving an entry changes that order. The internal entries are ClientID, PhotoPath,
  // Photo, TextColor, IsSelect, the two reminder flags, UserID, IsPublic and RangeEdit; every
  // other column is offered to the user. The ntext columns use input class 4 and the smalldatetime
  // columns use class 3.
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
  // Callers get a reference to the one static list, which lives until the program exits.
  return fields;
}

// The span views the static array kTables, so it stays valid for the whole run and costs no copy.
const std::span<const InstalledTable> InstalledTableDdl() { return kTables; }

}  // namespace vm

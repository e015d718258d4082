/*
 * Lays out the customer database. It creates CLIENTINFO from ClientFields, creates the other
 * tables from InstalledTableDdl, adds missing indexes and writes the default VIEWCFG rows for the
 * customer fields. All of this happens in one transaction and touches only tables that are absent,
 * so a run on a partial database completes it. The constant lists decide the default grid, search,
 * quick-input, copy and export settings of each field by the field's position in that list.
 */
#include "initdb/InstallerSchema.h"

#include "core/view/ViewIndexes.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

#include <QSet>

namespace vm {

namespace {

// The field names, types and captions are UTF-8 literals, and S turns them into QStrings.
QString S(const char* t) { return QString::fromUtf8(t); }

// Columns shown in the grid by default, in order, with their widths.
struct GridColumn {
  const char* name;
  int width;
};
// The order here becomes DisplaySort, and the width becomes DisplayWidth.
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

// Returns a 1-based position, or 0 when the name is not listed, so 0 also means "not in the list".
template <size_t N>
int positionIn(const char* const (&list)[N], const QString& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == S(list[i])) return static_cast<int>(i) + 1;
  return 0;
}


QString clientInfoDdl() {
  QStringList columns;
  for (const ClientFieldDef& f : ClientFields()) {
    QString column = QStringLiteral("[%1] %2").arg(S(f.name), S(f.type));
    // Only ClientID is NOT NULL and the primary key; every other column allows NULL.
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
    // Gives the 1-based grid position: COName gives 3 and width 160. A field outside kGrid gets
    // width 80 and DisplaySort 100 + viewSort, so it sorts after every grid column.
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
    // AutoID is locked like the internal fields, even when it is not internal.
    const int notModified = f.internal || name == QLatin1String("AutoID") ? 1 : 0;
    // Fields with input class 4 get a 60-pixel input box instead of a single line.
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
  // The joined columns continue the grid after kGrid: Name gets 11 and DeptName 12; viewSort
  // continues after the last customer field.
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


void InstallTables(Database& conn) {
  conn.ensureEngineObjects();  // the text columns need citext
  // A DbError thrown by any step leaves this function before the commit.
  Transaction tx(conn);
  // The table names are read once, before anything is created, and compared without case because
  // engines report names in different cases.
  const QStringList present = conn.tableNames();
  const auto has = [&](const QString& t) { return present.contains(t, Qt::CaseInsensitive); };
  if (!has(QStringLiteral("CLIENTINFO"))) conn.execute(clientInfoDdl());
  for (const InstalledTable& t : InstalledTableDdl()) {
    if (has(S(t.name))) continue;
    conn.execute(S(t.ddl));
  }
  CreateMissingIndexes(conn);
  // Default view settings are written only when CLIENTINFO has no VIEWCFG rows, so a second run
  // keeps rows that were already there.
  if (QueryScalar(conn, QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO'")).toInt() == 0)
    addClientViewConfig(conn);
  tx.commit();
}

}  // namespace vm

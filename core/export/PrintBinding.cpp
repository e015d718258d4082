/*
 * Maps customer columns to the names report templates use, and reads query rows into text tables
 * for reports. PrintAliases parses its fixed field=alias list once, on the first call.
 * PrintCatalog offers the visible aliases plus Name and DeptName. PrintColumns matches a result's
 * column names against both and yields the template names with their column indexes. ReadPrintData
 * and ReadPrintRows then use those indexes to turn each row into PrintText cells in that order.
 */
#include "core/export/PrintBinding.h"

#include "platform/database/Dataset.h"
#include "platform/database/Query.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

namespace vm {

const QString PrintDatasetName = QStringLiteral("frxDSPrint");
const QString PrintDesignSql = QStringLiteral("SELECT * FROM CLIENTINFO");

const QList<PrintAlias>& PrintAliases() {
  // The lambda runs once, on the first call; later calls return the same list.
  static const QList<PrintAlias> aliases = [] {
    // field=alias; a leading "-" hides the field from templates.
    const char* const list[] = {
        "ClientID=ID号",
        "AutoID=自动编号",
        "ClientName=姓名",
        "ClientSName=姓名缩写",
        "ClientSex=性别",
        "ClientGrade=等级",
        "ClientSource=来源",
        "-COCallName=COCallName",
        "COHeadship=职务",
        "CODepartment=部门",
        "COName=单位名称",
        "COTel=办公电话",
        "COFax=办公传真",
        "COAddress=单位地址",
        "COCountry=国家",
        "COProvince=省份",
        "COCity=城市",
        "COPost=邮编",
        "COWeb=网址",
        "MobileTel=手机",
        "MobileTel2=备用手机",
        "COBankName=开户行",
        "COBankNumber=开户行帐号",
        "COTaxNumber=税号",
        "CORemark=单位备注",
        "COKind=单位性质",
        "COIndustry=所在行业",
        "COOperation=主营业务",
        "Email=电子邮件",
        "Email2=备用邮件",
        "MSN=MSN",
        "QQ=QQ",
        "Skype=Skype",
        "ICQ=ICQ",
        "MoveTel=小灵通",
        "IDClass=证件类型",
        "IDNumber=证件号码",
        "Gov=政治面貌",
        "School=毕业院校",
        "Specialty=所学专业",
        "Knowledge=学历",
        "HomeTel=家庭电话",
        "HomeFax=家庭传真",
        "HomeCountry=国家(家庭)",
        "HomeProvince=省份(家庭)",
        "HomeCity=城市(家庭)",
        "HomeAddress=家庭地址",
        "HomePost=家庭邮编",
        "Birthday=生日",
        "ComDay=纪念日",
        "ComEvent=纪要",
        "Love=爱好特长",
        "NetName=网络名称",
        "Duty=技术职称",
        "Remark=个人备注",
        "HomeWeb=个人主页",
        "Item1=自定义1",
        "Item2=自定义2",
        "Item3=自定义3",
        "Item4=自定义4",
        "Item5=自定义5",
        "Item6=自定义6",
        "Item7=自定义7",
        "Item8=自定义8",
        "Item9=自定义9",
        "Item10=自定义10",
        "InputDate=登记日期",
        "ClassView=隶属分组",
        "PhotoPath=照片路径",
        "-IsSelect=IsSelect",
    };
    QList<PrintAlias> out;
    for (const char* entry : list) {
      QString text = QString::fromUtf8(entry);
      // A leading '-' only sets hidden and is then stripped, so "-IsSelect=IsSelect" yields field
      // IsSelect, alias IsSelect, hidden true.
      const bool hidden = text.startsWith(QLatin1Char('-'));
      if (hidden) text.remove(0, 1);
      const int eq = text.indexOf(QLatin1Char('='));
      // Splits at the first '=': the field is the text before it, the alias the text after it.
      out.append({text.left(eq), text.mid(eq + 1), hidden});
    }
    return out;
  }();
  return aliases;
}

report::FieldCatalog PrintCatalog() {
  report::FieldCatalog catalog{PrintDatasetName, {}};
  for (const PrintAlias& a : PrintAliases())
    if (!a.hidden) catalog.fields << a.alias;
  // Name and DeptName come after the aliases; they are the owner columns of the print statements
  // and have no alias.
  catalog.fields << QStringLiteral("Name") << QStringLiteral("DeptName");
  return catalog;
}

QString PrintText(const QVariant& value) {
  if (value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::QDateTime:
      // Date-times print as the date alone.
      return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDate:
      return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QByteArray:
      // Byte arrays, such as pictures, print as empty cells.
      return {};
    default: {
      // SQLite hands date/time columns back as ISO text.
      static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}"));
      QString text = value.toString();
      // Text of at least 16 characters that starts like yyyy-MM-dd hh:mm or yyyy-MM-ddThh:mm keeps
      // only its first 10 characters, the date; shorter or other text stays whole.
      if (text.size() >= 16 && iso.match(text).hasMatch()) text.truncate(10);
      return text;
    }
  }
}

namespace {

// The catalog's names of a result's fields and their columns.
void PrintColumns(const QStringList& fields, QStringList* names, QList<int>* columns) {
  // Gives the index of the first column whose name matches case-insensitively, or -1 when none
  // does.
  const auto fieldIndex = [&fields](const QString& name) {
    for (int i = 0; i < fields.size(); ++i)
      if (fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  };
  QSet<QString> named;
  for (const PrintAlias& a : PrintAliases()) {
    // Every listed field goes in, hidden ones too, so the second pass cannot bring a hidden field
    // back under its own name.
    named.insert(a.field.toLower());
    if (a.hidden) continue;
    const int column = fieldIndex(a.field);
    // A listed field missing from the result gets no name, so the aliased names follow the list's
    // order, not the result's.
    if (column < 0) continue;
    *names << a.alias;
    *columns << column;
  }
  const report::FieldCatalog catalog = PrintCatalog();
  // Columns the list does not name follow in result order, e.g. Name and DeptName; a column whose
  // name equals an alias already taken is skipped, so no name is given twice.
  for (int i = 0; i < fields.size(); ++i)
    if (!named.contains(fields[i].toLower()) && !names->contains(fields[i], Qt::CaseInsensitive)) {
      // PostgreSQL folds names; the catalog's spelling is the one templates use.
      const int known = catalog.fieldIndex(fields[i]);
      *names << (known >= 0 ? catalog.fields[known] : fields[i]);
      *columns << i;
    }
}

}  // namespace

QStringList PrintFieldNames(const Dataset& query) {
  QStringList names;
  QList<int> columns;
  // Runs the same matching as ReadPrintData, so these names line up with its rows; the column
  // indexes are not needed here.
  PrintColumns(query.fieldNames(), &names, &columns);
  return names;
}

report::ReportData ReadPrintData(Dataset& query) {
  report::ReportData data;
  data.dataset = PrintDatasetName;
  QList<int> columns;
  PrintColumns(query.fieldNames(), &data.fields, &columns);
  // A closed query gives the field names and no rows.
  if (!query.isOpen()) return data;
  for (query.first(); !query.eof(); query.next()) {
    QStringList row;
    row.reserve(columns.size());
    for (int column : columns) row << PrintText(query.value(column));
    data.rows << row;
    if (query.currentRow() < 0) break;
  }
  // A report of part of the records is no report of them.
  if (!query.readError().isEmpty()) throw DbError(query.readError(), query.sql());
  return data;
}

report::ReportData ReadPrintRows(Database& conn, const QString& sql, const std::function<bool(int rows)>& progress,
                                 bool* stopped) {
  report::ReportData data;
  data.dataset = PrintDatasetName;
  // Cleared first, so the caller's flag never keeps a stale true.
  if (stopped) *stopped = false;
  Query q(conn);
  q.open(sql);
  QList<int> columns;
  // The names come from the opened statement's own columns, so they match what it returns.
  PrintColumns(q.columnNames(), &data.fields, &columns);
  while (q.next()) {
    QStringList row;
    row.reserve(columns.size());
    for (int column : columns) row << PrintText(q.value(column));
    data.rows << row;
    // progress gets the row count after the row is stored, so on a stop the row just read is kept.
    if (progress && !progress(int(data.rows.size()))) {
      if (stopped) *stopped = true;
      break;
    }
  }
  return data;
}

}  // namespace vm

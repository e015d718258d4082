/*
 * Seeds and reads the DICT drop-down lists. ImportDictionary walks the fixed table of
 * DictSections, reads each section of boxcfg.ini and hands its entries to ImportDictSection, which
 * inserts one row per entry with Taxis set to its position. DictEntries later reads a list back in
 * that order. The file path comes from BoxCfgPath, and both readers of the file return false
 * without opening it when the path is not a regular file.
 */
#include "core/fields/Dictionary.h"

#include "core/app/AppState.h"
#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"

#include <QFileInfo>

namespace vm {

const QList<DictSectionDef>& DictSections() {
  // Each entry is {section, SortName, SortSmOldName}; the section text is also written as
  // SortSmName, and it must match the section heading in boxcfg.ini exactly, since readSection
  // looks it up by that text.
  static const QList<DictSectionDef> sections = {
      {"性别", "联系人信息", "ClientSex"},        {"等级", "联系人信息", "ClientGrade"},
      {"部门", "联系人信息", "CODepartment"},     {"职务", "联系人信息", "COHeadship"},
      {"信息来源", "联系人信息", "ClientSource"}, {"政治面貌", "联系人信息", "Gov"},
      {"技术职称", "联系人信息", "Duty"},         {"所学专业", "联系人信息", "Specialty"},
      {"单位行业", "联系人信息", "COIndustry"},   {"单位性质", "联系人信息", "COKind"},
      {"证件类型", "联系人信息", "IDClass"},      {"学历", "联系人信息", "Knowledge"},
      {"主营业务", "联系人信息", "COOPeration"},  {"联系方式", "联系记录", "ContactMode"},
      {"客户性质", "联系记录", "ClientType"},     {"联系性质", "联系记录", "ContactType"},
      {"联系进程", "联系记录", "ContactCourse"},  {"日记类型", "其它", "DiaryType"},
      {"收支账户", "其它", "TradeAccount"},       {"收支种类", "其它", "TradeMark"},
  };
  return sections;
}

QString BoxCfgPath() { return JoinPath(AppFolder, QStringLiteral("dat\\boxcfg.ini")); }

bool ImportDictionary(Database& conn) {
  const QString path = BoxCfgPath();
  if (!QFileInfo(path).isFile()) return false;
  const IniFile ini(path);
  for (const DictSectionDef& d : DictSections()) {
    const QString section = QString::fromUtf8(d.section);
    ImportDictSection(conn, ini.readSection(section), QString::fromUtf8(d.sortName), QString::fromUtf8(d.sortSmOldName),
                      section);
  }
  return true;
}

void ImportDictSection(Database& conn, const QStringList& keys, const QString& sortName, const QString& sortSmOldName,
                       const QString& sortSmName) {
  // One pass of arg(), so a '%' inside a value is never taken for a marker.
  const QString pattern = QStringLiteral(
      "Insert into DICT(SortName,SortSmOldName,SortSmName,Content,Taxis) Values('%1','%2','%3','%4',%5)");
  for (int i = 0; i < keys.size(); ++i) {
    // Taxis is the 0-based index, so the entries keep file order: keys A, B, C give Taxis 0, 1, 2.
    const QString sql = pattern.arg(SqlQuote(sortName), SqlQuote(sortSmOldName), SqlQuote(sortSmName),
                                    SqlQuote(keys[i]), QString::number(i));
    ExecSql(conn, sql);
  }
}

QStringList DictEntries(Database& conn, const QString& sortName, const QString& sortSmOldName) {
  QStringList entries;
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM DICT WHERE ((SortName = '%1') AND (SortSmOldName = '%2')) ORDER BY Taxis")
             .arg(SqlQuote(sortName), SqlQuote(sortSmOldName)));
  while (q.next()) entries << q.text(QStringLiteral("Content"));
  return entries;
}

bool ReadBoxCfgSection(const QString& section, QStringList* entries) {
  const QString path = BoxCfgPath();
  if (!QFileInfo(path).isFile()) return false;
  *entries = IniFile(path).readSection(section);
  return true;
}

}  // namespace vm

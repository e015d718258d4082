/*
 * Gives fixed name lists, each built once from UTF-8 literals on first call and then returned by
 * reference to the same static list.
 */
#include "core/records/CustomerFieldLists.h"

namespace vm {

namespace {

// Converts each literal as UTF-8 and keeps the given order.
QStringList fromUtf8(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* item : items) list.append(QString::fromUtf8(item));
  return list;
}

}  // namespace

// The empty strings are real list entries, so each name after them keeps its position.
const QStringList& SortableFieldNames() {
  static const QStringList names = fromUtf8({
      "ClientName",  "ClientSName", "ClassView",   "ClientGrade", "ClientSex",    "MobileTel",  "MobileTel2",
      "MoveTel",     "Email",       "Email2",      "MSN",         "QQ",           "ICQ",        "COName",
      "CODepartment", "COHeadship", "COTel",       "COFax",       "COProvince",   "COCity",     "COAddress",
      "COPost",      "Item1",       "Item2",       "COWeb",       "COKind",       "COIndustry", "COOperation",
      "COBankNumber", "COBankName", "COTaxNumber", "Item3",       "Item9",        "NetName",    "Love",
      "",            "Item10",      "Item8",       "Birthday",    "ComDay",       "ComEvent",   "HomeTel",
      "HomeFax",     "HomeAddress", "HomePost",    "Item4",       "Item5",        "HomeWeb",    "",
      "",            "",            "Item6",       "",            "Gov",          "School",     "Specialty",
      "Knowledge",   "Duty",        "ClientSource", "IDClass",    "IDNumber",     "CORemark",   "Remark",
      "PhotoPath",   "InputDate",   "Item7",
  });
  return names;
}

const QStringList& ContactSearchFields() {
  static const QStringList names = fromUtf8({
      "XClientName", "ClientType", "ProjectName", "ContactContent", "ContactTime", "ContactAddress", "ContactMode",
      "ContactType", "ContactName", "ContactResult", "ContactCourse", "NextTaskMatter", "SalesName", "Remark",
  });
  return names;
}

const QStringList& PhoneFieldNames() {
  static const QStringList names =
      fromUtf8({"MobileTel", "MobileTel2", "COTel", "COFax", "HomeTel", "HomeFax", "MoveTel", "QQ"});
  return names;
}

// Twelve month names; index 0 is the first month.
const QStringList& LunarMonthNames() {
  static const QStringList names = fromUtf8({"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"});
  return names;
}

// Thirty day names in order; index 0 is the first day.
const QStringList& LunarDayNames() {
  static const QStringList names = fromUtf8({
      "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
      "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
      "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十",
  });
  return names;
}

}  // namespace vm

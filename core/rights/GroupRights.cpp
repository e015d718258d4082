/*
 * Holds the fixed table of operation rights and reads a group's rights from RightGroup and its
 * administrator flag from RightModule. The rights guard and the group store build on these reads.
 */
#include "core/rights/GroupRights.h"

#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

namespace vm {

const RightBox kRightBoxes[18] = {
    {"chkcnew", "新增联系人", 102},   {"chkcedt", "编辑联系人", 103},   {"chkcdel", "删除联系人", 104},
    {"chktnew", "新增联系记录", 112}, {"chktedt", "编辑联系记录", 113}, {"chktdel", "删除联系记录", 114},
    {"chksnew", "新增分组", 132},     {"chksedt", "编辑分组", 133},     {"chksdel", "删除分组", 134},
    {"chkanew", "新增附件", 122},     {"chkaread", "读取附件", 121},    {"chkadel", "删除附件", 124},
    {"chkload", "导入资料", 10},      {"chkOutput", "导出资料", 11},    {"chkPrint", "打印资料", 12},
    {"chkEmployee", "用户设置", 13},  {"chkRight", "权限设置", 14},     {"chkSet", "选项设置", 15},
};

// Only numbers found in kRightBoxes are kept. A CategoryID that is blank, not a number or not
// listed is dropped, and duplicate rows collapse in the set.
QSet<int> LoadGroupRights(Database& conn, const QString& moduleId) {
  QSet<int> out;
  Query q(conn);
  q.open(QStringLiteral("SELECT CategoryID FROM RightGroup WHERE (ModuleID = ?)"), {moduleId});
  while (q.next()) {
    bool ok = false;
    const int category = q.text(QStringLiteral("CategoryID")).trimmed().toInt(&ok);
    if (!ok) continue;
    for (const RightBox& box : kRightBoxes)
      if (box.category == category) out.insert(category);
  }
  return out;
}

bool IsAdministratorGroup(Database& conn, const QString& moduleId) {
  const QVariant v =
      QueryScalar(conn, QStringLiteral("SELECT IsSystem FROM RightModule WHERE (ModuleID = ?)"), {moduleId});
  // A group that is missing or has a null IsSystem counts as no administrators' group.
  return v.isValid() && !v.isNull() && v.toInt() != 0;
}

}  // namespace vm

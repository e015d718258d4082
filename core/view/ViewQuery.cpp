/*
 * Small reads, writes and texts for the customer view: it stores a group's record count, loads the
 * field captions from VIEWCFG keyed by lower-case name, sizes the row-number column, lists the
 * sort commands with their columns, and formats the status texts.
 */
#include "core/view/ViewQuery.h"

#include "core/app/PersonName.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

namespace vm {

bool StoreGroupRecordCount(Database& conn, int classId, int count, QString* error) {
  try {
    // The values bind in order: count fills RCount and classId fills the ID condition.
    conn.execute(QStringLiteral("UPDATE CLASS SET RCount = ? WHERE (ID = ?)"), {count, classId});
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return false;
  }
}

QHash<QString, QString> LoadFieldCaptions(Database& conn) {
  QHash<QString, QString> captions;
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM VIEWCFG ORDER BY FieldID"));
  while (q.next()) {
    const QString field = q.text(QStringLiteral("OldFieldName")).trimmed().toLower();
    // Rows arrive in FieldID order, so the first row for a name wins across all tables. Trimming
    // and lower-casing make " ClientName" and "clientname" one key, matching the lower-casing in
    // FieldCaption.
    if (!captions.contains(field)) captions.insert(field, PadPersonName(q.text(QStringLiteral("DisplayName"))));
  }
  return captions;
}

QString FieldCaption(const QHash<QString, QString>& captions, const QString& field) {
  return captions.value(field.toLower());
}

int IndicatorWidth(int rowCount) {
  // The width grows with the number of digits: 500 rows give 35 and 20000 give 55, while zero or a
  // negative count gives 12.
  if (rowCount <= 10) return 12;
  if (rowCount <= 100) return 25;
  if (rowCount <= 1000) return 35;
  if (rowCount <= 10000) return 45;
  return 55;
}

const QList<SortCommand>& SortCommands() {
  static const QList<SortCommand> commands = {
      {"actSortbySName", "按姓氏拼音", "ClientSName"}, {"actSortbyName", "姓名", "ClientName"},
      {"actSortbySex", "性别", "ClientSex"},           {"actSortbyImportant", "等级", "ClientGrade"},
      {"actSortbyRegdate", "登记日期", "InputDate"},
  };
  return commands;
}

QString RecordCountText(int count) { return QStringLiteral("记录数为: %1").arg(count); }
QString SearchCountText(int count) { return QStringLiteral(" 记录数为: %1").arg(count); }
QString SearchFoundText(int count) { return QStringLiteral(" 共找到 %1 条记录").arg(count); }
QString InitialFilterText(const QString& letter) { return QStringLiteral(" 当前显示首字为 %1 的记录!").arg(letter); }

QString SelectionText(int selectedCount, const QString& focusedName) {
  if (selectedCount >= 2)
    return QStringLiteral("当前操作已选择了 ") + QString::number(selectedCount) + QStringLiteral(" 条记录");
  return focusedName + QStringLiteral(" 被选中!");
}

QString QueryFailedText(const QString& message) {
  // A message without a newline passes whole; otherwise only the text before the first newline,
  // trimmed, is shown.
  return QStringLiteral("查询失败: ") + message.section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace vm

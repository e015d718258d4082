#pragma once
// The customer view's own reads and writes and the texts it shows, beside
// the statements it opens (CustomerQuery.h): the field captions from VIEWCFG,
// a group's record count, the row-number width, the sort commands and the
// status texts. The view widget (CustomerView.h) shows what these give.

#include <QHash>
#include <QList>
#include <QString>

namespace vm {

class Database;

// Stores the count of records a group showed as CLASS.RCount, for the next
// fill of the tree. False with the engine's message on failure.
bool StoreGroupRecordCount(Database& conn, int classId, int count, QString* error = nullptr);

// The captions of the customer fields from VIEWCFG (every table's rows, the
// first row of a field name wins), passed through PadPersonName; keyed by
// lower-case field name. Throws DbError.
QHash<QString, QString> LoadFieldCaptions(Database& conn);
// A field's caption from that map; empty for a field without a row.
QString FieldCaption(const QHash<QString, QString>& captions, const QString& field);

// Width of the row-number column for a number of rows.
int IndicatorWidth(int rowCount);

// The sort commands and the column each sorts by.
struct SortCommand {
  const char* action;
  const char* caption;
  const char* column;
};
const QList<SortCommand>& SortCommands();

// Status texts.
QString RecordCountText(int count);                // "记录数为: n" after a node opens
QString SearchCountText(int count);                // " 记录数为: n" after a search
QString SearchFoundText(int count);                // " 共找到 n 条记录"
QString InitialFilterText(const QString& letter);  // " 当前显示首字为 X 的记录!"
QString SelectionText(int selectedCount, const QString& focusedName);
// "查询失败: " and the first line of the engine's message, in place of a
// record count when the customer statement failed.
QString QueryFailedText(const QString& message);

inline const char* const kAllRecordsOnlyForAdmins = "非管理员不能查看全部记录";

}  // namespace vm

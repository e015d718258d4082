#pragma once
// The declared length of each text column, read from the statements that
// create the tables. The engines the program runs on store texts without a
// bound, a server database refuses what does not fit: editors hold typing to
// the length and a save checks what reached the record by other ways.

#include <QString>
#include <QStringList>

#include <optional>

namespace vm {

class Dataset;

// The characters a column takes (UTF-16 units, as nvarchar counts them);
// 0 for a text of unlimited length, a column of another type or an unknown
// one. Table and column compare without regard to case.
int DeclaredTextLength(const QString& table, const QString& column);

struct OverlongText {
  QString field;  // as the dataset names it
  int limit = 0;
  int length = 0;
};
// The first text field of the current record of `record` that is a column
// of `table` and holds more characters than the column takes; the fields
// named in `skip` are left out.
std::optional<OverlongText> FindOverlongText(const Dataset& record, const QString& table,
                                             const QStringList& skip = {});

// "「姓名」最多 50 个字符，现在有 51 个字符。请缩短后再保存。"
QString OverlongTextMessage(const QString& caption, const OverlongText& overlong);

}  // namespace vm

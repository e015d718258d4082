#pragma once
// The duplicate check of the import: which rows of the file stand for
// customers already stored, by six rules a user ticks.
//
// Only records the user may see take part (the condition of the customer
// view's "all records": below the user's view level and owned by a user
// whose records the user may see); a user cannot update, or learn of,
// records hidden from them.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class Database;
class StatementStop;
class ImportMapping;
struct ImportTable;
struct Session;

// The rule fields, in the order of the rule boxes.
enum DuplicateRule { RuleName, RuleTel, RuleMobile, RuleEmail, RuleCoName, RuleCoAddress, RuleCount };
// "ClientName", "COTel", "MobileTel", "Email", "COName", "COAddress".
QString RuleField(DuplicateRule rule);

struct DuplicateRules {
  bool checkNone = false;  // "不检测并导入全部记录": every row is new
  bool on[RuleCount] = {true, false, false, false, false, false};
};

// A row of the file offered on the record page.
struct ImportRecord {
  int row = 0;   // row of the ImportTable
  QString name;  // its name cell as read
  bool operator==(const ImportRecord&) const = default;
};

struct DuplicateResult {
  QList<ImportRecord> newRecords;
  QList<ImportRecord> duplicates;
  QList<int> unnamed;  // rows with content but no name: they cannot be imported
};

// The captions of the six rule boxes: each rule field's DisplayName (the
// first VIEWCFG row of that field) through PadPersonName, or empty. Throws
// DbError.
QStringList RuleCaptions(Database& conn);

// The condition on CLIENTINFO's columns under which `session` sees a record
// (the lists' rule, Visibility.h).
QString VisibleRecordsCondition(const Session& session);

extern const QString kNameNotMappedMessage;  // "姓名必须为相应的映射字段名，请按上一步进行映射。"

// Sorts the rows with a name into new records and duplicates: a row is a
// duplicate when a ticked rule finds it among the stored records, or among
// the rows before it in the file (a row repeated in the file is a
// duplicate of its first showing, which the run adds). Returns false
// when the name is not mapped (the lists stay empty). Throws DbError.
// `progress` hears (stored rows read, 0) while the stored values are read,
// then (rules compared, rules to compare). A stop requested through `stop`
// ends it with DbError as well (the statement running is interrupted);
// stop->requested() tells a stop from a failure.
bool CheckDuplicates(Database& conn, const Session& session, const ImportTable& table, const ImportMapping& mapping,
                     const DuplicateRules& rules, DuplicateResult* result,
                     const std::function<void(int done, int total)>& progress = {},
                     const StatementStop* stop = nullptr);

// MergeValue: the pieces of `incoming` (split at commas) not found inside
// `stored`, appended to it with commas; "A,B" and "A,C" give "A,B,C".
QString MergeValue(const QString& stored, const QString& incoming);

}  // namespace vm

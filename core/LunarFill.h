#pragma once
// "检查农历生日": gives every record with a birthday and no lunar birthday
// its lunar birthday text, for example 庚申(1980)五月初三.

#include <QDate>
#include <QString>

#include <functional>

namespace vm {

class Database;

// The lunar text of a birthday; empty when there is none (the lunar table
// covers 1900-2100 only), and the record is then left as it is.
using LunarTextFn = std::function<QString(const QDate& birthday)>;

struct FillOutcome {
  int count = 0;  // records written (all of them, or those before the failure)
  QString error;  // the engine's message; empty when all went well
  bool ok() const { return error.isEmpty(); }
};

// Records written per transaction: a failure keeps the transactions before.
inline constexpr int kFillRowsPerTransaction = 2000;

// Fills CnBirthday where Birthday is set and CnBirthday is NULL;
// progress(done, total) over the records read. Never throws: a failure
// comes back in the outcome with the number written before it.
FillOutcome FillLunarBirthdays(Database& conn, const LunarTextFn& lunarText,
                               const std::function<void(int done, int total)>& progress = {});

}  // namespace vm

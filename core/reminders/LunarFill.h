#pragma once
// "检查农历生日": gives every record with a birthday and no lunar birthday
// its lunar birthday text, for example 庚申(1980)五月初三.

#include "core/records/RecordSteps.h"

#include <QDate>
#include <QString>

#include <functional>

namespace vm {

class Database;
class StatementStop;

// The lunar text of a birthday; empty when there is none (the lunar table
// covers 1900-2100 only), and the record is then left as it is.
using LunarTextFn = std::function<QString(const QDate& birthday)>;

// The outcome of the region conversion (AreaConversion.h), which writes
// kFillRowsPerTransaction records a transaction.
struct FillOutcome {
  int count = 0;  // records written (all of them, or those before the failure)
  QString error;  // the engine's message; empty when all went well
  bool ok() const { return error.isEmpty(); }
};
inline constexpr int kFillRowsPerTransaction = 2000;

// Records written per step (RecordSteps.h).
inline constexpr int kLunarRowsPerStep = 50000;

// Fills CnBirthday where Birthday is set and CnBirthday is NULL. The text
// of each birthday that occurs is made once (lunarText is called on this
// thread, once per distinct birthday), and the records are written from
// them by set statements, one step at a time; progress(records done,
// records in all) after each step, `stop` as RunSteps says. The outcome's
// `written` counts the records written by the steps committed. Never
// throws.
StepsOutcome FillLunarBirthdays(Database& conn, const LunarTextFn& lunarText, const StepProgress& progress = {},
                                const StatementStop* stop = nullptr, int rowsPerStep = kLunarRowsPerStep);

}  // namespace vm

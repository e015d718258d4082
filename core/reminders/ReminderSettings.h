#pragma once
// The reminder window's keys of Config.ini: the lead time in days, the page
// shown first, whether the lunar calendar is shown and the contact lead
// time in minutes. Every other key of the file keeps what it had.

#include "core/app/ProgramOptions.h"

#include <QString>

namespace vm {

// Writes [Remind] Birthday and [Others] RemindPageIndex, RemindViewCnday
// ("1"/"0") and PMinute from `options`. False with *error when the file
// cannot be written.
bool SaveReminderSettings(const QString& fileName, const ProgramOptionsRecord& options, QString* error = nullptr);

}  // namespace vm

#pragma once
// "生日提醒操作": the birthday reminders of every record switched on or
// off at once, for users with the right to manage users (13).

#include "core/reminders/ReminderQueries.h"

class QWidget;

namespace vm {

// Checks the right (saying so on refusal), sets the switch of every record
// and says "操作完成", or the engine's message when the update failed.
// True when the records were changed.
bool SwitchAllBirthdayReminders(ReminderSwitch which, bool on, QWidget* parent = nullptr);

}  // namespace vm

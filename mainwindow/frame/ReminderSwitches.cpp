/*
 * Switches the birthday reminders of every record on or off in one update and reports the result
 * in a message box; the right check and a missing connection both return false before anything
 * changes.
 */
#include "mainwindow/frame/ReminderSwitches.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "dialogs/common/PromptTimeout.h"
#include "platform/ui/MessageBox.h"

namespace vm {

bool SwitchAllBirthdayReminders(ReminderSwitch which, bool on, QWidget* parent) {
  if (!CheckRight(CurrentRightModule, 13, true)) return false;
  if (!DM || !DM->ADOCM) return false;
  QString error;
  const bool ok = SetAllBirthdayReminders(*DM->ADOCM, which, on, &error);
  // Set before either box opens, so the success and the failure message get the same timeout.
  SetPromptTimeout(ProgramOptions.PromptSeconds, false);
  // Success is said only after the update went through.
  if (ok)
    ShowMessageBox(QStringLiteral("操作完成"), QString(), QMessageBox::Information, QMessageBox::Ok, parent);
  else
    ShowMessageBox(error, QString(), QMessageBox::Warning, QMessageBox::Ok, parent);
  return ok;
}

}  // namespace vm

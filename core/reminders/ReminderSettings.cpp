/*
 * Writes the reminder options into the INI file and flushes it to disk, giving the file's error
 * text on failure.
 */
#include "core/reminders/ReminderSettings.h"

#include "platform/files/IniFile.h"

namespace vm {

bool SaveReminderSettings(const QString& fileName, const ProgramOptionsRecord& o, QString* error) {
  IniFile ini(fileName);
  const QString others = QStringLiteral("Others");
  bool ok = ini.writeInteger(QStringLiteral("Remind"), QStringLiteral("Birthday"), o.BirthdayRemindDays);
  // Each write sits before `&& ok`, so every key is still tried after an earlier one fails.
  ok = ini.writeInteger(others, QStringLiteral("RemindPageIndex"), o.RemindPageIndex) && ok;
  ok = ini.writeBool(others, QStringLiteral("RemindViewCnday"), o.RemindViewCnday) && ok;
  ok = ini.writeInteger(others, QStringLiteral("PMinute"), o.PMinute) && ok;
  ok = ini.updateFile() && ok;
  if (!ok && error) *error = ini.errorString();
  return ok;
}

}  // namespace vm

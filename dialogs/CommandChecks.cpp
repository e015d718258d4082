/*
 * Permission checks for commands. RequireAdministrator passes the system user and shows a message
 * to anyone else, optionally closing it by itself after a timeout. PassesGate maps a command's
 * gate kind to no check, a right check on the current session's module, or the administrator
 * check.
 */
#include "dialogs/CommandChecks.h"

#include "core/AppState.h"
#include "core/DbHelpers.h"
#include "core/ProgramOptions.h"
#include "dialogs/PromptTimeout.h"
#include "platform/ui/MessageBox.h"

namespace vm {

const QString kAdministratorsOnly = QStringLiteral("只有管理员可以进行此操作。");

bool RequireAdministrator(QWidget* parent, bool selfClosing) {
  if (CurrentUserIsSystem) return true;
  if (selfClosing) SetPromptTimeout(ProgramOptions.PromptSeconds);
  ShowMessageBox(kAdministratorsOnly, QString(), QMessageBox::Information, QMessageBox::Ok, parent);
  return false;
}

bool PassesGate(const CommandGate& gate, QWidget* parent) {
  switch (gate.kind) {
    case CommandGate::Kind::None:
      return true;
    case CommandGate::Kind::Right:
      return CheckRight(CurrentSession.RightModule, gate.right, true);
    case CommandGate::Kind::Administrator:
      return RequireAdministrator(parent);
  }
  // This is reached only for a kind value outside the named cases, and the command is then
  // refused.
  return false;
}

}  // namespace vm

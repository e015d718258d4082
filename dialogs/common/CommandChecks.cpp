#include "dialogs/common/CommandChecks.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DatabaseHelpers.h"
#include "dialogs/common/PromptTimeout.h"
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
  return false;
}

}  // namespace vm

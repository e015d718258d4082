#pragma once
// Questions and messages for the user from code that links no widgets. The
// widget layer installs the handler that shows a real message box
// (platform/ui/MessageBox: InstallMessageBoxPrompts); without one a prompt
// is written to the log and answers with its non-destructive button.
//
// The numeric values equal Qt's standard buttons and icons, so the widget
// layer converts with a cast.

#include <QString>

#include <functional>

namespace vm {

enum class PromptIcon { None = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };

enum PromptButton : int {
  PromptNoButton = 0,
  PromptOk = 0x00000400,
  PromptYes = 0x00004000,
  PromptNo = 0x00010000,
  PromptCancel = 0x00400000,
};
using PromptButtons = int;

using PromptHandler =
    std::function<PromptButton(const QString& text, const QString& title, PromptIcon icon, PromptButtons buttons)>;

// Installs the handler every AskUser goes through; an empty one removes it.
void SetPromptHandler(PromptHandler handler);

// Shows `text` and returns the button pressed.
PromptButton AskUser(const QString& text, const QString& title, PromptIcon icon = PromptIcon::None,
                     PromptButtons buttons = PromptOk);

// The answer when nobody is there to press a button: Cancel, else No, else
// Ok, else no button.
PromptButton NonDestructiveAnswer(PromptButtons buttons);

}  // namespace vm

/*
 * Keeps one process-wide prompt handler in a function-local static and sends every AskUser through
 * it. When no handler is set, it logs a warning and returns the non-destructive answer.
 */
#include "platform/system/Prompt.h"

#include <QDebug>

namespace vm {

namespace {

PromptHandler& handler() {
  static PromptHandler h;
  return h;
}

}  // namespace

void SetPromptHandler(PromptHandler h) { handler() = std::move(h); }

PromptButton NonDestructiveAnswer(PromptButtons buttons) {
  // Yes is never chosen on its own, whatever the buttons.
  for (PromptButton b : {PromptCancel, PromptNo, PromptOk}) {
    if (buttons & b) return b;
  }
  return PromptNoButton;
}

PromptButton AskUser(const QString& text, const QString& title, PromptIcon icon, PromptButtons buttons) {
  if (handler()) return handler()(text, title, icon, buttons);
  qWarning().noquote() << "prompt without a user interface:" << title << text;
  return NonDestructiveAnswer(buttons);
}

}  // namespace vm

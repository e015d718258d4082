#pragma once
// One message box for the whole program. Every prompt goes through
// ShowMessageBox so that tests can answer it headless (MessageBoxHook) and
// self-closing prompts work the same everywhere.

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

namespace vm {

using MsgIcon = QMessageBox::Icon;
using MsgButton = QMessageBox::StandardButton;
using MsgButtons = QMessageBox::StandardButtons;

// Shows a modal box and returns the button pressed. With the hook active
// nothing is shown: the box is recorded and the scripted answer returned.
MsgButton ShowMessageBox(const QString& text, const QString& title, MsgIcon icon = QMessageBox::NoIcon,
                         MsgButtons buttons = QMessageBox::Ok, QWidget* parent = nullptr);

// The answer a box gives when nobody is there to press a button (time-out,
// test hook without a scripted answer): Cancel, else No, else Ok, else the
// first button.
MsgButton NonDestructiveButton(MsgButtons buttons);

// Routes the widget-free prompts (platform/system/Prompt.h, AskUser) through
// ShowMessageBox, hook and time-out included. Called once by each program
// and by the test main.
void InstallMessageBoxPrompts();

// Self-closing prompts: the next box shown closes itself after `seconds`
// (answering NonDestructiveButton). 0 means no time-out. Consumed by the next
// box. The countdown caption is produced by `captionFormatter` (seconds left,
// original title) when set, else the title is left as it is.
void SetNextMessageBoxTimeout(int seconds);
void SetMessageBoxCaptionFormatter(std::function<QString(int secondsLeft, const QString& title)> formatter);

struct MessageBoxRecord {
  QString text;
  QString title;
  MsgIcon icon = QMessageBox::NoIcon;
  MsgButtons buttons;
  int timeoutSeconds = 0;  // the self-closing time-out armed for this box
  MsgButton answer = QMessageBox::NoButton;
};

// Test hook: while installed, boxes are recorded instead of shown.
class MessageBoxHook {
 public:
  MessageBoxHook();
  ~MessageBoxHook();
  MessageBoxHook(const MessageBoxHook&) = delete;
  MessageBoxHook& operator=(const MessageBoxHook&) = delete;

  // Answers for the next boxes, in order. Without one a box answers
  // NonDestructiveButton of its buttons.
  void queueAnswer(MsgButton answer);
  // Called with each box as it is asked, before its answer is given: what a
  // test looks at while the box would be on the screen.
  void onAsked(std::function<void(const MessageBoxRecord&)> look);
  const QList<MessageBoxRecord>& records() const;
  void clear();

  static MessageBoxHook* active();
  MsgButton take(MessageBoxRecord record);

 private:
  QList<MsgButton> m_answers;
  QList<MessageBoxRecord> m_records;
  std::function<void(const MessageBoxRecord&)> m_look;
  MessageBoxHook* m_previous = nullptr;
};

}  // namespace vm

#include "platform/ui/MessageBox.h"

#include "platform/system/Prompt.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QSpacerItem>
#include <QTimer>

namespace vm {

namespace {
MessageBoxHook* g_hook = nullptr;
int g_nextTimeout = 0;
std::function<QString(int, const QString&)> g_captionFormatter;
// Title bar width taken by the window's icon and its buttons.
constexpr int kTitleBarAllowance = 140;
}  // namespace

MsgButton NonDestructiveButton(MsgButtons buttons) {
  for (MsgButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok, QMessageBox::Close, QMessageBox::Abort,
                      QMessageBox::Ignore}) {
    if (buttons.testFlag(b)) return b;
  }
  for (int bit = 0; bit < 32; ++bit) {
    const auto b = static_cast<MsgButton>(1u << bit);
    if (buttons.testFlag(b)) return b;
  }
  return QMessageBox::NoButton;
}

void SetNextMessageBoxTimeout(int seconds) { g_nextTimeout = seconds > 0 ? seconds : 0; }

void SetMessageBoxCaptionFormatter(std::function<QString(int, const QString&)> formatter) {
  g_captionFormatter = std::move(formatter);
}

MsgButton ShowMessageBox(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons, QWidget* parent) {
  const int timeout = g_nextTimeout;
  g_nextTimeout = 0;

  if (g_hook) {
    MessageBoxRecord record;
    record.text = text;
    record.title = title;
    record.icon = icon;
    record.buttons = buttons;
    record.timeoutSeconds = timeout;
    return g_hook->take(record);
  }

  QMessageBox box(icon, title, text, buttons, parent);
  // An empty title would let the window system show the program's name.
  if (title.isEmpty()) box.setWindowTitle(QStringLiteral(" "));
  const MsgButton fallback = NonDestructiveButton(buttons);
  box.setEscapeButton(box.button(fallback));
  if (timeout > 0) {
    auto left = std::make_shared<int>(timeout);
    auto* timer = new QTimer(&box);
    const auto updateTitle = [&box, left, title] {
      box.setWindowTitle(g_captionFormatter ? g_captionFormatter(*left, title) : title);
    };
    updateTitle();
    // A box is as wide as its text, and the window system cuts a longer
    // title: the countdown would not show. The box is made wide enough for
    // its first (widest) title beside the title bar's icon and buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
      const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarAllowance;
      grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                    grid->columnCount());
    }
    QObject::connect(timer, &QTimer::timeout, &box, [&box, left, updateTitle, fallback, timer] {
      if (--*left <= 0) {
        timer->stop();
        if (QAbstractButton* b = box.button(fallback))
          b->click();
        else
          box.done(fallback);
        return;
      }
      updateTitle();
    });
    timer->start(1000);
  }
  const int result = box.exec();
  return static_cast<MsgButton>(result);
}

void InstallMessageBoxPrompts() {
  SetPromptHandler([](const QString& text, const QString& title, PromptIcon icon, PromptButtons buttons) {
    const MsgButton answer = ShowMessageBox(text, title, static_cast<MsgIcon>(icon), MsgButtons(buttons));
    return static_cast<PromptButton>(answer);
  });
}

MessageBoxHook::MessageBoxHook() : m_previous(g_hook) { g_hook = this; }
MessageBoxHook::~MessageBoxHook() { g_hook = m_previous; }

void MessageBoxHook::queueAnswer(MsgButton answer) { m_answers.append(answer); }
void MessageBoxHook::onAsked(std::function<void(const MessageBoxRecord&)> look) { m_look = std::move(look); }
const QList<MessageBoxRecord>& MessageBoxHook::records() const { return m_records; }
void MessageBoxHook::clear() {
  m_records.clear();
  m_answers.clear();
}
MessageBoxHook* MessageBoxHook::active() { return g_hook; }

MsgButton MessageBoxHook::take(MessageBoxRecord record) {
  if (m_look) m_look(record);
  record.answer = m_answers.isEmpty() ? NonDestructiveButton(record.buttons) : m_answers.takeFirst();
  m_records.append(record);
  return record.answer;
}

}  // namespace vm

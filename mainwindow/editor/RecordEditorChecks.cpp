// Warnings when an editor of the record is left: a name, company name or
// telephone number that another record already has, and a mobile number of
// the wrong length. They warn only; the value and the save are untouched.
#include "mainwindow/editor/RecordEditor.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/FieldChecks.h"
#include "dialogs/common/PromptTimeout.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

namespace vm {

namespace {

// Returns a line edit's text or a combo box's current text; any other widget gives an empty
// string, which every caller treats as nothing to check.
QString editorText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return {};
}

}  // namespace

// The handler stored here is called from eventFilter when this editor loses focus. Installing this
// object as the filter is what routes that editor's events through eventFilter.
void RecordEditor::watchExit(QWidget* editor, void (RecordEditor::*handler)(QWidget*)) {
  m_exitHandlers.insert(editor, handler);
  editor->installEventFilter(this);
}

// Handles two kinds of event and never consumes either: every path ends in the base class's
// eventFilter. Show restyles frame panels, and FocusOut runs the exit handler that watchExit
// registered.
bool RecordEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && framePanels().contains(w)) applyFrameStyle(w);
  }
  if (event->type() == QEvent::FocusOut) {
    // Another window or a pop-up menu taking the focus is no leaving.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
      return QObject::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    // The lookup is by widget pointer, so a widget that watchExit never saw gets no check.
    const auto it = m_exitHandlers.constFind(w);
    if (it != m_exitHandlers.constEnd()) {
      // Only DbError is caught here; any other exception thrown by a handler passes on out of the
      // filter.
      try {
        (this->*it.value())(w);
      } catch (const DbError&) {
        // A check that cannot ask the database says nothing; it only warns.
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// A message box with the configured timeout when IsVMessage is set, otherwise a line in the status
// bar.
void RecordEditor::ShowCheckNotice(const QString& text) {
  if (ProgramOptions.IsVMessage) {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(text, QStringLiteral("提示"), QMessageBox::Question, QMessageBox::Ok, m_window);
  } else {
    setStatus(text);
  }
}

// Example: while editing a record whose stored name is "Li", leaving "Li" unchanged asks nothing.
// Typing "Wang" asks whether another record has it, excluding this record by CurrentClientID. In
// Insert no record is excluded. In any other state nothing is checked.
void RecordEditor::cxClientNameExit(QWidget*) {
  const QString name = cxClientName->text();
  if (name.isEmpty()) return;
  bool found = false;
  if (query()->state() == Dataset::State::Edit) {
    // Leaving the name as it was asks nothing.
    if (name == CurrentClientName) return;
    found = ClientValueTaken(conn(), CurrentSession, QStringLiteral("ClientName"), name.trimmed(), CurrentClientID);
  } else if (query()->state() == Dataset::State::Insert) {
    found = ClientValueTaken(conn(), CurrentSession, QStringLiteral("ClientName"), name.trimmed(), QString());
  } else {
    return;
  }
  if (!found) return;
  if (ProgramOptions.IsVMessage) {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(NameTakenBoxText(name), QStringLiteral("提示"), QMessageBox::Question, QMessageBox::Ok, m_window);
  } else {
    setStatus(NameTakenStatusText(name));
  }
}

// Checked only when the person's name is also filled. Unlike the name check, an unchanged company
// is still looked up in Edit, but the record's own id is excluded, so its own value does not
// count.
void RecordEditor::cxCONameExit(QWidget* sender) {
  const QString company = editorText(sender);
  if (cxClientName->text().isEmpty() || company.isEmpty()) return;
  bool found = false;
  if (query()->state() == Dataset::State::Edit)
    found = ClientValueTaken(conn(), CurrentSession, QStringLiteral("COName"), company.trimmed(), CurrentClientID);
  else if (query()->state() == Dataset::State::Insert)
    found = ClientValueTaken(conn(), CurrentSession, QStringLiteral("COName"), company.trimmed(), QString());
  else
    return;
  if (!found) return;
  if (ProgramOptions.IsVMessage) {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(CompanyTakenText(), QStringLiteral("提示"), QMessageBox::Question, QMessageBox::Ok, m_window);
  } else {
    setStatus(CompanyTakenText());
  }
}

// Two independent checks on the trimmed text. The mobile length check depends on which field the
// binder has bound to this editor. The duplicate check runs only with CheckSameNumber and only in
// Edit or Insert.
void RecordEditor::cxEF1Exit(QWidget* sender) {
  const QString text = editorText(sender).trimmed();
  if (text.isEmpty()) return;
  const QString field = m_binder->fieldOf(sender);
  if (ProgramOptions.CheckMobileValid && MobileLengthInvalid(field, text)) ShowCheckNotice(MobileInvalidText());
  if (!ProgramOptions.CheckSameNumber) return;
  const Dataset::State state = query()->state();
  if (state != Dataset::State::Edit && state != Dataset::State::Insert) return;
  // In Edit the current record is excluded from the search, so its own number does not count. In
  // Insert nothing is excluded.
  const QString except = state == Dataset::State::Edit ? CurrentClientID : QString();
  // The callback returns true only after a taken number has been found and its notice shown, and
  // false for a free number.
  FirstTakenNumber(text, [&](const QString& number) {
    if (!ClientNumberTaken(conn(), CurrentSession, number, except)) return false;
    ShowCheckNotice(NumberTakenText(number));
    return true;
  });
}

}  // namespace vm

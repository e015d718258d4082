/*
 * Keeps editors and the current record of a Dataset in step in both directions, through a list of
 * bindings that each hold a guarded widget, its field, its kind and its length limits. The
 * dataset's signals call refresh, which calls show for each binding; show sets widget values with
 * m_showing raised, so the change signals those widgets emit are dropped by write and writeMemo. A
 * user's edit goes through write, which marks its editor in m_writingWidget so the refreshes the
 * dataset triggers leave that editor's text and cursor alone. After every show, applyReadOnly
 * recomputes whether the field can be edited.
 */
#include "platform/ui/FieldBinder.h"

#include "platform/ui/DateEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace vm {

namespace {
// Dynamic property on combo and check editors, which have no read-only mode of their own;
// eventFilter reads it and unbind clears it.
constexpr const char* kReadOnlyProperty = "vmBinderReadOnly";
}

FieldBinder::FieldBinder(Dataset* dataset, QObject* parent) : QObject(parent), m_dataset(dataset) {
  Q_ASSERT(dataset);
  connect(dataset, &Dataset::afterScroll, this, &FieldBinder::refresh);
  connect(dataset, &Dataset::stateChanged, this, &FieldBinder::refresh);
  connect(dataset, &Dataset::resetDone, this, &FieldBinder::refresh);
  // A date typed but not yet taken reaches the record before the dataset posts.
  connect(dataset, &Dataset::beforePost, this, &FieldBinder::commitPendingEdits);
  // The row of the change is compared, so edits to other rows do not refresh the editors.
  connect(dataset, &Dataset::dataChanged, this, [this](int row) {
    if (m_dataset && row == m_dataset->currentRow()) refresh();
  });
}

// bind makes this the editor's minimum date, so it is the one date the blank special value text
// stands for.
QDate FieldBinder::emptyDate() { return QDate(100, 1, 1); }

// Unbinding first means binding a widget again replaces its binding and drops its old connections,
// so no widget is listed twice.
void FieldBinder::add(QWidget* widget, const QString& field, Kind kind) {
  unbind(widget);
  // allowed starts at zero; show fills it through applyLength right away.
  m_bindings.push_back({widget, field, kind, m_lengthOf ? m_lengthOf(field) : 0, 0});
  // By the time destroyed is emitted the QPointer may already be null, so null entries are erased
  // as well.
  connect(widget, &QObject::destroyed, this, [this, widget] {
    std::erase_if(m_bindings, [widget](const Binding& b) { return b.widget.isNull() || b.widget == widget; });
  });
  show(m_bindings.back());
}

void FieldBinder::bind(QLineEdit* editor, const QString& field) {
  add(editor, field, Kind::Line);
  // textEdited is emitted only for user edits, not for setText in show.
  connect(editor, &QLineEdit::textEdited, this, [this, editor](const QString& text) { write(editor, text); });
}

void FieldBinder::bind(QPlainTextEdit* editor, const QString& field) {
  add(editor, field, Kind::PlainText);
  // textChanged also fires for setPlainText in show; writeMemo ignores it while m_showing is set.
  connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { writeMemo(editor, editor->toPlainText()); });
}

void FieldBinder::bind(QTextEdit* editor, const QString& field) {
  // Pasted rich text comes in as plain text, matching the plain text read back with toPlainText.
  editor->setAcceptRichText(false);
  add(editor, field, Kind::RichText);
  connect(editor, &QTextEdit::textChanged, this, [this, editor] { writeMemo(editor, editor->toPlainText()); });
}

void FieldBinder::bind(QComboBox* editor, const QString& field) {
  add(editor, field, Kind::Combo);
  editor->installEventFilter(this);
  // currentTextChanged also fires when show sets the text; write drops it while m_showing is set.
  connect(editor, &QComboBox::currentTextChanged, this, [this, editor](const QString& text) { write(editor, text); });
}

void FieldBinder::bind(QCheckBox* editor, const QString& field) {
  add(editor, field, Kind::Check);
  editor->installEventFilter(this);
  connect(editor, &QCheckBox::toggled, this, [this, editor](bool on) { write(editor, on ? 1 : 0); });
}

void FieldBinder::bind(QDateEdit* editor, const QString& field) {
  editor->setMinimumDate(emptyDate());
  editor->setSpecialValueText(QStringLiteral(" "));  // an empty text would switch the blank off
  editor->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  add(editor, field, Kind::Date);
  connect(editor, &QDateEdit::dateChanged, this, [this, editor](const QDate& date) {
    // Choosing the blank minimum writes a null QDate variant, which clears the field.
    write(editor, date == emptyDate() ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(date));
  });
}

void FieldBinder::bindColor(QComboBox* editor, const QString& field) {
  add(editor, field, Kind::Color);
  editor->installEventFilter(this);
  // activated fires only on a user's choice, not for setCurrentIndex in show; an item with no data
  // writes null.
  connect(editor, &QComboBox::activated, this, [this, editor](int index) {
    const QVariant data = editor->itemData(index);
    write(editor, data.isValid() ? QVariant(data.toInt()) : QVariant());
  });
}

QAction* FieldBinder::addButton(QLineEdit* editor, const QIcon& icon, const QString& hint) {
  QAction* action = editor->addAction(icon, QLineEdit::TrailingPosition);
  action->setToolTip(hint);
  return action;
}

// Existing CR LF pairs are turned into LF first so they are not doubled: "a\r\nb\nc" becomes
// "a\nb\nc", then "a\r\nb\r\nc".
QString FieldBinder::memoValue(const QString& text) const {
  if (!m_storeCrLf) return text;
  QString stored = text;
  stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return stored;
}

QString FieldBinder::memoText(const QString& value) const {
  if (!m_storeCrLf) return value;
  QString shown = value;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

void FieldBinder::bind(QSpinBox* editor, const QString& field) {
  add(editor, field, Kind::Spin);
  connect(editor, &QSpinBox::valueChanged, this, [this, editor](int value) { write(editor, value); });
}

void FieldBinder::bind(QLabel* label, const QString& field) { add(label, field, Kind::Label); }

// Only mouse, key and wheel input is swallowed; paint and focus events pass, so the editor keeps
// its normal look.
bool FieldBinder::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->property(kReadOnlyProperty).toBool()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// The filter and the property are cleared even for a widget that is not bound. Disconnecting also
// removes the destroyed handler that add set up.
void FieldBinder::unbind(QWidget* editor) {
  if (!editor) return;
  editor->removeEventFilter(this);
  editor->setProperty(kReadOnlyProperty, QVariant());
  const auto it =
      std::find_if(m_bindings.begin(), m_bindings.end(), [editor](const Binding& b) { return b.widget == editor; });
  if (it == m_bindings.end()) return;
  disconnect(editor, nullptr, this, nullptr);
  m_bindings.erase(it);
}

const FieldBinder::Binding* FieldBinder::find(const QWidget* widget) const {
  for (const Binding& b : m_bindings)
    if (b.widget == widget) return &b;
  return nullptr;
}

FieldBinder::Binding* FieldBinder::find(const QWidget* widget) {
  for (Binding& b : m_bindings)
    if (b.widget == widget) return &b;
  return nullptr;
}

// The limits are recomputed for existing bindings, and refresh applies them through applyLength.
void FieldBinder::setLengthLimits(std::function<int(const QString& field)> lengthOf) {
  m_lengthOf = std::move(lengthOf);
  for (Binding& b : m_bindings) b.limit = m_lengthOf ? m_lengthOf(b.field) : 0;
  refresh();
}

// With limit 10, a shown value of 14 characters gives allowed 14 and a value of 4 gives 10; limit
// 0 gives 0, which means no limit. Only line editors get a maxLength here; memos are trimmed in
// writeMemo.
void FieldBinder::applyLength(Binding& b, int shownLength) {
  b.allowed = b.limit > 0 ? std::max(b.limit, shownLength) : 0;
  QLineEdit* line = nullptr;
  if (b.kind == Kind::Line)
    line = static_cast<QLineEdit*>(b.widget.data());
  else if (b.kind == Kind::Combo)
    line = static_cast<QComboBox*>(b.widget.data())->lineEdit();
  // A combo box that is not editable has no line editor, so nothing is set for it.
  if (!line) return;
  constexpr int unlimited = 32767;  // a line editor's own default
  // Raised before a longer value is set: a line editor cuts its text to it.
  // Set only when it changes: setting it lays the editor's text out again,
  // for every editor on each record shown.
  const int maxLength = b.allowed > 0 ? b.allowed : unlimited;
  if (line->maxLength() != maxLength) line->setMaxLength(maxLength);
}

namespace {

// Memo bindings are either plain or rich text editors; anything that is not a QPlainTextEdit is
// treated as a QTextEdit.
QTextDocument* documentOf(QWidget* memo) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) return plain->document();
  return static_cast<QTextEdit*>(memo)->document();
}

int cursorOf(QWidget* memo) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) return plain->textCursor().position();
  return static_cast<QTextEdit*>(memo)->textCursor().position();
}

}  // namespace

// The length is measured in the stored form, so with CR LF each line break counts two against
// allowed.
void FieldBinder::writeMemo(QWidget* widget, const QString& shown) {
  if (m_showing) return;
  const Binding* b = find(widget);
  if (!b) return;
  const QString value = memoValue(shown);
  const qsizetype excess = b->allowed > 0 ? value.size() - b->allowed : 0;
  if (excess <= 0) {
    write(widget, value);
    return;
  }
  // Too long after a keystroke or a paste: what came in just before the
  // cursor goes again (a stored line break counts two with CR LF). The
  // cut changes the text once more, which writes the value that fits.
  const auto weight = [&](qsizetype i) { return m_storeCrLf && shown[i] == QLatin1Char('\n') ? 2 : 1; };
  // With allowed 10, a stored value of 13 and the cursor at 8 (no breaks), excess is 3 and the
  // characters from 5 to 8 are cut. A break weighs two, so the cut can remove one unit more than
  // the excess.
  qsizetype left = excess;
  const qsizetype end = std::min<qsizetype>(cursorOf(widget), shown.size());
  qsizetype start = end;
  while (left > 0 && start > 0) left -= weight(--start);
  // Used only when there is too little text before the cursor. With 12 characters, the cursor at 1
  // and excess 3, characters 0 to 1 and 10 to 12 go.
  qsizetype tailStart = shown.size();
  while (left > 0 && tailStart > end) left -= weight(--tailStart);
  QTextDocument* doc = documentOf(widget);
  QTextCursor cut(doc);
  // One edit block makes the cut a single undo step. The tail lies after end, so removing it first
  // keeps start and end valid.
  cut.beginEditBlock();
  if (tailStart < shown.size()) {
    cut.setPosition(static_cast<int>(tailStart));
    cut.setPosition(static_cast<int>(shown.size()), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
  }
  cut.setPosition(static_cast<int>(start));
  cut.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
  cut.removeSelectedText();
  cut.endEditBlock();
}

QString FieldBinder::fieldOf(const QWidget* editor) const {
  const Binding* b = find(editor);
  return b ? b->field : QString();
}

void FieldBinder::setReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  for (const Binding& b : m_bindings) applyReadOnly(b);
}

void FieldBinder::refresh() {
  // The editor the user is typing in already shows its value; setting it
  // again would move the cursor (or, before the new value is in the
  // record, undo the keystroke).
  for (Binding& b : m_bindings) {
    // The editor being written from only gets its read-only state updated.
    if (b.widget && b.widget == m_writingWidget)
      applyReadOnly(b);
    else
      show(b);
  }
}

void FieldBinder::commitPendingEdits() {
  // Copied: a date taken writes the record, which may show it again.
  std::vector<QPointer<QWidget>> dates;
  for (const Binding& b : m_bindings)
    if (b.kind == Kind::Date && b.widget) dates.push_back(b.widget);
  for (const QPointer<QWidget>& w : dates) {
    // Only the project's DateEdit has typed text to commit; plain QDateEdit boxes and read-only
    // boxes are skipped.
    if (auto* box = qobject_cast<DateEdit*>(w.data()); box && !box->isReadOnly()) box->commitTyped();
  }
}

// A field can be edited only when the caller allows it, the dataset exists and is open, a current
// row exists, the field is a base field and the dataset can be modified.
bool FieldBinder::editable(const QString& field) const {
  if (m_readOnly || !m_dataset || !m_dataset->isOpen() || m_dataset->currentRow() < 0) return false;
  return m_dataset->isBaseField(m_dataset->fieldIndex(field)) && m_dataset->canModify();
}

void FieldBinder::applyReadOnly(const Binding& b) {
  if (!b.widget) return;
  const bool ro = !editable(b.field);
  switch (b.kind) {
    case Kind::Line:
      static_cast<QLineEdit*>(b.widget.data())->setReadOnly(ro);
      break;
    case Kind::PlainText:
      static_cast<QPlainTextEdit*>(b.widget.data())->setReadOnly(ro);
      break;
    case Kind::RichText:
      static_cast<QTextEdit*>(b.widget.data())->setReadOnly(ro);
      break;
    case Kind::Date:
    case Kind::Spin: {
      // A spin box restyles and repaints on every call, changed or not.
      auto* box = static_cast<QAbstractSpinBox*>(b.widget.data());
      if (box->isReadOnly() != ro) box->setReadOnly(ro);
      break;
    }
    case Kind::Label:
      break;
    case Kind::Combo:
    case Kind::Color:
    case Kind::Check:
      // These have no read-only mode: they keep their look and the event
      // filter swallows the input.
      b.widget->setProperty(kReadOnlyProperty, ro);
      // An editable combo box's line editor gets a real read-only state as well, so typing in it
      // also stops.
      if (auto* combo = qobject_cast<QComboBox*>(b.widget.data()); combo && combo->lineEdit())
        combo->lineEdit()->setReadOnly(ro);
      break;
  }
}

void FieldBinder::show(Binding& b) {
  if (!b.widget || !m_dataset) return;
  // The rollback restores the previous value on every return path.
  const QScopedValueRollback showing(m_showing, true);
  QVariant value;
  const int column = m_dataset->fieldIndex(b.field);
  // A closed dataset, no current row or an unknown field leaves value null.
  if (m_dataset->isOpen() && m_dataset->currentRow() >= 0 && column >= 0) value = m_dataset->value(column);
  const QString text = FieldDisplayText(value);
  applyLength(b, static_cast<int>(text.size()));
  switch (b.kind) {
    case Kind::Line: {
      auto* e = static_cast<QLineEdit*>(b.widget.data());
      if (e->text() != text) e->setText(text);
      break;
    }
    case Kind::PlainText: {
      auto* e = static_cast<QPlainTextEdit*>(b.widget.data());
      if (e->toPlainText() != memoText(text)) e->setPlainText(memoText(text));
      break;
    }
    case Kind::RichText: {
      auto* e = static_cast<QTextEdit*>(b.widget.data());
      if (e->toPlainText() != memoText(text)) e->setPlainText(memoText(text));
      break;
    }
    case Kind::Color: {
      auto* e = static_cast<QComboBox*>(b.widget.data());
      // A null value or a colour not among the items selects no item, since findData returns -1.
      e->setCurrentIndex(value.isNull() ? -1 : e->findData(value.toInt()));
      break;
    }
    case Kind::Combo: {
      auto* e = static_cast<QComboBox*>(b.widget.data());
      // Only a different text is set: its line editor lays the text out anew.
      if (e->isEditable()) {
        if (e->currentText() != text) e->setEditText(text);
      } else {
        // A text not among the items gives -1, which leaves nothing selected.
        e->setCurrentIndex(e->findText(text));
      }
      break;
    }
    case Kind::Check:
      // A null value converts to 0, so the box shows unchecked.
      static_cast<QCheckBox*>(b.widget.data())->setChecked(value.toInt() != 0);
      break;
    case Kind::Date: {
      auto* e = static_cast<QDateEdit*>(b.widget.data());
      // The same date is not set again: setting it formats and parses the
      // editor's text anew.
      const QDate date = value.toDate();
      const QDate shown = date.isValid() ? date : emptyDate();
      if (e->date() != shown) e->setDate(shown);
      break;
    }
    case Kind::Spin: {
      auto* e = static_cast<QSpinBox*>(b.widget.data());
      // A null value shows the minimum; the valueChanged this causes is not written back, because
      // m_showing is set.
      const int shown = value.isNull() ? e->minimum() : value.toInt();
      if (e->value() != shown) e->setValue(shown);
      break;
    }
    case Kind::Label: {
      auto* e = static_cast<QLabel*>(b.widget.data());
      // The label is always set and resized to fit its new text.
      e->setText(text);
      e->adjustSize();
      break;
    }
  }
  applyReadOnly(b);
}

void FieldBinder::write(QWidget* widget, const QVariant& value) {
  // Changes that show causes are dropped, as are writes for unbound editors and fields that cannot
  // be edited.
  if (m_showing || !m_dataset) return;
  const Binding* b = find(widget);
  if (!b || !editable(b->field)) return;
  // The field name is copied because b points into m_bindings, and handlers of the dataset's
  // signals may change that vector.
  const QString field = b->field;
  try {
    // Kept while edit and setValue run, so the refresh their signals cause skips this editor; the
    // rollback restores the old value even when an exception is thrown.
    const QScopedValueRollback writing(m_writingWidget, widget);
    // In any state other than Browse, the value is written without calling edit.
    if (m_dataset->state() == Dataset::State::Browse) m_dataset->edit();
    m_dataset->setValue(field, value);
  } catch (const DbError& e) {
    // The editors show the record's values again, which undoes the refused input. fieldEdited is
    // emitted only on success.
    refresh();
    emit errorOccurred(e.message());
    return;
  }
  emit fieldEdited(field);
}

}  // namespace vm

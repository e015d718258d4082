#pragma once
// Ties editors to fields of a Dataset, as data-aware controls: each editor
// shows its field of the current record whenever the record, its values or
// the dataset's state change; an edit by the user puts the dataset into Edit
// state and writes the value into the record (the post is the caller's).
// Editors are read-only while the dataset cannot take an edit (closed, no
// record, no writable table, a field of a joined table) or the caller says so.
//
// Dates: a QDateEdit cannot be empty, so its minimum date stands for "no
// date" and shows as a blank; choosing it clears the field.

#include "platform/database/Dataset.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QIcon;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTextEdit;
class QWidget;

namespace vm {

class FieldBinder : public QObject {
  Q_OBJECT

 public:
  explicit FieldBinder(Dataset* dataset, QObject* parent = nullptr);

  Dataset* dataset() const { return m_dataset; }

  void bind(QLineEdit* editor, const QString& field);
  void bind(QPlainTextEdit* editor, const QString& field);
  void bind(QTextEdit* editor, const QString& field);  // as plain text
  void bind(QComboBox* editor, const QString& field);  // the text of the box
  void bind(QCheckBox* editor, const QString& field);  // a 0/1 flag
  void bind(QDateEdit* editor, const QString& field);
  void bind(QSpinBox* editor, const QString& field);
  // A read-only label showing the field's text, sized to it.
  void bind(QLabel* label, const QString& field);
  // A colour drop-down: each item's data is a colour value, stored as an
  // integer (an unknown value shows no item).
  void bindColor(QComboBox* editor, const QString& field);
  void unbind(QWidget* editor);
  QString fieldOf(const QWidget* editor) const;

  // Read-only by the caller's choice (the record editor's browse mode).
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return m_readOnly; }

  // The most characters each field stores (0: any number). Typing and
  // pasting stop there; a value already longer shows whole, and may be
  // shortened but not lengthened. Applies to the bindings made so far too.
  void setLengthLimits(std::function<int(const QString& field)> lengthOf);

  // Memos store their line breaks as CR LF (and show them as one break).
  void setStoreCrLf(bool on) { m_storeCrLf = on; }

  // A button inside a line editor (a button edit). Its clicks reach the
  // caller also while the editor is read-only.
  static QAction* addButton(QLineEdit* editor, const QIcon& icon, const QString& hint);

  // Shows the current record again (the dataset's signals do it anyway).
  void refresh();

  // Takes what is typed in bound date boxes and not yet taken, as leaving
  // them would (a toolbar's save leaves the focus where it is). A post
  // does it first, too.
  void commitPendingEdits();

  // The date that stands for "no date" in bound date editors.
  static QDate emptyDate();

 signals:
  // A user's edit went into the record.
  void fieldEdited(const QString& field);
  // The dataset refused an edit (for example it could not enter Edit state).
  void errorOccurred(const QString& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Kind { Line, PlainText, RichText, Combo, Check, Date, Spin, Color, Label };
  struct Binding {
    QPointer<QWidget> widget;
    QString field;
    Kind kind;
    int limit = 0;    // the field's length, 0: none
    int allowed = 0;  // the limit, or the length of a longer value shown
  };

  void add(QWidget* widget, const QString& field, Kind kind);
  void show(Binding& b);
  void applyReadOnly(const Binding& b);
  void write(QWidget* widget, const QVariant& value);
  void writeMemo(QWidget* widget, const QString& text);
  void applyLength(Binding& b, int shownLength);
  const Binding* find(const QWidget* widget) const;
  Binding* find(const QWidget* widget);
  bool editable(const QString& field) const;
  QString memoValue(const QString& text) const;
  QString memoText(const QString& value) const;

  QPointer<Dataset> m_dataset;
  std::vector<Binding> m_bindings;
  bool m_readOnly = false;
  bool m_storeCrLf = false;
  std::function<int(const QString& field)> m_lengthOf;
  bool m_showing = false;              // the binder itself is setting editor values
  QWidget* m_writingWidget = nullptr;  // its user's edit is going into the record
};

}  // namespace vm

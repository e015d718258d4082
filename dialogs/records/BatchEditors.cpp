/*
 * Supplies the batch grid's date delegate and the GroupCell widget. The delegate keeps each model
 * value a "yyyy-MM-dd" text or an empty one, and inside the editor blankDate() stands for empty.
 * The GroupCell is a frameless read-only line edit with a "..." button that does not take focus;
 * the dialog connects that button.
 */
#include "dialogs/records/BatchEditors.h"

#include "platform/ui/DateEdit.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace vm {

namespace {

// The same format is used for parsing and writing, so a stored text reads back as the same date.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

}  // namespace

// The round trip depends on this value: setEditorData shows it for empty or unparsable text, and
// setModelData turns it back into an empty string.
QDate DateTextDelegate::blankDate() { return QDate(1899, 12, 31); }

QWidget* DateTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  return new DateEdit(blankDate(), parent);
}

void DateTextDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* edit = static_cast<QDateEdit*>(editor);
  // Text that is not in the yyyy-MM-dd format, including empty text, parses to an invalid date and
  // shows as blank.
  const QDate date = QDate::fromString(index.data(Qt::EditRole).toString().trimmed(), kDateFormat);
  edit->setDate(date.isValid() ? date : blankDate());
}

void DateTextDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  // What is typed is taken, or refused with the old date kept, first: the
  // grid commits before the box sees its focus leave.
  static_cast<DateEdit*>(editor)->commitTyped();
  const QDate date = static_cast<QDateEdit*>(editor)->date();
  // A date left at blankDate() writes an empty text, which leaves that field unchanged in the
  // batch.
  model->setData(index, date == blankDate() ? QString() : date.toString(kDateFormat), Qt::EditRole);
}

GroupCell::GroupCell(QWidget* parent) : QWidget(parent) {
  text = new QLineEdit(this);
  text->setObjectName(QStringLiteral("edtClassView"));
  text->setReadOnly(true);
  text->setFrame(false);
  button = new QToolButton(this);
  button->setObjectName(QStringLiteral("btnClassView"));
  button->setText(QStringLiteral("..."));
  // Clicking the button leaves keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  const QString hint = QStringLiteral("请点击右边小按钮进行操作");
  setToolTip(hint);
  text->setToolTip(hint);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(text, 1);
  layout->addWidget(button);
}

}  // namespace vm

// The fast-input page: the fields marked for quick input, in columns, bound
// to the client query like the designed pages. Built once at the window's
// set-up from the pure layout of core/fields/FastInputLayout.
#include "mainwindow/editor/RecordEditor.h"

#include "controls/calendar/LunarDatePicker.h"
#include "core/app/AppState.h"
#include "core/app/PersonName.h"
#include "core/database/DataModule.h"
#include "core/records/FieldChecks.h"
#include "dialogs/options/DictionaryCombos.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FieldBinder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

namespace vm {

namespace {

// Compares a field name with an ASCII name, ignoring case, so "birthday" or "BIRTHDAY" matches
// "Birthday".
bool isField(const QString& field, const char* name) {
  return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// True only for the thirteen names listed, in any case. Only combo editors for these fields get
// their drop-down entries from the dictionary; every other combo starts with an empty list.
bool fastDictionaryField(const QString& field) {
  static const char* const kFields[] = {"ClientGrade", "ClientSex",  "ClientSource", "COHeadship", "CODepartment",
                                        "COKind",      "COIndustry", "COOPeration",  "IDClass",    "Gov",
                                        "Specialty",   "Knowledge",  "Duty"};
  for (const char* f : kFields)
    if (isField(field, f)) return true;
  return false;
}

}  // namespace

// Each placement of the layout gets a label and an editor of its input class, and the layout's
// memos follow. Every widget made is kept in m_fastInput. The right and bottom edges reached by
// any editor set the panel's size.
void RecordEditor::BuildFastInputEditors() {
  if (m_fastInputBuilt) return;
  // The flag is set before the fields are read. A DbError therefore leaves the page empty, and
  // later calls return at once instead of trying again.
  m_fastInputBuilt = true;
  QList<FastInputField> fields;
  try {
    fields = ReadFastInputFields(conn());
  } catch (const DbError&) {
    return;  // an empty page
  }
  // A date field's editor is as wide as its whole date (the lunar picker
  // its designed width, or its text's), whatever width the settings give.
  const int dateWidth = DateEdit(FieldBinder::emptyDate()).minimumSizeHint().width();
  for (FastInputField& f : fields) {
    if (f.inputClass != InputDate) continue;
    f.width = std::max(f.width, isField(f.field, "Birthday") ? LunarDatePicker::WholeWidth() : dateWidth);
  }
  // The row height passed in is that of cxClientName, so the fast-input rows line up with the
  // designed editors.
  const FastInputLayout layout = BuildFastInputLayout(fields, cxClientName->height());
  QWidget* panel = PnlFastInput;
  int right = 0;
  int bottom = 0;
  for (const FastInputPlacement& p : layout.editors) {
    const QString field = p.field.field;
    auto* label = new QLabel(PadPersonName(p.field.displayName), panel);
    label->setObjectName(QStringLiteral("InputLabel") + QString::number(p.number));
    // The label runs from its own left edge to 2 px short of its editor. For example, labelLeft 8
    // and editLeft 80 give a width of 70. qMax keeps the width at 0 if the editor starts at or
    // left of the label.
    label->setGeometry(p.labelLeft, p.labelTop, qMax(0, p.editLeft - p.labelLeft - 2), 16);
    label->setAttribute(Qt::WA_TranslucentBackground);
    m_fastInput << label;
    QWidget* editor = nullptr;
    switch (p.field.inputClass) {
      case InputText: {
        auto* e = new QLineEdit(panel);
        m_binder->bind(e, field);
        // At most one exit handler is attached. The checks run in order: ClientName, then the
        // phone-check fields, then COName.
        if (isField(field, "ClientName"))
          watchExit(e, &RecordEditor::cxClientNameExit);
        else if (IsPhoneCheckField(field))
          watchExit(e, &RecordEditor::cxEF1Exit);
        else if (isField(field, "COName"))
          watchExit(e, &RecordEditor::cxCONameExit);
        editor = e;
        break;
      }
      case InputCombo: {
        auto* c = new QComboBox(panel);
        c->setEditable(true);
        // Typed text is kept in the editor but not added to the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setCompleter(nullptr);  // no incremental search
        // If the dictionary cannot be read, the list stays empty, but the combo is still bound
        // below.
        if (fastDictionaryField(field)) {
          try {
            LoadComboFromDict(conn(), QStringLiteral("联系人信息"), field, c);
          } catch (const DbError&) {
          }
        }
        m_binder->bind(c, field);
        editor = c;
        break;
      }
      case InputDate:
        if (isField(field, "Birthday")) {
          auto* picker = new LunarDatePicker(panel);
          picker->setObjectName(QStringLiteral("fastcndayName"));
          picker->setProperty("Tag", 3);
          picker->SetCtl3D(false);
          picker->SetButtonColor(QColor(192, 192, 192));
          // The picker shows and writes Birthday like a bound editor.
          auto showing = std::make_shared<bool>(false);
          const auto show = [this, picker, showing] {
            const QScopedValueRollback guard(*showing, true);
            Dataset* q = query();
            // The picker shows an empty date when there is no open query, no current row or no
            // Birthday column.
            const bool has = q->isOpen() && q->currentRow() >= 0 && q->hasField(QStringLiteral("Birthday"));
            picker->SetDateTime(has ? q->value(QStringLiteral("Birthday")).toDate() : QDate());
          };
          connect(query(), &Dataset::afterScroll, picker, show);
          connect(query(), &Dataset::stateChanged, picker, show);
          // Only changes to the current row refresh the picker.
          connect(query(), &Dataset::dataChanged, picker, [this, show](int row) {
            if (row == query()->currentRow()) show();
          });
          show();  // the page may be made while a record is shown
          // What the user gives it is the birthday: typed and left, picked
          // or cleared.
          connect(picker, &LunarDatePicker::DateEdited, this, [this, picker, showing] {
            // Nothing is written while the record is being shown or while the binder is read-only.
            if (*showing || m_binder->isReadOnly()) return;
            Dataset* q = query();
            if (!q->isOpen() || q->currentRow() < 0) return;
            // Taken before the edit: entering Edit state shows the record's
            // (old) birthday in the picker again.
            const QDate d = picker->DateTime();
            try {
              // A record in Browse is put into Edit first. In any other state the value is set
              // directly. An invalid date is stored as a null QDate, and a DbError is swallowed
              // without a message.
              if (q->state() == Dataset::State::Browse) q->edit();
              q->setValue(QStringLiteral("Birthday"),
                          d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate)));
            } catch (const DbError&) {
            }
          });
          editor = picker;
        } else {
          auto* d = new DateEdit(FieldBinder::emptyDate(), panel);
          m_binder->bind(d, field);
          editor = d;
        }
        break;
      case InputMemo: {
        auto* m = new QPlainTextEdit(panel);
        m->setObjectName(QStringLiteral("Fcx") + field);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_binder->bind(m, field);
        editor = m;
        break;
      }
      default: {
        auto* e = new QLineEdit(panel);
        m_binder->bind(e, field);
        editor = e;
      }
    }
    // Memos have the fixed memo height; every other editor is as tall as cxClientName.
    const int height = p.field.inputClass == InputMemo ? kFastInputMemoHeight : cxClientName->height();
    editor->setGeometry(p.editLeft, p.editTop, p.width, height);
    // Every editor except the Birthday picker and the memos has no object name, and is tagged with
    // its field in the "vmFastField" property.
    if (editor->objectName().isEmpty()) editor->setProperty("vmFastField", field);
    m_fastInput << editor;
    right = qMax(right, p.editLeft + p.width);
    bottom = qMax(bottom, p.editTop + height);
  }
  // The layout's memos all share the top kFastInputMemoTop and the memo height. Each is bound to
  // its own field and shows its hint as a tool tip.
  for (const FastInputMemo& memoSpec : layout.memos) {
    auto* m = new QPlainTextEdit(panel);
    m->setObjectName(memoSpec.name);
    m->setGeometry(memoSpec.left, kFastInputMemoTop, memoSpec.width, kFastInputMemoHeight);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setToolTip(memoSpec.hint);
    m_binder->bind(m, memoSpec.field);
    m_fastInput << m;
    right = qMax(right, memoSpec.left + memoSpec.width);
    bottom = qMax(bottom, kFastInputMemoTop + kFastInputMemoHeight);
  }
  // An 8 px margin is left past the farthest editor. For example, right 500 and bottom 300 give a
  // 508×308 panel.
  panel->resize(right + 8, bottom + 8);
  // These run after every editor exists, so the new editors take on the current read-only state
  // and frame style.
  SetEditorsReadOnly(m_binder->isReadOnly());
  SetEditorFrameStyle(m_frameStyle);
}

}  // namespace vm

/*
 * Edits one contact row of a dataset, either the caller's or the shared DM->QryContact, through a
 * FieldBinder that ties the combos, line edits and memos to its fields; the date editors write to
 * the dataset through their own handlers instead. FormShow either inserts a new row filled with a
 * new id, the current time and FClientID (FMode 1), or reads the current row again and puts it
 * into edit. OK checks text lengths and that the customer still exists, then posts, asks the user
 * when the save conflicts with another user's, and logs the operation. Cancelling, or closing with
 * the row still pending, cancels the row.
 */
#include "dialogs/records/ContactDialog.h"

#include "core/app/AppState.h"
#include "core/database/ColumnLengths.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/ContactStore.h"
#include "core/records/RecordEditorStore.h"
#include "dialogs/options/DictionaryCombos.h"
#include "platform/database/Dataset.h"
#include "platform/system/Clock.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vm {

ContactDialog::ContactDialog(QWidget* parent, Dataset* query)
    : BaseForm(parent), m_query(query ? query : DM->QryContact), m_binder(new FieldBinder(m_query, this)) {
  setObjectName(QStringLiteral("FContact"));
  setWindowTitle(QStringLiteral("联系内容窗口"));
  // Memos keep CR LF line breaks, as the export expects them.
  m_binder->setStoreCrLf(true);
  // Each bound text field is capped at the length CONTACT declares for it.
  m_binder->setLengthLimits([](const QString& field) { return DeclaredTextLength(QStringLiteral("CONTACT"), field); });
  auto* grid = new QGridLayout(this);
  const auto label = [&](const QString& caption, int row, int col) {
    grid->addWidget(new QLabel(caption, this), row, col, Qt::AlignLeft | Qt::AlignTop);
  };
  // The combos are editable, so a value outside the list can still be typed and stored in the
  // bound field.
  const auto combo = [&](const char* name, const char* field, const QStringList& items) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->addItems(items);
    m_binder->bind(c, QString::fromLatin1(field));
    return c;
  };
  const auto memo = [&](const char* name, const char* field, int height) {
    auto* m = new QPlainTextEdit(this);
    m->setObjectName(QString::fromLatin1(name));
    m->setFixedHeight(height);
    m_binder->bind(m, QString::fromLatin1(field));
    return m;
  };
  // These items stay in place until FormShow passes each combo, with its caption, to
  // LoadComboFromBoxCfg.
  cxContactMode =
      combo("cxContactMode", "ContactMode",
            {QStringLiteral("电话"), QStringLiteral("邮件"), QStringLiteral("网络聊天工具"), QStringLiteral("拜访")});
  cxContactType = combo("cxContactType", "ContactType",
                        {QStringLiteral("定期关怀"), QStringLiteral("客户开发"), QStringLiteral("销售促进")});
  cxClientType = combo(
      "cxClientType", "ClientType",
      {QStringLiteral("新客户"), QStringLiteral("潜在客户"), QStringLiteral("老客户"), QStringLiteral("丢失的客户")});
  cxContactCourse = combo("cxContactCourse", "ContactCourse",
                          {QStringLiteral("客户成交"), QStringLiteral("继续联系"), QStringLiteral("联系失败")});
  cxContactBeginTime = dateTimeEdit(QStringLiteral("cxContactBeginTime"), QStringLiteral("ContactBeginTime"));
  cxContactAddress = new QLineEdit(this);
  cxContactAddress->setObjectName(QStringLiteral("cxContactAddress"));
  m_binder->bind(cxContactAddress, QStringLiteral("ContactAddress"));
  cxContactContent = memo("cxContactContent", "ContactContent", 90);
  cxNextContactDate = dateTimeEdit(QStringLiteral("cxNextContactDate"), QStringLiteral("NextContactDate"));
  BEdt_NextTaskMatter = memo("BEdt_NextTaskMatter", "NextTaskMatter", 44);
  cxRemark = memo("cxRemark", "Remark", 60);
  cxInputDate = dateTimeEdit(QStringLiteral("cxInputDate"), QStringLiteral("InputDate"));
  // Not bound to any field: FormShow sets its text, and anything typed here is never written to
  // the dataset, which is what its tip warns.
  cxCName = new QLineEdit(this);
  cxCName->setObjectName(QStringLiteral("cxCName"));
  cxCName->setToolTip(QStringLiteral("请勿修改,手动无效"));

  // Each editor right of its caption; the memos span the other columns.
  const struct {
    const char* caption;
    QWidget* editor;
    int row;
    int col;
    int span;
  } places[] = {
      {"联 系 人", cxCName, 0, 0, 1},
      {"登记日期", cxInputDate, 0, 2, 1},
      {"联系方式", cxContactMode, 1, 0, 1},
      {"联系性质", cxContactType, 1, 2, 1},
      {"客户性质", cxClientType, 2, 0, 1},
      {"联系进程", cxContactCourse, 2, 2, 1},
      {"联系日期", cxContactBeginTime, 3, 0, 1},
      {"联系地点", cxContactAddress, 3, 2, 1},
      {"联系内容", cxContactContent, 4, 0, 3},
      {"下次联系日期", cxNextContactDate, 5, 0, 1},
      {"下次联系内容", BEdt_NextTaskMatter, 6, 0, 3},
      {"备   注", cxRemark, 7, 0, 3},
  };
  // A caption sits in column 0 or 2 and its editor one column to the right, so a memo with span 3
  // fills columns 1 to 3; captionOf depends on this caption-left-of-editor layout.
  for (const auto& p : places) {
    label(QString::fromUtf8(p.caption), p.row, p.col);
    grid->addWidget(p.editor, p.row, p.col + 1, 1, p.span);
  }

  cxBtnYes = new QPushButton(QStringLiteral("确认(&A)"), this);
  cxBtnYes->setObjectName(QStringLiteral("cxBtnYes"));
  cxBtnNo = new QPushButton(QStringLiteral("取消(&C)"), this);
  cxBtnNo->setObjectName(QStringLiteral("cxBtnNo"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cxBtnYes);
  buttons->addWidget(cxBtnNo);
  // The button row spans all four grid columns.
  grid->addLayout(buttons, 8, 0, 1, 4);
  connect(cxBtnYes, &QPushButton::clicked, this, &ContactDialog::cxBtnYesClick);
  connect(cxBtnNo, &QPushButton::clicked, this, &ContactDialog::cxBtnNoClick);
  resize(560, 460);
}

ContactDialog::~ContactDialog() = default;

// Date editors are kept in m_dates rather than bound, so that the minimum date can be read back as
// a null field value.
QDateTimeEdit* ContactDialog::dateTimeEdit(const QString& name, const QString& field) {
  // As in the bound date editors, the minimum stands for "no date".
  auto* e = new DateTimeEdit(FieldBinder::emptyDate().startOfDay(), this);
  e->setObjectName(name);
  m_dates << qMakePair(e, field);
  connect(e, &QDateTimeEdit::dateTimeChanged, this, [this, e, field](const QDateTime& t) {
    // Nothing is written while showDates loads the editors, so loading a row never changes it;
    // nothing is written either when the row is not being inserted or edited.
    if (m_showingDates || !pending()) return;
    // A QVariant built from the QDateTime meta type alone is a null date-time, which stores "no
    // date".
    m_query->setValue(field, t == e->minimumDateTime() ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(t));
  });
  return e;
}

// Any DbError is swallowed and yields an empty name; this form of the lookup cannot tell "not
// found" from "failed".
QString ContactDialog::GetClientName(Database& conn, const QString& clientId) {
  QString name;
  try {
    vm::GetClientName(conn, clientId, name);
  } catch (const DbError&) {
    name.clear();
  }
  return name;
}

void ContactDialog::showCustomerInList(const QString& name) {
  // The list's name column comes from its join with CLIENTINFO, which a
  // row added or edited here does not run again; only CONTACT is written.
  const int column = m_query->fieldIndex(QStringLiteral("XClientName"));
  // Nothing is written when the list has no XClientName column or already shows this name.
  if (column < 0 || m_query->value(column).toString() == name) return;
  m_query->setValue(column, name);
}

bool ContactDialog::pending() const {
  const Dataset::State s = m_query->state();
  return s == Dataset::State::Insert || s == Dataset::State::Edit;
}

void ContactDialog::fillLists() {
  LoadComboFromBoxCfg(cxClientType, QStringLiteral("客户性质"));
  LoadComboFromBoxCfg(cxContactType, QStringLiteral("联系性质"));
  LoadComboFromBoxCfg(cxContactMode, QStringLiteral("联系方式"));
  LoadComboFromBoxCfg(cxContactCourse, QStringLiteral("联系进程"));
}

// With no current row, a missing field or a null value, t stays invalid and the editor shows its
// minimum, meaning "no date"; a plain QDate value becomes the start of that day.
void ContactDialog::showDates() {
  m_showingDates = true;
  for (const auto& [edit, field] : m_dates) {
    QDateTime t;
    if (m_query->currentRow() >= 0 && m_query->hasField(field)) {
      const QVariant v = m_query->value(field);
      t = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
    }
    edit->setDateTime(t.isValid() ? t : edit->minimumDateTime());
  }
  m_showingDates = false;
}

void ContactDialog::FormShow() {
  BaseForm::FormShow();
  fillLists();
  try {
    // FMode 1 adds a new row; any other mode edits the current one.
    if (FMode == 1) {
      setWindowTitle(QStringLiteral("添加联系记录"));
      // A list never opened has no fields to add to yet.
      if (!m_query->isOpen()) {
        m_query->setSql(ContactListSql(FClientID));
        m_query->open();
      }
      m_query->insert();
      m_query->setValue(QStringLiteral("ContactID"), NewGuidText());
      m_query->setValue(QStringLiteral("InputDate"), Clock::currentDateTime());
      m_query->setValue(QStringLiteral("ClientID"), FClientID);
      showCustomerInList(GetClientName(*m_query->database(), FClientID));
      cxCName->setText(FClientName);
    } else {
      setWindowTitle(QStringLiteral("修改联系记录"));
      // When the row has vanished, the binder refresh below is skipped too, since the dialog is
      // already set to close.
      if (!readCurrentAgain()) return;
      // FClientName is read from the row's ClientID and is left empty when there is no current
      // row.
      FClientName = m_query->currentRow() >= 0
                        ? GetClientName(*m_query->database(), m_query->text(QStringLiteral("ClientID")))
                        : QString();
      cxCName->setText(FClientName);
      m_query->edit();
      if (m_query->currentRow() >= 0) showCustomerInList(FClientName);
    }
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  m_binder->refresh();
  showDates();
}

QString ContactDialog::captionOf(const QString& field) const {
  // The caption is the label left of the field's editor.
  QWidget* editor = nullptr;
  // Date fields are looked up first; among the bound widgets, only the first match is kept.
  for (const auto& [edit, dateField] : m_dates)
    if (dateField.compare(field, Qt::CaseInsensitive) == 0) editor = edit;
  for (QWidget* w : findChildren<QWidget*>())
    if (!editor && m_binder->fieldOf(w).compare(field, Qt::CaseInsensitive) == 0) editor = w;
  auto* grid = qobject_cast<QGridLayout*>(layout());
  const int at = grid && editor ? grid->indexOf(editor) : -1;
  if (at < 0) return field;
  int row = 0, col = 0, rows = 0, cols = 0;
  grid->getItemPosition(at, &row, &col, &rows, &cols);
  if (QLayoutItem* item = col > 0 ? grid->itemAtPosition(row, col - 1) : nullptr)
    if (auto* l = qobject_cast<QLabel*>(item->widget()))
      return l->text().remove(QLatin1Char(':')).remove(QChar(0xFF1A)).remove(QLatin1Char(' '));
  return field;
}

bool ContactDialog::refuseOverlongText() {
  const auto overlong = FindOverlongText(*m_query, QStringLiteral("CONTACT"));
  // Only the first overlong field found is reported, and the row is not posted.
  if (!overlong) return false;
  ShowMessageBox(OverlongTextMessage(captionOf(overlong->field), *overlong), QStringLiteral("提示"),
                 QMessageBox::Warning, QMessageBox::Ok, this);
  return true;
}

bool ContactDialog::refuseWithoutCustomer() {
  // A contact of a customer another workstation deleted meanwhile would be
  // stored where no list shows it.
  const QString clientId = m_query->text(QStringLiteral("ClientID"));
  QString name;
  // An empty ClientID passes this check; a DbError thrown by the lookup reaches the catch in
  // cxBtnYesClick.
  if (clientId.isEmpty() || vm::GetClientName(*m_query->database(), clientId, name)) return false;
  ShowMessageBox(QStringLiteral("当前客户记录已被其他用户删除，不能保存。"), QStringLiteral("提示"),
                 QMessageBox::Information, QMessageBox::Ok, this);
  return true;
}

bool ContactDialog::readCurrentAgain() {
  // Nothing is reread when there is no current row or the dataset cannot be modified.
  if (m_query->currentRow() < 0 || !m_query->canModify()) return true;
  const QString id = m_query->text(QStringLiteral("ContactID"));
  m_query->reloadCurrent();
  // The reload counts as gone when it leaves no row or lands on a different ContactID.
  if (m_query->currentRow() >= 0 && m_query->text(QStringLiteral("ContactID")) == id) return true;
  ShowMessageBox(QStringLiteral("这条联系记录已被其他用户删除。"), QStringLiteral("提示"), QMessageBox::Information,
                 QMessageBox::Ok, this);
  // Closed once the showing is over: nothing is left to edit.
  QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
  return false;
}

// Returns whether the row ended up posted; every path except "No" returns false, so OK does not
// close the dialog.
bool ContactDialog::resolveSaveConflict(const RecordConflict& conflict) {
  QString text;
  if (conflict.kind() == RecordConflict::Kind::Deleted) {
    text = QStringLiteral(
        "这条联系记录在您编辑期间已被其他用户删除。\n\n"
        "选择“是”：不保存您的修改，关闭窗口；\n"
        "选择“否”仍然保存：用您输入的内容重新建立这条联系记录；\n"
        "选择“取消”继续编辑。");
  } else {
    QStringList captions;
    // Each conflicting field is named by its on-screen caption, and the captions are joined with
    // "、".
    for (const QString& field : conflict.fields()) captions << captionOf(field);
    text = QStringLiteral(
               "这条联系记录在您编辑期间已被其他用户修改并保存（%1）。\n\n"
               "选择“是”重新读取：显示其他用户保存的内容，您的修改不保存；\n"
               "选择“否”仍然保存：用您输入的内容覆盖其他用户的修改；\n"
               "选择“取消”继续编辑。")
               .arg(captions.join(QStringLiteral("、")));
  }
  const MsgButton answer = ShowMessageBox(text, QStringLiteral("保存冲突"), QMessageBox::Warning,
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  // "No" saves the typed values anyway: for a deleted row this creates it again, and for a changed
  // row it overwrites the other user's save.
  if (answer == QMessageBox::No) return m_query->postAnyway();
  // "Cancel", or closing the box, leaves the row pending exactly as it was typed.
  if (answer != QMessageBox::Yes) return false;
  if (conflict.kind() == RecordConflict::Kind::Deleted) {
    m_query->cancel();
    m_query->reloadCurrent();
    reject();
    return false;
  }
  // What the other user saved, to be edited again.
  m_query->reloadCurrent();
  m_query->edit();
  showCustomerInList(FClientName);
  m_binder->refresh();
  showDates();
  return false;
}

void ContactDialog::cxBtnYesClick() {
  // When the row is neither being inserted nor edited, OK just closes the dialog, and no log entry
  // is written.
  if (pending()) {
    try {
      // Both checks run before posting, so a row that would be refused is never sent to the
      // database.
      if (refuseOverlongText() || refuseWithoutCustomer()) return;
      bool posted = false;
      try {
        posted = m_query->post();
      } catch (const RecordConflict& conflict) {
        // A DbError raised while saving anyway, inside resolveSaveConflict, is handled by the
        // outer catch.
        posted = resolveSaveConflict(conflict);
      }
      if (!posted) return;
    } catch (const DbError& e) {
      // The row stays as typed, still being added or edited.
      ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
      return;
    }
    // In add mode FClientName holds whatever the caller set, because FormShow fills it only when
    // editing.
    const QString remark =
        (FMode == 1 ? QStringLiteral("添加了一条联系记录,联系人为") : QStringLiteral("编辑了一条联系记录,联系人为")) +
        QLatin1Char('"') + FClientName + QLatin1Char('"');
    WriteOperationLog(remark);
  }
  accept();
}

void ContactDialog::cxBtnNoClick() {
  // Dropping the pending row throws away what was typed; for a new row, it removes the inserted
  // row.
  if (pending()) m_query->cancel();
  reject();
}

bool ContactDialog::FormCloseQuery() {
  // The base form can veto the close, and in that case the pending row is kept.
  if (!BaseForm::FormCloseQuery()) return false;
  // Closed any other way than OK: what was typed is dropped.
  if (pending()) m_query->cancel();
  return true;
}

}  // namespace vm

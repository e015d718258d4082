/*
 * Edits one employee: FMode 1 starts from blank editors, and any other mode loads the record
 * FEmployeeID names. On save, btnSaveCloseClick requires a department, checks text lengths against
 * the declared Employee columns, refuses a duplicate name, and then write stores the record. In
 * add mode write appends a row to the shared employee dataset; in edit mode it edits that row in
 * the set when it can be found there, and otherwise updates the record on the connection. Dates
 * use NoDate as their blank value, and textEditors lists the boxes with a declared length limit.
 */
#include "dialogs/users/EmployeeDialog.h"

#include "core/database/ColumnLengths.h"
#include "core/database/DatabaseHelpers.h"
#include "core/users/EmployeeStore.h"
#include "platform/database/Dataset.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace vm {

namespace {

// A DateEdit built with NoDate, so that value stands for an unset date.
QDateEdit* dateEditor(QWidget* parent, const char* name) {
  auto* d = new DateEdit(EmployeeDialog::NoDate(), parent);  // the minimum shows blank: no date
  d->setObjectName(QString::fromLatin1(name));
  return d;
}

// dateOf maps NoDate to an invalid QDate and setDate maps an invalid QDate back to NoDate, so an
// unset date round-trips as null.
QDate dateOf(const QDateEdit* d) { return d->date() == EmployeeDialog::NoDate() ? QDate() : d->date(); }
void setDate(QDateEdit* d, const QDate& date) { d->setDate(date.isValid() ? date : EmployeeDialog::NoDate()); }

}  // namespace

QDate EmployeeDialog::NoDate() { return QDate(1752, 9, 14); }

EmployeeDialog::EmployeeDialog(Database& conn, Dataset* employees, QWidget* parent)
    : BaseForm(parent), m_conn(conn), m_employees(employees) {
  setWindowTitle(QStringLiteral("员工信息"));
  const auto line = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  const auto combo = [this](const char* name, bool editable) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    return c;
  };
  EdtName = line("EdtName");
  cboxDept = combo("cboxDept", false);
  CBoxDuty = combo("CBoxDuty", true);
  cboxSex = combo("cboxSex", true);
  EdtMobile = line("EdtMobile");
  EdtHomePhone = line("EdtHomePhone");
  EdtEmail = line("EdtEmail");
  EdtIDNumber = line("EdtIDNumber");
  EdtAddress = line("EdtAddress");
  DEdtBirthday = dateEditor(this, "DEdtBirthday");
  DEdtInDate = dateEditor(this, "DEdtInDate");
  DEdtOutDate = dateEditor(this, "DEdtOutDate");
  cxmRemark = new QPlainTextEdit(this);
  cxmRemark->setObjectName(QStringLiteral("cxmRemark"));
  cxmRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  btnSaveClose = new QPushButton(QStringLiteral("保存并关闭"), this);
  btnSaveClose->setObjectName(QStringLiteral("btnSaveClose"));
  btnSaveAdd = new QPushButton(QStringLiteral("保存并新增"), this);
  btnSaveAdd->setObjectName(QStringLiteral("btnSaveAdd"));
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  connect(btnSaveClose, &QPushButton::clicked, this, [this] { btnSaveCloseClick(1); });
  connect(btnSaveAdd, &QPushButton::clicked, this, [this] { btnSaveCloseClick(2); });
  connect(btnClose, &QPushButton::clicked, this, &EmployeeDialog::btn2Click);

  // FormCreate: every department, in the order the server gives them.
  try {
    // Each item carries its DeptID as data. If reading fails, the combo stays empty and every save
    // is refused for lack of a department.
    for (const DeptRecord& d : ReadDepts(m_conn)) cboxDept->addItem(d.DeptName, d.DeptID);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  // No department is selected at the start.
  cboxDept->setCurrentIndex(-1);
  connect(cboxDept, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A change to index -1 leaves FDeptID as it was; loadEmployee sets FDeptID itself.
    if (index >= 0) FDeptID = cboxDept->itemData(index).toString();
  });

  auto* grid = new QGridLayout(this);
  // Each field uses two grid columns, a label at col*2 and the editor at col*2+1; for example col
  // 1 puts the label in column 2 and the editor in column 3, and span widens the address and
  // remark rows.
  const auto put = [this, grid](int row, int col, const char* caption, QWidget* editor, int span = 1) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, col * 2);
    grid->addWidget(editor, row, col * 2 + 1, 1, span);
  };
  put(0, 0, "姓名", EdtName);
  put(0, 1, "部门", cboxDept);
  put(1, 0, "职务", CBoxDuty);
  put(1, 1, "性别", cboxSex);
  put(2, 0, "手机", EdtMobile);
  put(2, 1, "家庭电话", EdtHomePhone);
  put(3, 0, "电子邮箱", EdtEmail);
  put(3, 1, "身份证号", EdtIDNumber);
  put(4, 0, "出生日期", DEdtBirthday);
  put(4, 1, "入职时间", DEdtInDate);
  put(5, 0, "离职时间", DEdtOutDate);
  put(6, 0, "地址", EdtAddress, 3);
  put(7, 0, "备注", cxmRemark, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnSaveClose);
  buttons->addWidget(btnSaveAdd);
  buttons->addWidget(btnClose);
  grid->addLayout(buttons, 8, 0, 1, 4);
  resize(520, 380);
  // Applies the declared limits before any record is shown.
  limitLengths(nullptr);
}

// Each entry gives the line edit to limit, the widget to focus on refusal (the combo itself for
// the editable combos), the column name, the caption and the record member. Remark and the dates
// are not listed, so they get no limit here.
QList<EmployeeDialog::TextEditor> EmployeeDialog::textEditors() const {
  return {
      {EdtName, EdtName, "Name", "姓名", &EmployeeRecord::Name},
      {CBoxDuty->lineEdit(), CBoxDuty, "Duty", "职务", &EmployeeRecord::Duty},
      {cboxSex->lineEdit(), cboxSex, "Sex", "性别", &EmployeeRecord::Sex},
      {EdtMobile, EdtMobile, "Mobile", "手机", &EmployeeRecord::Mobile},
      {EdtHomePhone, EdtHomePhone, "HomePhone", "家庭电话", &EmployeeRecord::HomePhone},
      {EdtEmail, EdtEmail, "Email", "电子邮箱", &EmployeeRecord::Email},
      {EdtIDNumber, EdtIDNumber, "IDNumber", "身份证号", &EmployeeRecord::IDNumber},
      {EdtAddress, EdtAddress, "Address", "地址", &EmployeeRecord::Address},
  };
}

void EmployeeDialog::limitLengths(const EmployeeRecord* shown) {
  // Used when the column has no declared length.
  constexpr int unlimited = 32767;  // a line editor's own default
  for (const TextEditor& t : textEditors()) {
    const QString field = QString::fromLatin1(t.field);
    const int limit = DeclaredTextLength(QStringLiteral("Employee"), field);
    // Example: a declared length of 10 and a stored name of 14 characters give a max length of 14,
    // so the name loads whole.
    const int shownLength = shown ? static_cast<int>((shown->*t.text).size()) : 0;
    // Set before a longer value is: a line editor cuts its text to it.
    t.line->setMaxLength(limit > 0 ? std::max(limit, shownLength) : unlimited);
  }
}

void EmployeeDialog::FormShow() {
  BaseForm::FormShow();
  if (FMode == 1)
    clearEditors();
  else
    loadEmployee();
}

void EmployeeDialog::clearEditors() {
  for (QLineEdit* e : {EdtName, EdtMobile, EdtHomePhone, EdtEmail, EdtIDNumber, EdtAddress}) e->clear();
  // The editable combos are emptied through their current text.
  CBoxDuty->setCurrentText(QString());
  cboxSex->setCurrentText(QString());
  // Puts the limits back to the declared lengths after a longer record was shown.
  limitLengths(nullptr);
  for (QDateEdit* d : {DEdtBirthday, DEdtInDate, DEdtOutDate}) d->setDate(NoDate());
  cxmRemark->clear();
}

void EmployeeDialog::loadEmployee() {
  EmployeeRecord e;
  try {
    // If the record is not found, the editors stay as they were and no message is shown.
    if (!ReadEmployee(m_conn, FEmployeeID, &e)) return;
  } catch (const DbError& err) {
    ShowMessageBox(err.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  limitLengths(&e);
  EdtName->setText(e.Name);
  CBoxDuty->setCurrentText(e.Duty);
  cboxSex->setCurrentText(e.Sex);
  EdtMobile->setText(e.Mobile);
  EdtHomePhone->setText(e.HomePhone);
  EdtEmail->setText(e.Email);
  EdtIDNumber->setText(e.IDNumber);
  EdtAddress->setText(e.Address);
  cxmRemark->setPlainText(e.Remark);
  setDate(DEdtBirthday, e.Birthday);
  setDate(DEdtInDate, e.InDate);
  setDate(DEdtOutDate, e.OutDate);
  // If the employee's department is not in the combo, the combo goes blank and FDeptID is emptied,
  // so a save is refused until one is chosen.
  const int dept = cboxDept->findData(e.DeptID);
  cboxDept->setCurrentIndex(dept);
  FDeptID = dept >= 0 ? e.DeptID : QString();
}

// Builds the record from the editors; its ID is empty in add mode and its DeptID comes from
// FDeptID.
EmployeeRecord EmployeeDialog::typed() const {
  EmployeeRecord e;
  e.ID = FEmployeeID;
  e.DeptID = FDeptID;
  e.Name = EdtName->text();
  e.Duty = CBoxDuty->currentText();
  e.Mobile = EdtMobile->text();
  e.Address = EdtAddress->text();
  e.Remark = cxmRemark->toPlainText();
  e.Email = EdtEmail->text();
  e.IDNumber = EdtIDNumber->text();
  e.HomePhone = EdtHomePhone->text();
  e.Sex = cboxSex->currentText();
  e.Birthday = dateOf(DEdtBirthday);
  e.InDate = dateOf(DEdtInDate);
  e.OutDate = dateOf(DEdtOutDate);
  return e;
}

bool EmployeeDialog::write(const EmployeeRecord& e) {
  // Shared by the append and edit paths; an invalid date is stored as null through DateOrNull.
  const auto setFields = [this, &e] {
    Dataset& d = *m_employees;
    d.setValue(QStringLiteral("DeptID"), e.DeptID);
    d.setValue(QStringLiteral("Name"), e.Name);
    d.setValue(QStringLiteral("Duty"), e.Duty);
    d.setValue(QStringLiteral("Mobile"), e.Mobile);
    d.setValue(QStringLiteral("Address"), e.Address);
    d.setValue(QStringLiteral("Remark"), e.Remark);
    d.setValue(QStringLiteral("Email"), e.Email);
    d.setValue(QStringLiteral("IDNumber"), e.IDNumber);
    d.setValue(QStringLiteral("HomePhone"), e.HomePhone);
    d.setValue(QStringLiteral("Sex"), e.Sex);
    d.setValue(QStringLiteral("Birthday"), DateOrNull(e.Birthday));
    d.setValue(QStringLiteral("InDate"), DateOrNull(e.InDate));
    d.setValue(QStringLiteral("OutDate"), DateOrNull(e.OutDate));
  };
  try {
    // In add mode a closed set is opened on all employees first, then a row is appended with a new
    // GUID as its ID.
    if (FMode == 1) {
      if (!m_employees->isOpen()) {
        m_employees->setSql(AllEmployeesSql());
        m_employees->open();
      }
      m_employees->append();
      m_employees->setValue(QStringLiteral("ID"), NewGuidText());
      setFields();
      m_employees->post();
    } else if (m_employees->isOpen() && m_employees->locate(QStringLiteral("ID"), FEmployeeID)) {
      m_employees->edit();
      setFields();
      m_employees->post();
    } else {
      UpdateEmployee(m_conn, e);
    }
    return true;
  } catch (const DbError& err) {
    // Nothing half-written stays behind; what was typed stays in the dialog.
    if (m_employees->isOpen() && m_employees->state() != Dataset::State::Browse) m_employees->cancel();
    ShowMessageBox(err.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return false;
  }
}

void EmployeeDialog::btnSaveCloseClick(int tag) {
  const auto refuse = [this](const QString& text, QWidget* focus) {
    ShowMessageBox(text, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    focus->setFocus();
  };
  // The department is checked before anything else is read.
  if (cboxDept->currentIndex() < 0) {
    refuse(QStringLiteral("请选择一个部门。"), cboxDept);
    return;
  }
  const EmployeeRecord e = typed();
  // The overlong field is matched to its editor for the caption and the focus; a field with no
  // entry in textEditors is named by its column, and the focus goes to the department combo.
  if (const auto overlong = FindOverlongEmployeeText(e)) {
    for (const TextEditor& t : textEditors())
      if (overlong->field == QLatin1String(t.field)) {
        refuse(OverlongTextMessage(QString::fromUtf8(t.caption), *overlong), t.widget);
        return;
      }
    refuse(OverlongTextMessage(overlong->field, *overlong), cboxDept);
    return;
  }
  try {
    // In edit mode the employee's own ID is excluded, so keeping the same name passes.
    if (EmployeeNameExists(m_conn, EdtName->text(), FMode == 2 ? FEmployeeID : QString())) {
      refuse(QStringLiteral("当前用户名已经存在!"), EdtName);
      return;
    }
  } catch (const DbError& err) {
    ShowMessageBox(err.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  if (!write(e)) return;
  if (tag == 1) {
    accept();
  } else {
    // Save-and-add clears the editors, switches to add mode and drops the ID so that the next save
    // appends. The department combo is not cleared, so the same department stays chosen.
    clearEditors();
    FMode = 1;
    FEmployeeID.clear();
  }
}

}  // namespace vm

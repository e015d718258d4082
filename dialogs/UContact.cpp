#include "dialogs/UContact.h"

#include "core/AppState.h"
#include "core/ColumnLengths.h"
#include "core/ContactStore.h"
#include "core/DataModule.h"
#include "core/DbHelpers.h"
#include "core/RecordEditorStore.h"
#include "dialogs/DictionaryCombos.h"
#include "platform/Clock.h"
#include "platform/Dataset.h"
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

TFContact::TFContact(QWidget* parent, Dataset* query)
    : TFbase(parent), m_query(query ? query : DM->QryContact), m_binder(new FieldBinder(m_query, this)) {
  setObjectName(QStringLiteral("FContact"));
  setWindowTitle(QStringLiteral("联系内容窗口"));
  // Memos keep CR LF line breaks, as the export expects them.
  m_binder->setStoreCrLf(true);
  m_binder->setLengthLimits([](const QString& field) { return DeclaredTextLength(QStringLiteral("CONTACT"), field); });
  auto* grid = new QGridLayout(this);
  const auto label = [&](const QString& caption, int row, int col) {
    grid->addWidget(new QLabel(caption, this), row, col, Qt::AlignLeft | Qt::AlignTop);
  };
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
  grid->addLayout(buttons, 8, 0, 1, 4);
  connect(cxBtnYes, &QPushButton::clicked, this, &TFContact::cxBtnYesClick);
  connect(cxBtnNo, &QPushButton::clicked, this, &TFContact::cxBtnNoClick);
  resize(560, 460);
}

TFContact::~TFContact() = default;

QDateTimeEdit* TFContact::dateTimeEdit(const QString& name, const QString& field) {
  // As in the bound date editors, the minimum stands for "no date".
  auto* e = new DateTimeEdit(FieldBinder::emptyDate().startOfDay(), this);
  e->setObjectName(name);
  m_dates << qMakePair(e, field);
  connect(e, &QDateTimeEdit::dateTimeChanged, this, [this, e, field](const QDateTime& t) {
    if (m_showingDates || !pending()) return;
    m_query->setValue(field, t == e->minimumDateTime() ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(t));
  });
  return e;
}

QString TFContact::GetClientName(Database& conn, const QString& clientId) {
  QString name;
  try {
    vm::GetClientName(conn, clientId, name);
  } catch (const DbError&) {
    name.clear();
  }
  return name;
}

void TFContact::showCustomerInList(const QString& name) {
  // The list's name column comes from its join with CLIENTINFO, which a
  // row added or edited here does not run again; only CONTACT is written.
  const int column = m_query->fieldIndex(QStringLiteral("XClientName"));
  if (column < 0 || m_query->value(column).toString() == name) return;
  m_query->setValue(column, name);
}

bool TFContact::pending() const {
  const Dataset::State s = m_query->state();
  return s == Dataset::State::Insert || s == Dataset::State::Edit;
}

void TFContact::fillLists() {
  LoadComboFromBoxCfg(cxClientType, QStringLiteral("客户性质"));
  LoadComboFromBoxCfg(cxContactType, QStringLiteral("联系性质"));
  LoadComboFromBoxCfg(cxContactMode, QStringLiteral("联系方式"));
  LoadComboFromBoxCfg(cxContactCourse, QStringLiteral("联系进程"));
}

void TFContact::showDates() {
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

void TFContact::FormShow() {
  TFbase::FormShow();
  fillLists();
  try {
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

bool TFContact::refuseOverlongText() {
  const auto overlong = FindOverlongText(*m_query, QStringLiteral("CONTACT"));
  if (!overlong) return false;
  // The caption is the label left of the field's editor.
  QString caption = overlong->field;
  auto* grid = qobject_cast<QGridLayout*>(layout());
  for (QWidget* w : findChildren<QWidget*>()) {
    if (!grid || m_binder->fieldOf(w).compare(overlong->field, Qt::CaseInsensitive) != 0) continue;
    int row = 0, col = 0, rows = 0, cols = 0;
    const int at = grid->indexOf(w);
    if (at < 0) continue;
    grid->getItemPosition(at, &row, &col, &rows, &cols);
    if (QLayoutItem* item = col > 0 ? grid->itemAtPosition(row, col - 1) : nullptr)
      if (auto* l = qobject_cast<QLabel*>(item->widget())) caption = l->text().remove(QLatin1Char(':')).remove(QChar(0xFF1A));
  }
  ShowMessageBox(OverlongTextMessage(caption, *overlong), QStringLiteral("提示"), QMessageBox::Warning,
                 QMessageBox::Ok, this);
  return true;
}

void TFContact::cxBtnYesClick() {
  if (pending()) {
    try {
      if (refuseOverlongText()) return;
      if (!m_query->post()) return;
    } catch (const DbError& e) {
      // The row stays as typed, still being added or edited.
      ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
      return;
    }
    const QString remark =
        (FMode == 1 ? QStringLiteral("添加了一条联系记录,联系人为") : QStringLiteral("编辑了一条联系记录,联系人为")) +
        QLatin1Char('"') + FClientName + QLatin1Char('"');
    WriteOperationLog(remark);
  }
  accept();
}

void TFContact::cxBtnNoClick() {
  if (pending()) m_query->cancel();
  reject();
}

bool TFContact::FormCloseQuery() {
  if (!TFbase::FormCloseQuery()) return false;
  // Closed any other way than OK: what was typed is dropped.
  if (pending()) m_query->cancel();
  return true;
}

}  // namespace vm

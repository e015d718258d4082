/*
 * Builds a small frameless, always-on-top tool window for the automatic numbering pattern and
 * counter kept in ProgramOptions. Typing only updates two pending fields: the format on every text
 * change, and the counter only when the typed text parses as an integer. btnOKClick checks the
 * pending pattern with IsValidAutoIDFormat and only then copies both values into ProgramOptions.
 * Losing window activation closes the panel, and because it is deleted on close, values not
 * confirmed are lost with it.
 */
#include "mainwindow/editor/CustomerNumberPanel.h"

#include "core/app/ProgramOptions.h"
#include "core/numbering/CustomerNumber.h"
#include "platform/ui/MessageBox.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace vm {

CustomerNumberPanel::CustomerNumberPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("CustomerNumberPanel"));
  // Together with the close() in event(), this destroys the panel once it loses activation, so
  // each opening needs a new instance.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(193, 98);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  setPalette(pal);
  // The pending values start from the stored options, so pressing "确定" without edits stores them
  // unchanged.
  FAutoIDFormatEdit = ProgramOptions.AutoIDFormat;
  FAutoIDCountEdit = ProgramOptions.AutoIDCount;

  auto* l1 = new QLabel(QStringLiteral("显示格式"), this);
  l1->setGeometry(8, 8, 116, 13);
  edtFormat = new QLineEdit(ProgramOptions.AutoIDFormat, this);
  edtFormat->setObjectName(QStringLiteral("edtFormat"));
  edtFormat->setGeometry(7, 23, 89, 21);
  auto* l2 = new QLabel(QStringLiteral("记数值(在此基础累加)"), this);
  l2->setGeometry(8, 49, 116, 13);  // wide enough for its caption
  edtCount = new QLineEdit(QString::number(ProgramOptions.AutoIDCount), this);
  edtCount->setObjectName(QStringLiteral("edtCount"));
  edtCount->setGeometry(7, 67, 89, 21);
  btnHelp1 = new QToolButton(this);
  btnHelp1->setText(QStringLiteral("?"));
  btnHelp1->setAutoRaise(true);
  btnHelp1->setGeometry(99, 22, 23, 22);
  btnHelp2 = new QToolButton(this);
  btnHelp2->setText(QStringLiteral("?"));
  btnHelp2->setAutoRaise(true);
  btnHelp2->setGeometry(98, 66, 23, 22);
  btnOK = new QPushButton(QStringLiteral("确定"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(128, 22, 57, 66);
  setTabOrder(edtFormat, edtCount);
  setTabOrder(edtCount, btnOK);

  connect(edtFormat, &QLineEdit::textChanged, this, &CustomerNumberPanel::FormatChanged);
  // textEdited fires only on user typing, not on programmatic setText, unlike the format box's
  // textChanged.
  connect(edtCount, &QLineEdit::textEdited, this, &CustomerNumberPanel::CountChanged);
  connect(btnHelp1, &QToolButton::clicked, this, &CustomerNumberPanel::HelpClick);
  connect(btnHelp2, &QToolButton::clicked, this, &CustomerNumberPanel::HelpClick);
  connect(btnOK, &QPushButton::clicked, this, &CustomerNumberPanel::btnOKClick);
}

void CustomerNumberPanel::FormatChanged(const QString& text) { FAutoIDFormatEdit = text; }

// Surrounding spaces are ignored, so " 42 " counts as 42. Empty or non-numeric text, such as
// "12a", shows a warning and leaves the last valid counter in place.
void CustomerNumberPanel::CountChanged(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (ok) {
    FAutoIDCountEdit = n;
    return;
  }
  ShowMessageBox(QStringLiteral("请输入有效数字"), QString(), QMessageBox::Warning, QMessageBox::Ok, this);
}

void CustomerNumberPanel::HelpClick() {
  ShowMessageBox(
      QStringLiteral("说明：     此数值在添加一条记录后会自动增加          \r\n      \r\n           "
                     "程序正常关闭后会保存在配置文件中。\r\n          \r\n           请输入数字，不要含有字符。"),
      QString(), QMessageBox::Information, QMessageBox::Ok, this);
}

// The panel stays open after a successful store. It closes only when it loses activation.
void CustomerNumberPanel::btnOKClick() {
  // A pattern that cannot number one integer would break every new record.
  if (!IsValidAutoIDFormat(FAutoIDFormatEdit)) {
    ShowMessageBox(InvalidAutoIDFormatText(FAutoIDFormatEdit), QStringLiteral("提示"), QMessageBox::Warning,
                   QMessageBox::Ok, this);
    return;
  }
  // The counter is written together with the pattern, even when only the pattern was edited.
  ProgramOptions.AutoIDFormat = FAutoIDFormatEdit;
  ProgramOptions.AutoIDCount = FAutoIDCountEdit;
}

bool CustomerNumberPanel::event(QEvent* event) {
  // The event is consumed here, so deactivation never reaches QWidget::event.
  if (event->type() == QEvent::WindowDeactivate) {
    close();
    return true;
  }
  return QWidget::event(event);
}

void CustomerNumberPanel::paintEvent(QPaintEvent* event) {
  // The base painting runs first, so the bevel lines are drawn over the filled background.
  QWidget::paintEvent(event);
  QPainter p(this);
  // The bevel around the whole client area.
  p.setPen(QColor(255, 255, 255));
  p.drawLine(0, 0, width() - 1, 0);
  p.drawLine(0, 0, 0, height() - 1);
  p.setPen(QColor(160, 160, 160));
  p.drawLine(width() - 1, 0, width() - 1, height() - 1);
  p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

}  // namespace vm

#include "sms/ui/AddNumberDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "platform/ui/MessageBox.h"

namespace vm {

MobileNumberEdit::MobileNumberEdit(QWidget* parent) : QLineEdit(parent) {
  // A fixed "1", two digits, "_", four digits, "_", four digits; "_" is also
  // the blank.
  setInputMask(QStringLiteral("199_9999_9999;_"));
}

bool MobileNumberEdit::ValidateEdit() {
  if (hasAcceptableInput()) return true;
  QApplication::beep();
  ShowMessageBox(QStringLiteral("请正确输入手机号码!"), QString(), QMessageBox::NoIcon, QMessageBox::Ok, this);
  setFocus();
  return false;
}

AddNumberDialog::AddNumberDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("输入号码"));
  setFixedSize(300, 150);
  auto* label = new QLabel(QStringLiteral("请输入要发送的手机号码"), this);
  label->setGeometry(19, 30, 260, 24);
  edtNumber = new MobileNumberEdit(this);
  edtNumber->setGeometry(19, 64, 177, 35);
  // Where the face is missing its stand-in may be wider: shrink it until a
  // whole number fits the edit.
  QFont font(QStringLiteral("MS Serif"), 18);
  while (font.pointSize() > 8 &&
         QFontMetrics(font).horizontalAdvance(QStringLiteral("188_8888_8888")) > edtNumber->width() - 10)
    font.setPointSize(font.pointSize() - 1);
  edtNumber->setFont(font);
  btn1 = new QPushButton(QStringLiteral("确认"), this);
  btn1->setGeometry(205, 58, 80, 26);
  btn1->setDefault(true);
  btn2 = new QPushButton(QStringLiteral("取消"), this);
  btn2->setGeometry(205, 92, 80, 26);
  setTabOrder(edtNumber, btn1);
  setTabOrder(btn1, btn2);
  edtNumber->setFocus();

  connect(btn1, &QPushButton::clicked, this, [this] {
    if (edtNumber->ValidateEdit()) accept();
  });
  connect(btn2, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace vm

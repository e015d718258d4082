#include "dialogs/UMinIcon.h"

#include "dialogs/Unotice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

TFMinIcon::TFMinIcon(bool& isShowMinIcon, int& minIconType, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_isShowMinIcon(isShowMinIcon),
      m_minIconType(minIconType) {
  setWindowTitle(QStringLiteral("系统提示"));
  imgIcon = new QLabel(this);
  imgIcon->setPixmap(NoticePixmap(NoticePicture::Question));
  lblPrompt = new QLabel(QStringLiteral("缩小到系统托盘,还是直接退出？"), this);
  btnIcon = new QPushButton(QStringLiteral("缩小到托盘(&T)"), this);
  btnExit = new QPushButton(QStringLiteral("退出(&X)"), this);
  btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  chkNotAsk = new QCheckBox(QStringLiteral("不再问我"), this);
  btnIcon->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(imgIcon);
  top->addWidget(lblPrompt, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkNotAsk);
  buttons->addStretch(1);
  buttons->addWidget(btnIcon);
  buttons->addWidget(btnExit);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnIcon, &QPushButton::clicked, this, &TFMinIcon::btnIconClick);
  connect(btnExit, &QPushButton::clicked, this, &TFMinIcon::btnExitClick);
  connect(btnCancel, &QPushButton::clicked, this, &TFMinIcon::btnCancelClick);
  connect(chkNotAsk, &QCheckBox::clicked, this, &TFMinIcon::chkNotAskClick);
}

void TFMinIcon::showEvent(QShowEvent* event) {
  chkNotAsk->setChecked(!m_isShowMinIcon);
  QDialog::showEvent(event);
}

void TFMinIcon::btnIconClick() {
  m_minIconType = MinIconTray;
  done(mrYes);
}

void TFMinIcon::btnExitClick() {
  m_minIconType = MinIconExit;
  done(mrOk);
}

void TFMinIcon::btnCancelClick() { done(mrCancel); }

void TFMinIcon::reject() { done(mrCancel); }

void TFMinIcon::chkNotAskClick() { m_isShowMinIcon = !chkNotAsk->isChecked(); }

}  // namespace vm

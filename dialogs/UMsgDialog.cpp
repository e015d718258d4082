#include "dialogs/UMsgDialog.h"

#include "dialogs/Unotice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

TFMsgDialog::TFMsgDialog(QWidget* owner, const QString& caption, const QString& text, int mode,
                         bool* isShowMsgSort)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_mode(mode),
      m_isShowMsgSort(isShowMsgSort) {
  setWindowTitle(caption);
  imgIcon = new QLabel(this);
  imgIcon->setPixmap(NoticePixmap(NoticePicture::Question));
  lblView = new QLabel(text, this);
  lblView->setTextFormat(Qt::PlainText);
  lblView->setWordWrap(true);
  lblView->setMinimumWidth(260);
  btnYes = new QPushButton(QStringLiteral("是(&T)"), this);
  btnNo = new QPushButton(QStringLiteral("否(&X)"), this);
  btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  chkNotAsk = new QCheckBox(QStringLiteral("不再问我"), this);
  btnYes->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(imgIcon, 0, Qt::AlignTop);
  top->addWidget(lblView, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkNotAsk);
  buttons->addStretch(1);
  buttons->addWidget(btnYes);
  buttons->addWidget(btnNo);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnYes, &QPushButton::clicked, this, &TFMsgDialog::btnYesClick);
  connect(btnNo, &QPushButton::clicked, this, &TFMsgDialog::btnNoClick);
  connect(btnCancel, &QPushButton::clicked, this, &TFMsgDialog::btnCancelClick);
  connect(chkNotAsk, &QCheckBox::clicked, this, &TFMsgDialog::chkNotAskClick);
}

void TFMsgDialog::showEvent(QShowEvent* event) {
  if (bindsOption()) chkNotAsk->setChecked(!*m_isShowMsgSort);
  QDialog::showEvent(event);
}

void TFMsgDialog::btnYesClick() { done(mrYes); }
void TFMsgDialog::btnNoClick() { done(mrNo); }
void TFMsgDialog::btnCancelClick() { done(mrCancel); }
void TFMsgDialog::reject() { done(mrCancel); }

void TFMsgDialog::chkNotAskClick() {
  if (bindsOption()) *m_isShowMsgSort = !chkNotAsk->isChecked();
}

}  // namespace vm

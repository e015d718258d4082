/*
 * Wires up the yes/no/cancel question that DontAskAgainDialog builds. The base's widgets get local
 * names, and each button click ends the dialog with its Result code. In mode 1 with a non-null
 * option pointer, the check box shows the inverse of the caller-owned flag and writes it back.
 */
#include "dialogs/common/SelfClosingQuestion.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace vm {

SelfClosingQuestion::SelfClosingQuestion(QWidget* owner, const QString& caption, const QString& text, int mode, bool* isShowMsgSort)
    : DontAskAgainDialog(owner, caption, text, QStringLiteral("是(&T)"), QStringLiteral("否(&X)"),
                         QStringLiteral("取消(&C)")),
      imgIcon(m_picture),
      lblView(m_text),
      btnYes(m_first),
      btnNo(m_second),
      btnCancel(m_cancel),
      chkNotAsk(m_notAsk),
      m_mode(mode),
      m_isShowMsgSort(isShowMsgSort) {
  lblView->setWordWrap(true);
  lblView->setMinimumWidth(260);
  connect(btnYes, &QPushButton::clicked, this, &SelfClosingQuestion::btnYesClick);
  connect(btnNo, &QPushButton::clicked, this, &SelfClosingQuestion::btnNoClick);
  connect(chkNotAsk, &QCheckBox::clicked, this, &SelfClosingQuestion::chkNotAskClick);
}

void SelfClosingQuestion::showEvent(QShowEvent* event) {
  // Checked means the flag is false, and the box is set from the caller's option each time the
  // dialog appears.
  if (bindsOption()) chkNotAsk->setChecked(!*m_isShowMsgSort);
  QDialog::showEvent(event);
}

void SelfClosingQuestion::btnYesClick() { done(mrYes); }
void SelfClosingQuestion::btnNoClick() { done(mrNo); }
void SelfClosingQuestion::btnCancelClick() { done(mrCancel); }

void SelfClosingQuestion::chkNotAskClick() {
  // Without the bound option, clicking the box changes only the box itself.
  if (bindsOption()) *m_isShowMsgSort = !chkNotAsk->isChecked();
}

}  // namespace vm

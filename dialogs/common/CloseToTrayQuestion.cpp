#include "dialogs/common/CloseToTrayQuestion.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace vm {

CloseToTrayQuestion::CloseToTrayQuestion(bool& isShowMinIcon, int& minIconType, QWidget* parent, bool trayAvailable)
    : DontAskAgainDialog(parent, QStringLiteral("系统提示"),
                         trayAvailable ? QStringLiteral("缩小到系统托盘,还是直接退出？")
                                       : QStringLiteral("缩小到任务栏,还是直接退出？"),
                         trayAvailable ? QStringLiteral("缩小到托盘(&T)") : QStringLiteral("最小化(&M)"),
                         QStringLiteral("退出(&X)"), QStringLiteral("取消(&C)")),
      lblPrompt(m_text),
      imgIcon(m_picture),
      btnIcon(m_first),
      btnExit(m_second),
      btnCancel(m_cancel),
      chkNotAsk(m_notAsk),
      m_isShowMinIcon(isShowMinIcon),
      m_minIconType(minIconType) {
  connect(btnIcon, &QPushButton::clicked, this, &CloseToTrayQuestion::btnIconClick);
  connect(btnExit, &QPushButton::clicked, this, &CloseToTrayQuestion::btnExitClick);
  connect(chkNotAsk, &QCheckBox::clicked, this, &CloseToTrayQuestion::chkNotAskClick);
}

void CloseToTrayQuestion::showEvent(QShowEvent* event) {
  chkNotAsk->setChecked(!m_isShowMinIcon);
  QDialog::showEvent(event);
}

void CloseToTrayQuestion::btnIconClick() {
  m_minIconType = MinIconTray;
  done(mrYes);
}

void CloseToTrayQuestion::btnExitClick() {
  m_minIconType = MinIconExit;
  done(mrOk);
}

void CloseToTrayQuestion::btnCancelClick() { done(mrCancel); }

void CloseToTrayQuestion::chkNotAskClick() { m_isShowMinIcon = !chkNotAsk->isChecked(); }

}  // namespace vm

#include "dialogs/common/BaseForm.h"

#include <QCloseEvent>
#include <QFont>
#include <QPalette>
#include <QPointer>

namespace vm {

BaseForm::BaseForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Fbase"));
  setAttribute(Qt::WA_DeleteOnClose);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, BackgroundColor());
  setPalette(pal);
  setAutoFillBackground(true);
  // Height -15 at 120 pixels per inch: a 9-point face.
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(9);
  setFont(f);
}

BaseForm::~BaseForm() = default;

QColor BaseForm::BackgroundColor() { return QColor(0xF0, 0xF0, 0xF0); }

void BaseForm::showEvent(QShowEvent* event) {
  m_closeRan = false;
  QDialog::showEvent(event);
  FormShow();
}

bool BaseForm::runClose() {
  if (m_closeRan) return true;
  if (!FormCloseQuery()) return false;
  m_closeRan = true;
  CloseAction action = CloseAction::Hide;
  FormClose(action);
  m_freeWanted = action == CloseAction::Free;
  // Inside exec() the window stays until exec() has returned.
  if (!m_inExec) setAttribute(Qt::WA_DeleteOnClose, m_freeWanted);
  if (m_freeWanted && !m_destroyRan) {
    m_destroyRan = true;
    FormDestroy();
  }
  return true;
}

void BaseForm::closeEvent(QCloseEvent* event) {
  if (!runClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void BaseForm::done(int result) {
  if (!runClose()) return;
  QDialog::done(result);
}

int BaseForm::exec() {
  setAttribute(Qt::WA_DeleteOnClose, false);
  m_inExec = true;
  m_freeWanted = false;
  QPointer<BaseForm> guard(this);
  const int result = QDialog::exec();
  if (!guard) return result;
  m_inExec = false;
  // Freed once control is back in the opener's loop, unless the opener
  // frees it first (a deleted object's pending deletion is dropped).
  if (m_freeWanted) deleteLater();
  return result;
}

}  // namespace vm

/*
 * Builds the dialog shape shared by the "不再问我" questions: the question picture beside the text on
 * top, then a row with the check box on the left and the three buttons on the right. The
 * constructor connects only the cancel button; the other two buttons and the check box are reached
 * through the protected members.
 */
#include "dialogs/common/DontAskAgainDialog.h"

#include "dialogs/common/DesktopNotice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

DontAskAgainDialog::DontAskAgainDialog(QWidget* parent, const QString& caption, const QString& text,
                                       const QString& first, const QString& second, const QString& cancel)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(caption);
  m_picture = new QLabel(this);
  m_picture->setPixmap(NoticePixmap(NoticePicture::Question));
  m_text = new QLabel(text, this);
  // Plain text, so markup in the question is shown as typed and never rendered.
  m_text->setTextFormat(Qt::PlainText);
  m_first = new QPushButton(first, this);
  m_second = new QPushButton(second, this);
  m_cancel = new QPushButton(cancel, this);
  m_notAsk = new QCheckBox(QStringLiteral("不再问我"), this);
  // Enter answers with the first button.
  m_first->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(m_picture, 0, Qt::AlignTop);
  top->addWidget(m_text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_notAsk);
  buttons->addStretch(1);
  buttons->addWidget(m_first);
  buttons->addWidget(m_second);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The dialog takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Cancel gives mrCancel, the same code reject() gives for Esc and the close box, so callers see
  // one answer for all three.
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

}  // namespace vm

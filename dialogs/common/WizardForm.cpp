/*
 * Builds the wizard base form: a fixed-height GradientBox banner with a bold title label over a
 * subtitle label, a sunken line, and an empty body layout that derived forms fill through
 * bodyLayout(). The banner's gradient starts from FormColor, the same colour that fills the form's
 * window.
 */
#include "dialogs/common/WizardForm.h"

#include "dialogs/common/PaintGradient.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vm {

GradientBox::GradientBox(QWidget* parent) : QWidget(parent) {
  setFixedHeight(WizardForm::BannerHeight);
  // The gradient covers every pixel, so Qt does not need to erase the background before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintGradient(p, 1, WizardForm::FormColor, WizardForm::BannerToColor, rect());
}

WizardForm::WizardForm(QWidget* parent) : QDialog(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ColorFromTColor(FormColor));
  setPalette(pal);
  setAutoFillBackground(true);

  PaintBox = new GradientBox(this);
  PaintBox->setObjectName(QStringLiteral("PaintBox"));
  lbl2 = new QLabel(PaintBox);
  lbl2->setObjectName(QStringLiteral("lbl2"));
  QFont titleFont = lbl2->font();
  titleFont.setBold(true);
  lbl2->setFont(titleFont);
  lbl1 = new QLabel(PaintBox);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  // Translucent labels let the banner's gradient show behind the text.
  for (QLabel* l : {lbl2, lbl1}) l->setAttribute(Qt::WA_TranslucentBackground);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addStretch();
  texts->addWidget(lbl2);
  texts->addWidget(lbl1);
  texts->addStretch();
  auto* banner = new QHBoxLayout(PaintBox);
  banner->setContentsMargins(16, 0, 10, 0);
  banner->addLayout(texts, 1);

  Bevel = new QFrame(this);
  Bevel->setObjectName(QStringLiteral("Bevel"));
  Bevel->setFrameShape(QFrame::HLine);
  Bevel->setFrameShadow(QFrame::Sunken);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(PaintBox);
  outer->addWidget(Bevel);
  m_body = new QVBoxLayout;
  m_body->setContentsMargins(12, 10, 12, 10);
  // Stretch factor 1 gives the body all the spare height, while the banner and the line keep their
  // own sizes.
  outer->addLayout(m_body, 1);
}

QLayout* WizardForm::bannerLayout() const { return PaintBox->layout(); }

}  // namespace vm

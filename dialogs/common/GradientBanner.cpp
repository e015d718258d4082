/*
 * Lays out a bold title and indented text lines over a top-to-bottom gradient painted across the
 * whole widget.
 */
#include "dialogs/common/GradientBanner.h"

#include "dialogs/common/PaintGradient.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vm {

GradientBanner::GradientBanner(const QString& title, const QStringList& lines, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PaintBox"));
  // paintEvent covers every pixel, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_title = new QLabel(title, this);
  QFont bold = m_title->font();
  bold.setBold(true);
  m_title->setFont(bold);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 12, 8);
  layout->setSpacing(4);
  layout->addWidget(m_title);
  for (const QString& line : lines) {
    auto* label = new QLabel(line, this);
    // Indents each line under the title.
    label->setContentsMargins(16, 0, 0, 0);
    m_lines << label;
    layout->addWidget(label);
  }
  for (QLabel* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TranslucentBackground);
  setMinimumHeight(61);
}

void GradientBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Style 1 runs top to bottom, from white to ToColor, over the widget's whole rectangle.
  PaintGradient(p, 1, 0xFFFFFF, ToColor, rect());
}

}  // namespace vm

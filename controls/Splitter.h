#pragma once
// A splitter whose bar shows a grip of five dots in its middle. Everything
// but the painting of the bar is QSplitter's.

#include <QColor>
#include <QRect>
#include <QSplitter>
#include <QSplitterHandle>

class QPainter;

namespace vm {

// Paints a splitter bar into `rect`: filled with `fill`, and five 2 x 2 dots
// (top-left pixel `shadow`, the other three `highlight`) 3 pixels apart
// around the centre, one above the other on a vertical bar, side by side on
// a horizontal one. Dots that do not fit are clipped to the rectangle.
void PaintSplitterGrip(QPainter& painter, const QRect& rect, bool verticalBar, const QColor& fill, const QColor& shadow,
                       const QColor& highlight);

class SplitterHandle : public QSplitterHandle {
  Q_OBJECT
 public:
  SplitterHandle(Qt::Orientation orientation, QSplitter* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class Splitter : public QSplitter {
  Q_OBJECT
 public:
  explicit Splitter(QWidget* parent = nullptr);
  explicit Splitter(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  QSplitterHandle* createHandle() override;
};

}  // namespace vm

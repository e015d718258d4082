#pragma once
// The small pieces of the query tool's window that Qt has no widget for: a
// panel with a raised inner and lowered outer bevel, a rounded shape, and the
// two pictures (the window's emblem and the find button's glyph).

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QWidget>

namespace vm {

class BevelPanel : public QFrame {
 public:
  explicit BevelPanel(const QColor& colour, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A rounded rectangle filled and outlined in the given colours; it paints
// behind its siblings when it is lowered.
class RoundedShape : public QWidget {
 public:
  RoundedShape(const QColor& fill, const QColor& outline, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_fill;
  QColor m_outline;
};

QPixmap ZipcodeEmblem();    // 32 x 32
QPixmap FindButtonGlyph();  // 16 x 16

}  // namespace vm

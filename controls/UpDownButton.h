#pragma once
// A pair of arrow buttons that step a position within a range, as the month
// and year steppers of the lunar month view use them.

#include <QWidget>

namespace vm {

class UpDownButton : public QWidget {
  Q_OBJECT
 public:
  explicit UpDownButton(QWidget* parent = nullptr);

  int Min() const { return m_min; }
  int Max() const { return m_max; }
  void SetRange(int min, int max);
  int Position() const { return m_position; }
  void SetPosition(int position);  // clamped to the range

  QRect UpRect() const;
  QRect DownRect() const;

 signals:
  // A click on either arrow, after the position moved (it stays at the end
  // of the range).
  void Clicked(bool up);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int m_min = 0;
  int m_max = 100;
  int m_position = 0;
  int m_pressed = 0;  // 1 up, -1 down
};

}  // namespace vm

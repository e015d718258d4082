#pragma once
// The hint window of the month calendar: a borderless pop-up that stays on
// top, lets mouse clicks through and lays out "caption=value" lines with red
// captions.

#include <QWidget>

namespace vm {

class CalendarHint : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarHint(QWidget* parent = nullptr);

  QString Text() const { return m_text; }
  // Lays the text out again and sizes the window; an empty text hides it.
  void SetText(const QString& text);
  int Alpha() const { return m_alpha; }
  void SetAlpha(int alpha);  // 0..255 opacity

  // Laid-out lines, for the painting and for tests.
  struct Line {
    QString caption;  // "公元:" or empty
    QString value;
  };
  const QList<Line>& Lines() const { return m_lines; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
  QList<Line> m_lines;
  int m_captionWidth = 0;
  int m_alpha = 255;
};

}  // namespace vm

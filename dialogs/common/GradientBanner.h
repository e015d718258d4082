#pragma once
// The banner along the top of the batch windows: a gradient from white to
// $DCCDC7 (style 1, top to bottom), a bold title and lines of text under it.

#include <QWidget>

class QLabel;

namespace vm {

class GradientBanner : public QWidget {
  Q_OBJECT
 public:
  GradientBanner(const QString& title, const QStringList& lines, QWidget* parent = nullptr);

  static constexpr int ToColor = 14470599;  // $DCCDC7

  QLabel* title() const { return m_title; }
  // The text lines, top to bottom.
  QList<QLabel*> lines() const { return m_lines; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_title;
  QList<QLabel*> m_lines;
};

}  // namespace vm

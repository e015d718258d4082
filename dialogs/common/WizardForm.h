#pragma once
// Base form of the wizards: a gradient banner along the top with a title and
// a subtitle, a thin line below it, and the form's own content underneath.
// Closing the form frees it.

#include <QDialog>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace vm {

// The banner area: paints PaintGradient top to bottom across its client area.
class GradientBox : public QWidget {
  Q_OBJECT
 public:
  explicit GradientBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class WizardForm : public QDialog {
  Q_OBJECT
 public:
  explicit WizardForm(QWidget* parent = nullptr);

  static constexpr int BannerHeight = 61;
  static constexpr int FormColor = 15790320;      // the form's background
  static constexpr int BannerToColor = 14470599;  // the banner's bottom colour

  GradientBox* PaintBox;
  QFrame* Bevel;
  QLabel* lbl2;  // title
  QLabel* lbl1;  // subtitle

 protected:
  // Derived forms put their controls here, below the banner.
  QVBoxLayout* bodyLayout() const { return m_body; }
  // The banner's own row: title and subtitle on the left; derived forms may
  // add a picture at the right.
  QLayout* bannerLayout() const;

 private:
  QVBoxLayout* m_body;
};

}  // namespace vm

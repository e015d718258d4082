#pragma once
// The small panel under the customer-number box: the number pattern and the
// counter, confirmed with "确定". It closes itself when it loses the
// activation; what was not confirmed is dropped.

#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace vm {

class CustomerNumberPanel : public QWidget {
  Q_OBJECT
 public:
  explicit CustomerNumberPanel(QWidget* parent = nullptr);

  // Format box and counter box changes.
  void FormatChanged(const QString& text);
  void CountChanged(const QString& text);
  // "确定": stores a valid pattern and the last valid counter.
  void btnOKClick();
  void HelpClick();

  QString pendingFormat() const { return FAutoIDFormatEdit; }
  int pendingCount() const { return FAutoIDCountEdit; }

  QLineEdit* edtFormat;
  QLineEdit* edtCount;
  QToolButton* btnHelp1;
  QToolButton* btnHelp2;
  QPushButton* btnOK;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FAutoIDFormatEdit;
  int FAutoIDCountEdit = 0;
};

}  // namespace vm

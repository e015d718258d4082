#pragma once
// The shape both "不再问我" questions share: a question picture, the text,
// "不再问我" on the left and three buttons on the right, the first of them
// the default. The close box and Esc answer with the third (cancel) button.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vm {

class DontAskAgainDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int mrCancel = 2;

 public slots:
  void reject() override { done(mrCancel); }

 protected:
  DontAskAgainDialog(QWidget* parent, const QString& caption, const QString& text, const QString& first,
                     const QString& second, const QString& cancel);

  QLabel* m_picture;
  QLabel* m_text;
  QPushButton* m_first;
  QPushButton* m_second;
  QPushButton* m_cancel;
  QCheckBox* m_notAsk;
};

}  // namespace vm

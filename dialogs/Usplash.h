#pragma once
// The splash window shown while the program connects and checks the schema.

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace vm {

class TfrmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* parent = nullptr);

  void BeginLoad();
  void SetStatus(const QString& text, int percent);
  void EndLoad();
  void ShowStep();

  QString statusText() const;
  int percent() const;
  QString versionText() const;
  bool closeAllowed() const;

  // Pause of each step, so every stage is seen (150 ms; tests set 0).
  static int StepPauseMs;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* lblStatus;
  QLabel* lblVersion;
  QLabel* Label3;
  QProgressBar* Gauge1;
  QTimer* Timer1;
  bool m_shownOnce = false;
};

}  // namespace vm

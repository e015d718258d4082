#pragma once
// The splash window shown while the program connects and checks the schema.
// It stays on top of other programs, so it steps aside whenever one of our
// own windows (a question, the connection wizard) is up: nothing the user
// must answer may open behind it.

#include <QSet>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace vm {

class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SplashScreen(QWidget* parent = nullptr);

  void BeginLoad();
  void SetStatus(const QString& text, int percent);
  void EndLoad();
  void ShowStep();

  QString statusText() const;
  int percent() const;
  QString versionText() const;
  bool closeAllowed() const;
  // Hidden because another window of the program is up.
  bool steppedAside() const { return !m_covering.isEmpty(); }

  // Pause of each step, so every stage is seen (150 ms; tests set 0).
  static int StepPauseMs;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void uncover(QWidget* window);

  QLabel* lblStatus;
  QLabel* lblVersion;
  QLabel* Label3;
  QProgressBar* Gauge1;
  QTimer* Timer1;
  bool m_shownOnce = false;
  bool m_wanted = false;      // shown by a step; hidden only while stepping aside
  QSet<QWidget*> m_covering;  // our windows on screen that the splash gives way to
};

}  // namespace vm

#pragma once
// The program's application object. Whatever a command handler fails to
// catch ends here instead of in std::terminate: the error is shown in a
// message box and the program keeps running.

#include <QApplication>
#include <QMutex>
#include <QSet>
#include <QString>

#include <atomic>

namespace vm {

class GuardedApplication : public QApplication {
  Q_OBJECT
 public:
  GuardedApplication(int& argc, char** argv);

  // Delivers the event; a DbError or other std::exception thrown by the
  // receiver is caught, reported and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;

  // Errors caught so far (tests and diagnostics).
  int caughtErrors() const { return m_caught; }

 signals:
  // A database error reached the last resort; windows that show the
  // connection's state look at it again.
  void databaseErrorCaught(const QString& message);

 private:
  void report(const QString& text, bool database);
  void showReport(const QString& text, bool database);

  std::atomic<int> m_caught{0};
  // Texts whose box is queued or on screen: an error repeated by every
  // repaint, or by many events in a row, gives one box, not a pile.
  QMutex m_mutex;
  QSet<QString> m_outstanding;
};

}  // namespace vm

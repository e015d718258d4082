#include "dialogs/start/GuardedApplication.h"

#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ServerWaits.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <exception>

namespace vm {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    if (event->type() == QEvent::Paint) {
      const PaintScope painting;
      return QApplication::notify(receiver, event);
    }
    return QApplication::notify(receiver, event);
  } catch (const ServerBusy&) {
    // A timer or a queued call that came while the window waits for the
    // server: it did nothing, and the wait's own outcome is shown.
  } catch (const DbError& e) {
    report(e.message(), true);
  } catch (const std::exception& e) {
    report(QString::fromLocal8Bit(e.what()), false);
  }
  return false;
}

void GuardedApplication::report(const QString& text, bool database) {
  ++m_caught;
  {
    const QMutexLocker lock(&m_mutex);
    if (m_outstanding.contains(text)) return;
    m_outstanding.insert(text);
  }
  // The box is shown from the event loop of the GUI thread: the error may
  // come from a paint event, or from a worker thread where no box may open.
  QMetaObject::invokeMethod(
      this, [this, text, database] { showReport(text, database); }, Qt::QueuedConnection);
}

void GuardedApplication::showReport(const QString& text, bool database) {
  if (database) emit databaseErrorCaught(text);
  ShowMessageBox(
      (database ? QStringLiteral("数据库操作失败：\r\n\r\n") : QStringLiteral("操作没有完成：\r\n\r\n")) + text,
      QStringLiteral("错误"), QMessageBox::Critical);
  const QMutexLocker lock(&m_mutex);
  m_outstanding.remove(text);
}

}  // namespace vm

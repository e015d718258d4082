#include "platform/database/BackgroundCount.h"

#include "platform/database/CancelHandle.h"
#include "platform/database/Database.h"
#include "platform/system/WorkerThreads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace vm {

// Shared by the caller and the worker: a dropped count stops its statement
// on either engine instead of running out on the server.
struct BackgroundCount::Job {
  CancelHandle stop;
};

BackgroundCount::BackgroundCount(QObject* parent) : QObject(parent) {}

BackgroundCount::~BackgroundCount() { cancel(); }

quint64 BackgroundCount::start(const Database& db, const QString& sql) {
  cancel();
  const quint64 ticket = ++m_ticket;
  auto job = std::make_shared<Job>();
  m_job = job;
  const ConnectionSettings settings = db.settings();
  QString inner = db.translate(sql).trimmed();
  while (inner.endsWith(QLatin1Char(';'))) inner.chop(1);
  const QString text = QStringLiteral("SELECT count(*) FROM (%1) vm_count").arg(inner);
  QPointer<BackgroundCount> self(this);
  WorkerThreads().start([self, job, settings, text, ticket] {
    int count = -1;
    QString error;
    {
      // The connection belongs to this thread and closes before the result
      // is handed back.
      std::unique_ptr<Database> conn = Database::open(settings, &error);
      if (conn) {
        job->stop.arm(conn->handle().driver());
        if (!job->stop.fired()) {
          QSqlQuery q(conn->handle());
          q.setForwardOnly(true);
          if (q.exec(text) && q.next())
            count = q.value(0).toInt();
          else
            error = q.lastError().text();
        }
        job->stop.disarm();
      }
    }
    // Handed back through the application object, which outlives any view;
    // a count whose view is gone, or that was dropped, goes nowhere.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, job, ticket, count, error] {
          if (self && !job->stop.fired()) self->finish(ticket, count, error);
        },
        Qt::QueuedConnection);
  });
  return ticket;
}

void BackgroundCount::cancel() {
  if (!m_job) return;
  m_job->stop.fire();
  m_job.reset();
}

void BackgroundCount::finish(quint64 ticket, int count, const QString& error) {
  if (ticket != m_ticket) return;
  m_job.reset();
  if (count >= 0)
    emit counted(ticket, count);
  else
    emit failed(ticket, error);
}

}  // namespace vm

#pragma once
// Counts the rows of a statement on a worker thread over its own
// connection (a clone of the caller's), so a view can show its first rows
// while the engine counts. Only the newest count is delivered: starting
// another, or cancel(), drops the one before and stops its statement.

#include <QObject>
#include <QString>

#include <memory>

namespace vm {

class Database;

class BackgroundCount : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundCount(QObject* parent = nullptr);
  ~BackgroundCount() override;

  // Counts "SELECT count(*) FROM (sql)" with the settings of `db`; `sql` is
  // in the program's dialect and should carry no ORDER BY (the count does
  // not need one). Returns the ticket its result will carry.
  quint64 start(const Database& db, const QString& sql);
  void cancel();
  bool running() const { return static_cast<bool>(m_job); }

 signals:
  // On this object's thread, for the newest start() only.
  void counted(quint64 ticket, int count);
  void failed(quint64 ticket, const QString& message);

 private:
  struct Job;
  void finish(quint64 ticket, int count, const QString& error);

  quint64 m_ticket = 0;
  std::shared_ptr<Job> m_job;
};

}  // namespace vm

#pragma once
// The CLIENTMAIN repairs of shown records, written beside the window's
// event loop: one worker thread at a time takes the queued records in turn
// on a connection of its own, so browsing never waits for a write and its
// commit. The connection stays open while repairs keep coming and closes
// after a short idle time. Each repair (RecordEditorStore's, one
// transaction) hands the date to show back to the thread that made this
// object; a repair that fails is left for the next showing.

#include "platform/database/Database.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace vm {

class ClientMainRepairs {
 public:
  // `shown(clientId, lastChange)` runs on `context`'s thread, never after
  // `context` is gone; repairs ended after this object went report nothing.
  using Shown = std::function<void(const QString& clientId, const QDateTime& lastChange)>;
  ClientMainRepairs(const ConnectionSettings& settings, QObject* context, Shown shown);
  // Repairs not begun are dropped; the one under way ends on its own.
  ~ClientMainRepairs();
  ClientMainRepairs(const ClientMainRepairs&) = delete;
  ClientMainRepairs& operator=(const ClientMainRepairs&) = delete;

  // Queues the record (once, however often it is asked for before its
  // turn), to be stamped `now` if it needs a repair.
  void request(const QString& clientId, const QDateTime& now);

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace vm

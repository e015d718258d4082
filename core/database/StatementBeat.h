#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

namespace vm {

class Database;

// How often the window hears how far one long statement has likely come.
inline constexpr int kStatementBeatMs = 500;

// The share of a statement expected to take `expectedMs` done after
// `elapsedMs`: it nears the end and never reaches it, so the word given
// while the statement runs on never goes back nor runs ahead of the end.
double EstimatedShare(qint64 elapsedMs, qint64 expectedMs);

// Whether word from a thread of its own may reach a report: only when the
// work runs beside the window's thread, as a caller on that thread (a tool
// run without a worker) updates its widgets from the reports.
bool BesideGuiThread();

// While it lives, calls `beat(elapsedMs)` every `periodMs` on a thread of its
// own: word of the work while one long statement holds the calling thread.
// Its destructor returns once no beat runs any more.
class StatementBeat {
 public:
  StatementBeat(int periodMs, std::function<void(qint64 elapsedMs)> beat);
  ~StatementBeat();
  StatementBeat(const StatementBeat&) = delete;
  StatementBeat& operator=(const StatementBeat&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_ended = false;
  std::thread m_thread;
};

// The same on SQLite, whose statement runs on the calling thread: the
// engine calls back between the steps of its work (its progress handler)
// and `beat` runs there, at most every `periodMs`. The connection must have
// no other progress handler meanwhile. A connection of another engine gets
// no beats. Work whose stop is a flag of its own (not a StatementStop) gives
// `stopped`: once it says so, the statement under way fails with the
// engine's interrupt error.
class SqliteStatementBeat {
 public:
  SqliteStatementBeat(Database& conn, int periodMs, std::function<void(qint64 elapsedMs)> beat,
                      std::function<bool()> stopped = {});
  ~SqliteStatementBeat();
  SqliteStatementBeat(const SqliteStatementBeat&) = delete;
  SqliteStatementBeat& operator=(const SqliteStatementBeat&) = delete;

 private:
  static int onProgress(void* self);
  sqlite3* m_engine = nullptr;
  int m_periodMs;
  std::function<void(qint64 elapsedMs)> m_beat;
  std::function<bool()> m_stopped;
  QElapsedTimer m_since;
  qint64 m_nextMs;
};

}  // namespace vm

#include "platform/database/FirstRowsRace.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vm {

namespace {

std::atomic<int> cursorDelayMs{0}, keysDelayMs{0};

// The server's pause of `ms` on the connection of `q`; false when cancelled.
bool pause(QSqlQuery& q, int ms) { return ms <= 0 || q.exec(QStringLiteral("SELECT pg_sleep(%1)").arg(ms / 1000.0)); }

std::atomic<int> pausesUnderWay{0};

// The same on the calling thread, for an engine without a server.
bool pause(int ms, const CancelHandle& cancel) {
  if (ms <= 0) return !cancel.fired();
  const RacePauseUnderWay underWay;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && !cancel.fired()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return !cancel.fired();
}

}  // namespace

void SetRaceDelaysForTests(int cursorMs, int keysMs) {
  cursorDelayMs = cursorMs;
  keysDelayMs = keysMs;
}

bool RaceCursorDelayedForTests() { return cursorDelayMs > 0; }

RacePauseUnderWay::RacePauseUnderWay() { ++pausesUnderWay; }
RacePauseUnderWay::~RacePauseUnderWay() { --pausesUnderWay; }
int RacePausesUnderWayForTests() { return pausesUnderWay.load(); }

namespace {
constexpr int kNone = static_cast<int>(FirstRowsRace::Winner::Neither);
constexpr int kCursor = static_cast<int>(FirstRowsRace::Winner::Cursor);
constexpr int kKeys = static_cast<int>(FirstRowsRace::Winner::Keys);
}  // namespace

struct FirstRowsRace::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> stopped{false};
  std::atomic<int> winner{kNone};  // a Winner
  bool cursorDone = false;
  bool keysDone = false;  // the reading thread has ended or will read nothing
  PackedKeys keys;
  CancelHandle cursorCancel, keysCancel;
};

FirstRowsRace::FirstRowsRace() : m_state(std::make_shared<State>()) {}

void FirstRowsRace::watchCursor(const QSqlDriver* driver) { m_state->cursorCancel.arm(driver); }

bool FirstRowsRace::stopped() const { return m_state->stopped.load(); }

void FirstRowsRace::stop() {
  State& s = *m_state;
  {
    std::lock_guard lock(s.mutex);
    s.stopped = true;
  }
  s.changed.notify_all();
  s.cursorCancel.fire();
  s.keysCancel.fire();
}

void FirstRowsRace::readKeys(const std::shared_ptr<State>& state, const ConnectionSettings& settings,
                             const QString& keysSql, int graceMs) {
  State& s = *state;
  const auto done = [&s] {
    {
      std::lock_guard lock(s.mutex);
      s.keysDone = true;
    }
    s.changed.notify_all();
  };
  {
    std::unique_lock lock(s.mutex);
    // The cursor's head start.
    if (s.changed.wait_for(lock, std::chrono::milliseconds(graceMs), [&] { return s.cursorDone || s.stopped; })) {
      lock.unlock();
      done();
      return;
    }
  }
  PackedKeys keys;
  bool read = false;
  {
    std::unique_ptr<Database> conn = Database::open(settings);
    if (conn) {
      QSqlQuery q(conn->handle());
      q.setForwardOnly(true);
      s.keysCancel.arm(q.driver());
      const bool paused =
          conn->engine() == DbEngine::PostgreSQL ? pause(q, keysDelayMs) : pause(keysDelayMs, s.keysCancel);
      if (s.winner == kNone && !s.stopped && paused && q.exec(keysSql)) {
        while (s.winner == kNone && q.next()) keys.push_back(q.value(0));
        // A failure (the key not in the result, a cancel) leaves the cursor to finish.
        read = !q.lastError().isValid();
      }
      s.keysCancel.disarm();
    }
  }
  bool won = false;
  {
    std::lock_guard lock(s.mutex);
    int none = kNone;
    won = read && !s.stopped && s.winner.compare_exchange_strong(none, kKeys);
    if (won) s.keys.swap(keys);
  }
  // Cancelled before the race is over: a cancel still on its way when the
  // reader runs its next statement would end that one.
  if (won) s.cursorCancel.fire();
  done();
}

FirstRowsRace::Outcome FirstRowsRace::run(QSqlQuery& firstRows, const QString& fetch,
                                          const ConnectionSettings& settings, const QString& keysSql, int graceMs) {
  m_state->cursorCancel.arm(firstRows.driver());
  return race([&] { return pause(firstRows, cursorDelayMs) && firstRows.exec(fetch); }, &firstRows, settings, keysSql,
              graceMs);
}

FirstRowsRace::Outcome FirstRowsRace::run(const std::function<bool()>& firstRows, const ConnectionSettings& settings,
                                          const QString& keysSql, int graceMs) {
  return race([&] { return pause(cursorDelayMs, m_state->cursorCancel) && firstRows(); }, nullptr, settings, keysSql,
              graceMs);
}

FirstRowsRace::Outcome FirstRowsRace::race(const std::function<bool()>& firstRows, QSqlQuery* cursor,
                                           const ConnectionSettings& settings, const QString& keysSql, int graceMs) {
  Outcome out;
  State& s = *m_state;
  const bool racing = !keysSql.isEmpty() && !s.stopped;
  if (racing)
    std::thread(readKeys, m_state, settings, keysSql, graceMs).detach();
  else
    s.keysDone = true;
  const bool ok = !s.stopped && firstRows();
  bool won = false;
  {
    std::unique_lock lock(s.mutex);
    s.cursorDone = true;
    int none = kNone;
    won = ok && !s.stopped && s.winner.compare_exchange_strong(none, kCursor);
    if (!ok && !s.stopped && s.winner != kKeys && cursor) out.cursorError = cursor->lastError();
  }
  s.changed.notify_all();
  if (won) {
    // The keys' thread ends by itself: asleep, it wakes to nothing to do;
    // reading, its statement is cancelled.
    s.keysCancel.fire();
    s.cursorCancel.disarm();
    out.winner = Winner::Cursor;
    return out;
  }
  {
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return s.keysDone; });
  }
  s.cursorCancel.disarm();
  if (s.stopped) return Outcome();
  if (s.winner == kKeys) {
    out.winner = Winner::Keys;
    out.cursorError = QSqlError();
    out.keys.swap(s.keys);
  }
  return out;
}

}  // namespace vm

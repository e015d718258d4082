#pragma once
// The first rows of a result read through a PostgreSQL cursor, raced
// against the plain statement cut down to its key.
//
// The server plans a cursor for its first rows and never spreads it over
// workers: a filter that keeps few rows of many, sorted by an indexed
// column (a key-word search), walks that index over the whole table before
// its first row comes. The plain statement scans with the workers the
// server allows and sorts the few rows found, several times faster. Which
// plan wins is not known beforehand (a broad search finds its first rows
// along the index at once), so the cursor goes first; when its first rows
// take longer than a moment, the keys of the whole result are read
// meanwhile on a connection of their own, and whichever ends first is
// kept, the other cancelled.
//
// SQLite has one planner for both, steered by the statement's scan hint
// (platform/sql/SqlText.h WithoutScanHint): the statement without it walks the
// sort column's index and goes first, stepped for its first rows; the keys
// are read by the statement with it, which scans and sorts what it finds.

#include "platform/database/CancelHandle.h"
#include "platform/database/Database.h"
#include "platform/database/PackedKeys.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QSqlDriver;

namespace vm {

class FirstRowsRace {
 public:
  enum class Winner { Cursor, Keys, Neither };
  struct Outcome {
    Winner winner = Winner::Neither;
    QSqlError cursorError;  // the cursor's first FETCH failed (and was not cancelled by the race)
    PackedKeys keys;        // Winner::Keys: every key of the result, in its order
  };

  // How long the cursor has for its first rows before the keys are read
  // beside it: well below what a user notices, and a small share of the
  // plain statement's time wherever that could win.
  static constexpr int kGraceMs = 40;

  FirstRowsRace();
  // A stop cancels the statements of the cursor's connection (the driver
  // of a query on it) from then on: its declaration too.
  void watchCursor(const QSqlDriver* driver);
  // Runs on the calling thread (the worker of platform/database/WaitBeside.h):
  // `fetch` on `firstRows`, a query of the watched connection, whose
  // cursor is declared; after `graceMs` also `keysSql` (when not empty) on
  // a connection of its own opened with `settings`. Returns as soon as the
  // cursor's rows are in, else once the keys are.
  Outcome run(QSqlQuery& firstRows, const QString& fetch, const ConnectionSettings& settings, const QString& keysSql,
              int graceMs = kGraceMs);
  // The same with the first rows read by `firstRows` on the watched
  // connection (true once they are in; a failure is the caller's to keep).
  Outcome run(const std::function<bool()>& firstRows, const ConnectionSettings& settings, const QString& keysSql,
              int graceMs = kGraceMs);
  // From the waiting thread: cancels both; run() then returns Neither.
  void stop();
  bool stopped() const;

 private:
  struct State;
  Outcome race(const std::function<bool()>& firstRows, QSqlQuery* cursor, const ConnectionSettings& settings,
               const QString& keysSql, int graceMs);
  static void readKeys(const std::shared_ptr<State>& state, const ConnectionSettings& settings, const QString& keysSql,
                       int graceMs);
  // Shared with the thread reading the keys, which may outlive the race
  // by the moment its cancelled statement takes to end.
  std::shared_ptr<State> m_state;
};

// Tests: a pause on the cursor's connection before its first FETCH (or the
// first rows' reading) and on the keys' connection before their statement
// (PostgreSQL: the server sleeping; SQLite: the thread, looking at the
// cancel), standing for slow plans; a cancel ends it. 0: none.
void SetRaceDelaysForTests(int cursorMs, int keysMs);
// Tests: how many of those pauses that this process waits out on a thread
// of its own (SQLite's, and the search's last rows' of platform/database/Dataset.h)
// are under way now; a stop from then on ends them.
int RacePausesUnderWayForTests();
// Counts a pause as under way while it lives.
class RacePauseUnderWay {
 public:
  RacePauseUnderWay();
  ~RacePauseUnderWay();
  RacePauseUnderWay(const RacePauseUnderWay&) = delete;
  RacePauseUnderWay& operator=(const RacePauseUnderWay&) = delete;
};
// Whether the first rows stand for a slow plan (an opening then races
// them from the start, not after a try in place).
bool RaceCursorDelayedForTests();

}  // namespace vm

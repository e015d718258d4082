#include "platform/database/SqliteCheckpoints.h"

#include "platform/system/WorkerThreads.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace vm {

namespace {

// The engine's own mark (wal_autocheckpoint): the log stays as long as it
// would have without the hand-over.
constexpr int kCheckpointPages = 1000;

struct Checkpoints {
  std::mutex mutex;
  std::condition_variable idle;
  std::set<std::string> pending;  // database files
  bool running = false;
  bool held = false;
};

Checkpoints& checkpoints() {
  static Checkpoints c;
  return c;
}

void checkpoint(const std::string& path) {
  sqlite3* db = nullptr;
  // Never creates: a file closed and removed meanwhile stays removed. The
  // first read finds the log; before it the connection knows of none.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  sqlite3_close_v2(db);
}

void runPending() {
  Checkpoints& c = checkpoints();
  std::unique_lock lock(c.mutex);
  for (;;) {
    c.idle.wait(lock, [&c] { return !c.held || c.pending.empty(); });
    if (c.pending.empty()) break;
    const std::string path = *c.pending.begin();
    c.pending.erase(c.pending.begin());
    lock.unlock();
    checkpoint(path);
    lock.lock();
  }
  c.running = false;
  c.idle.notify_all();
}

int afterCommit(void*, sqlite3* db, const char* schema, int pages) {
  if (pages < kCheckpointPages) return SQLITE_OK;
  const char* file = sqlite3_db_filename(db, schema);
  if (!file || !*file) return SQLITE_OK;  // a database in memory has no log
  Checkpoints& c = checkpoints();
  const std::lock_guard lock(c.mutex);
  c.pending.insert(file);
  if (!c.running) {
    c.running = true;
    WorkerThreads().start(runPending);
  }
  return SQLITE_OK;
}

}  // namespace

void CheckpointBeside(sqlite3* db) {
  // Takes the place of the engine's own checkpoint at the end of a commit.
  if (db) sqlite3_wal_hook(db, afterCommit, nullptr);
}

void HoldCheckpointsBeside(bool held) {
  Checkpoints& c = checkpoints();
  const std::lock_guard lock(c.mutex);
  c.held = held;
  c.idle.notify_all();
}

void WaitForCheckpointsBeside() {
  Checkpoints& c = checkpoints();
  std::unique_lock lock(c.mutex);
  c.idle.wait(lock, [&c] { return !c.running && (c.held || c.pending.empty()); });
}

}  // namespace vm

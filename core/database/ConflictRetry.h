#pragma once
// Several workstations may run commands on the same records at once. When
// the engine gives a command up for such a conflict (a deadlock, a busy or
// locked database), its one transaction is undone by then: the command runs
// again, a few times, after a short pause; then the failure says so in
// Chinese, with the engine's words below.

#include "platform/database/Database.h"

#include <functional>

namespace vm {

// Runs of a command before the conflict is reported.
constexpr int kConflictAttempts = 4;

// The message of a command that met conflicts on every run.
QString ConflictMessage(const DbError& last);

// Pause before run `attempt` (2, 3, ...): a little longer each time, and
// different per connection, so two commands that met do not meet again.
void PauseBeforeRetry(int attempt);

// Conflicts met by commands of this process so far, retried or not: the
// soak and the race tests count them.
int ConflictsMet();
void CountConflict();

// Runs command (one whole transaction) until it succeeds, fails for another
// reason (passed on as it is), or met conflicts kConflictAttempts times
// (DbError with ConflictMessage).
template <class Command>
auto RetryOnConflict(Database& conn, Command&& command) -> decltype(command()) {
  for (int attempt = 1;; ++attempt) {
    try {
      return command();
    } catch (const DbError& e) {
      if (!e.isConflict(conn.engine())) throw;
      CountConflict();
      if (attempt >= kConflictAttempts) throw DbError(ConflictMessage(e), e.sql(), e.code());
    }
    PauseBeforeRetry(attempt + 1);
  }
}

}  // namespace vm

#pragma once
// SQLite copies its write-ahead log back into the database file once the
// log is long (1,000 pages), at the end of whichever commit finds it so.
// After a bulk write beside the window (a delete of thousands of records,
// while the grid still read the older rows) that is the window's own next
// small write: a log line, a group's count, a saved record, and seconds of
// copying on the window's thread at a million customers. A connection
// given here leaves that copy to one checkpoint beside, on a connection
// of its own, which never waits for readers or writers: what it cannot copy
// yet is copied after a later commit.

struct sqlite3;

namespace vm {

// Every SQLite connection of the program is given here as it opens.
void CheckpointBeside(sqlite3* db);

// Tests: while held, checkpoints handed over wait; the wait returns once
// none is pending or running.
void HoldCheckpointsBeside(bool held);
void WaitForCheckpointsBeside();

}  // namespace vm

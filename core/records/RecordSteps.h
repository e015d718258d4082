#pragma once
// Bulk writes over many customer records, cut into steps the window can
// show and stop between: the records a write concerns are found by one
// read of their keys (the row number on SQLite, ClientID elsewhere) in key
// order, and each step covers one range of those keys in a transaction of
// its own. A step reads again what it writes inside its transaction, so
// its rows are whole whatever happened to them between the steps; a stop
// or a failure undoes the step under way and keeps those committed.

#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <vector>

namespace vm {

class Database;
class StatementStop;

class RecordSteps {
 public:
  // Keys: the CLIENTINFO rows for which `condition` holds, found by one read
  // of their keys, `rowsPerStep` a step (on SQLite at least a tenth of them). Table: on SQLite the whole table,
  // `rowsPerStep` row numbers a step, for work whose condition the engine
  // could only test by reading every row anyway (the steps then count row
  // numbers, not records); elsewhere as Keys.
  enum class Walk { Keys, Table };
  // Throws DbError.
  RecordSteps(Database& conn, const QString& condition, const QVariantList& params, int rowsPerStep,
              Walk walk = Walk::Keys);

  // "CLIENTINFO.rowid" or "CLIENTINFO.ClientID".
  static QString keyColumn(const Database& conn);
  int total() const { return m_total; }
  int steps() const { return static_cast<int>(m_firstKeys.size()); }
  int rowsPerStep() const { return m_per; }
  // Whether the records of step i lie close together in the table: SQLite
  // then walks the table's stretch (the key is the row number) rather than
  // an index that would lead to the records of every step.
  bool dense(int step) const;
  // "(<key> BETWEEN ? AND ?)" and its two values, for step i.
  QString rangeCondition() const;
  QVariantList range(int step) const { return {m_firstKeys[step], m_lastKeys[step]}; }

 private:
  QString m_key;
  int m_per;
  int m_total = 0;
  std::vector<QVariant> m_firstKeys, m_lastKeys;
};

struct StepsOutcome {
  int written = 0;       // rows written by the steps committed
  QString error;         // the engine's message; empty when all went well
  bool stopped = false;  // the user stopped it; the steps before stay
  bool ok() const { return error.isEmpty(); }
};

using StepProgress = std::function<void(int done, int total)>;

// Runs write(step) in a transaction of its own for each step, in order;
// write returns the rows it wrote. progress(rows done, rows in all) after
// each commit. A stop requested through `stop` ends the run before the
// next step, or undoes the step whose statement it interrupted. Never
// throws.
StepsOutcome RunSteps(Database& conn, const RecordSteps& steps, const std::function<int(int step)>& write,
                      const StepProgress& progress = {}, const StatementStop* stop = nullptr);
// The same over `total` rows cut into steps of `rowsPerStep` by the caller.
StepsOutcome RunSteps(Database& conn, int total, int rowsPerStep, const std::function<int(int step)>& write,
                      const StepProgress& progress = {}, const StatementStop* stop = nullptr);

// Runs `work` (which reads the keys and makes the steps) and turns its
// failure or interruption into the outcome, as RunSteps does. Never throws.
StepsOutcome RunGuarded(const std::function<StepsOutcome()>& work, const StatementStop* stop);

// A larger page cache for the length of a bulk write on SQLite, where a
// write that touches an index at many places would otherwise go back to
// the file for each; PostgreSQL's cache is the server's. One of another
// size (`kib`) inside it serves a part of the work that wants less, and
// gives the larger one back after.
class BulkWriteCache {
 public:
  explicit BulkWriteCache(Database& conn, int kib = 65536);
  ~BulkWriteCache();
  BulkWriteCache(const BulkWriteCache&) = delete;
  BulkWriteCache& operator=(const BulkWriteCache&) = delete;

 private:
  Database& m_conn;
  QVariant m_previous;
};

}  // namespace vm

#pragma once
// The consistency checks of the shared database and the compaction of the
// local data file, without widgets: the repair window ticks the options,
// runs them through RepairSteps and shows what its observer hears.
//
// The checking steps delete in chunks of rows, in the engine's own row
// order, with set-based statements that remove exactly the rows a visit of
// one row after another would: a link or bookkeeping row whose customer or
// group is missing, and of a set of duplicates every row but the last. The
// observer is asked between chunks whether to stop, which is also where a
// window lets its events through.

#include "core/database/DataFileCompaction.h"

#include <QString>

namespace vm {

class Database;

// The options in the order they run.
struct RepairOptions {
  bool compact = false;  // hidden in the window
  bool groupLinks = true;
  bool contacts = true;
  bool attachments = true;
  bool recordInfo = true;
  bool viewLevels = true;
  bool pinyinInitials = false;
  bool displayDefaults = false;
};

class RepairObserver {
 public:
  virtual ~RepairObserver() = default;
  virtual void log(const QString& line) = 0;
  // A new row loop: the gauge runs from 0 to `maximum`.
  virtual void progressStarted(int maximum) = 0;
  virtual void progressed(int position) = 0;
  // Asked before every chunk of rows (and between steps): true ends the
  // current step with its closing lines and skips the later ones.
  virtual bool stopRequested() = 0;
  // The compaction failed ("修复错误。" is logged as well).
  virtual void compactionFailed(const QString& error) { Q_UNUSED(error); }
};

// 56 '-', before every step but the compaction.
QString RepairSeparator();

class RepairSteps {
 public:
  enum class Outcome { Finished, Stopped, Failed };

  // `programFolder` holds dat/vodata.dat and Config.ini (default: the
  // running program's folder).
  RepairSteps(Database& conn, RepairObserver& observer, const QString& programFolder = QString());

  // Rows per chunk: a chunk is one statement between two stop checks.
  void setChunkRows(int rows) { m_chunkRows = rows > 0 ? rows : 1; }

  // Runs the ticked steps in order. A database error ends the run: its
  // message is logged and the outcome is Failed. Never throws DbError.
  Outcome run(const RepairOptions& options);

  // The last compaction of run() (status Missing when none ran).
  const CompactionResult& compaction() const { return m_compaction; }

  // The steps. Each checking step returns false when it was stopped and
  // throws DbError when the database fails.
  void CompactDatabase();
  bool CheckGroupLinks();
  bool CheckContacts();
  bool CheckAttachments();
  bool CheckRecordInfo();
  void FixViewLevels();
  bool FillPinyinInitials();
  void RestoreDisplayDefaults();

 private:
  // Deletes the rows of `table` that `condition` holds for, chunk by
  // chunk, adding to *deleted. False when stopped.
  bool deletePass(const QString& table, const QString& condition, int* deleted);
  QString rowIdentity() const;

  Database& m_conn;
  RepairObserver& m_observer;
  QString m_programFolder;
  int m_chunkRows = 5000;
  CompactionResult m_compaction;
};

}  // namespace vm

/*
 * Runs the chosen steps of a database repair on one connection and reports log lines, progress and
 * a stop request through a RepairObserver. The cleanup steps remove orphaned or duplicated rows
 * through deletePass, which first reads the table's engine row identities in ascending order,
 * splits them into chunks of m_chunkRows and then deletes chunk by chunk with the step's
 * condition, looking for a stop request between chunks. run compacts the data file first when
 * asked, then runs the ticked steps in a fixed order, ends at the first one that stops, and turns
 * any DbError into a Failed outcome with the message logged. m_compaction keeps the last
 * compaction result and is reset at the start of each run.
 */
#include "core/database/DatabaseRepair.h"

#include "core/records/PinyinFill.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QList>
#include <QPair>

#include <functional>

namespace vm {

namespace {

// The log texts are UTF-8 literals and need converting as such.
QString S(const char* text) { return QString::fromUtf8(text); }

// A row of `table` (unaliased) whose customer column points nowhere. A NULL
// key is looked up as an empty text, so it points nowhere as well.
QString missingCustomer(const QString& table, const QString& column) {
  // The outer table is named without alias so the inner reference binds to the row the DELETE is
  // looking at: missingCustomer("CONTACT", "ClientID") yields ... c.ClientID =
  // COALESCE(CONTACT.ClientID, '').
  return QStringLiteral("NOT EXISTS (SELECT 1 FROM CLIENTINFO c WHERE c.ClientID = COALESCE(%1.%2, ''))")
      .arg(table, column);
}

}  // namespace

// A line of 56 dashes between steps in the log.
QString RepairSeparator() { return QString(56, QLatin1Char('-')); }

RepairSteps::RepairSteps(Database& conn, RepairObserver& observer, const QString& programFolder)
    : m_conn(conn), m_observer(observer), m_programFolder(programFolder) {}

// The engine's own row order, which is also the order a plain SELECT visits
// the rows in; CLIENTMAIN has no key of its own.
QString RepairSteps::rowIdentity() const {
  // SQL Server, and any engine not listed, reaches the throw, so every delete pass there fails and
  // run reports Failed.
  switch (m_conn.engine()) {
    case DbEngine::SQLite:
      return QStringLiteral("rowid");
    case DbEngine::PostgreSQL:
      return QStringLiteral("ctid");
    case DbEngine::SqlServer:
      break;
  }
  throw DbError(S("此数据库不支持修复：没有可用的行标识。"), QString());
}

// Returns false only when a stop was requested between chunks; chunks already done stay deleted
// and counted. `deleted` is added to, so callers start it at zero and can sum several passes.
bool RepairSteps::deletePass(const QString& table, const QString& condition, int* deleted) {
  const QString id = rowIdentity();
  // The upper bound of every chunk, read before anything is deleted: rows
  // added after this point are not examined.
  QList<QPair<QVariant, int>> chunks;  // (last identity of the chunk, its rows)
  int total = 0;
  {
    Query rows(m_conn);
    // Ordered by identity so each chunk's last value is an upper bound above every earlier chunk.
    rows.open(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(id, table));
    int inChunk = 0;
    QVariant last;
    while (rows.next()) {
      last = rows.value(0);
      ++total;
      // Example with m_chunkRows 1000 and 2500 rows: chunks (identity of row 1000, 1000), (row
      // 2000, 1000) and, below, (row 2500, 500); total 2500. An empty table gives no chunks,
      // deletes nothing and returns true.
      if (++inChunk == m_chunkRows) {
        chunks.append({last, inChunk});
        inChunk = 0;
      }
    }
    if (inChunk > 0) chunks.append({last, inChunk});
  }
  m_observer.progressStarted(total);
  m_observer.log(S("共有 %1 条记录.").arg(total));

  // PostgreSQL compares ctid only with a tid, so the bound text is cast; SQLite compares rowid
  // with the value as read.
  const QString bound =
      m_conn.engine() == DbEngine::PostgreSQL ? QStringLiteral("CAST(? AS tid)") : QStringLiteral("?");
  const QString first = QStringLiteral("DELETE FROM %1 WHERE (%2 <= %3) AND (%4)").arg(table, id, bound, condition);
  // %3 appears twice, so this statement has two placeholders, bound in order to the previous
  // chunk's bound and this chunk's, giving the range (lower, upper].
  const QString next =
      QStringLiteral("DELETE FROM %1 WHERE (%2 > %3) AND (%2 <= %3) AND (%4)").arg(table, id, bound, condition);
  int position = 0;
  QVariant lower;
  for (const auto& [upper, rows] : chunks) {
    if (m_observer.stopRequested()) return false;
    // The first chunk has no lower bound and takes everything up to its upper one.
    if (lower.isValid())
      m_conn.execute(next, {lower, upper});
    else
      m_conn.execute(first, {upper});
    *deleted += m_conn.rowsAffected();
    position += rows;
    // Progress moves by rows examined, so it reaches the total announced above even when little is
    // deleted.
    m_observer.progressed(position);
    lower = upper;
  }
  return true;
}

void RepairSteps::CompactDatabase() {
  m_observer.log(S("正在压缩数据库..."));
  // Works on the data file found from the program folder, not through m_conn.
  m_compaction = CompactDataFile(DataFilePath(m_programFolder), DataFilePassword(m_programFolder));
  switch (m_compaction.status) {
    case CompactionResult::Status::Missing:
      m_observer.log(S("数据库文件不存在!"));
      break;
    case CompactionResult::Status::Compacted:
      m_observer.log(S("数据库压缩成功!"));
      // Sizes are shown divided by 1024.
      m_observer.log(S("压缩前后的文件大小分别为 %1 Kb,%2 Kb")
                         .arg(m_compaction.sizeBefore / 1024)
                         .arg(m_compaction.sizeAfter / 1024));
      break;
    case CompactionResult::Status::Failed:
      m_observer.log(S("修复错误。"));
      m_observer.log(m_compaction.error);
      // Only a failed compaction is passed to the observer beyond the log; run still goes on with
      // the other steps.
      m_observer.compactionFailed(m_compaction.error);
      break;
  }
}

bool RepairSteps::CheckGroupLinks() {
  m_observer.log(RepairSeparator());
  m_observer.log(S("正在检测数据中分组记录的有效性..."));
  int deleted = 0;
  const QString table = QStringLiteral("CLASSRECORD");
  // Removes links whose customer is missing or whose group is missing; a NULL group is looked up
  // as 0. The duplicate pass runs only if this one was not stopped.
  bool finished = deletePass(
      table,
      QStringLiteral("%1 OR NOT EXISTS (SELECT 1 FROM CLASS g WHERE g.ID = COALESCE(CLASSRECORD.CLASSID, 0))")
          .arg(missingCustomer(table, QStringLiteral("CID"))),
      &deleted);
  if (finished) {
    m_observer.log(S("正在检测数据中分组记录是否有重复..."));
    // Of a set of duplicates the last one in row order stays. The customer
    // index finds the few rows of a pair; "+" keeps the planner off the
    // group index, where one group may hold most of the links.
    finished = deletePass(table,
                          QStringLiteral("EXISTS (SELECT 1 FROM CLASSRECORD d WHERE +d.CLASSID = CLASSRECORD.CLASSID"
                                         " AND d.CID = CLASSRECORD.CID AND d.%1 > CLASSRECORD.%1)")
                              .arg(rowIdentity()),
                          &deleted);
  }
  m_observer.log(S("共删除 %1 条记录").arg(deleted));
  m_observer.log(S("已经完成分组记录的有效性检测."));
  return finished;
}

bool RepairSteps::CheckContacts() {
  m_observer.log(RepairSeparator());
  m_observer.log(S("正在检测联系记录的有效性..."));
  int deleted = 0;
  const bool finished = deletePass(QStringLiteral("CONTACT"),
                                   missingCustomer(QStringLiteral("CONTACT"), QStringLiteral("ClientID")), &deleted);
  m_observer.log(S("共删除 %1 条记录").arg(deleted));
  m_observer.log(S("已经完成联系记录的有效性检测."));
  return finished;
}

bool RepairSteps::CheckAttachments() {
  m_observer.log(RepairSeparator());
  m_observer.log(S("正在检测附件记录的有效性..."));
  int deleted = 0;
  const bool finished = deletePass(QStringLiteral("ATTACHMENT"),
                                   missingCustomer(QStringLiteral("ATTACHMENT"), QStringLiteral("ClientID")), &deleted);
  m_observer.log(S("共删除 %1 条记录").arg(deleted));
  m_observer.log(S("已经完成附件的有效性检测."));
  return finished;
}

bool RepairSteps::CheckRecordInfo() {
  m_observer.log(RepairSeparator());
  m_observer.log(S("正在检测记录的有效性..."));
  int deleted = 0;
  const QString table = QStringLiteral("CLIENTMAIN");
  // CLIENTMAIN's CMID is matched against the customers' ClientID.
  bool finished = deletePass(table, missingCustomer(table, QStringLiteral("CMID")), &deleted);
  if (finished) {
    m_observer.log(S("正在检测记录副信息中是否有重复..."));
    // No key: rows are told apart by the engine's row identity, so exactly
    // the rows visited go and the last of a set stays.
    finished = deletePass(table,
                          QStringLiteral("EXISTS (SELECT 1 FROM CLIENTMAIN d WHERE d.CMID = CLIENTMAIN.CMID"
                                         " AND d.%1 > CLIENTMAIN.%1)")
                              .arg(rowIdentity()),
                          &deleted);
  }
  m_observer.log(S("共删除 %1 条记录").arg(deleted));
  m_observer.log(S("已经完成记录的有效性检测."));
  return finished;
}

void RepairSteps::FixViewLevels() {
  m_observer.log(RepairSeparator());
  m_observer.log(S("正在检测有效性..."));
  // A failure here is logged and swallowed, so this step never ends run as Failed.
  try {
    m_conn.execute(QStringLiteral("UPDATE CLIENTINFO SET RangeEdit = 0 WHERE RangeEdit IS NULL"));
    m_conn.execute(QStringLiteral("UPDATE CLASS SET RangeRefer = 0 WHERE RangeRefer IS NULL"));
  } catch (const DbError&) {
    m_observer.log(S("未完成有效性检测."));
    return;
  }
  m_observer.log(S("已经完成有效性检测."));
}

bool RepairSteps::FillPinyinInitials() {
  m_observer.log(RepairSeparator());
  m_observer.log(S("正在自动添加记录的首字拼音..."));
  // The list is read once before any write; names are then written in chunks, and a stop leaves
  // the chunks already written in place.
  const QList<NameWithoutInitials> empty = ReadNamesWithoutInitials(m_conn, false);
  m_observer.progressStarted(static_cast<int>(empty.size()));
  int added = 0;
  bool finished = true;
  for (qsizetype start = 0; start < empty.size(); start += m_chunkRows) {
    if (m_observer.stopRequested()) {
      finished = false;
      break;
    }
    // Example with 2500 names and m_chunkRows 1000: writes [0,1000), [1000,2000), [2000,2500) and
    // reports progress 1000, 2000, 2500.
    const qsizetype end = std::min<qsizetype>(start + m_chunkRows, empty.size());
    WriteInitials(m_conn, empty, start, end);
    // Counts names handed to WriteInitials, not rows the database reports changed.
    added += static_cast<int>(end - start);
    m_observer.progressed(static_cast<int>(end));
  }
  m_observer.log(S("成功添加了 %1 条记录的首字拼音。").arg(added));
  return finished;
}

void RepairSteps::RestoreDisplayDefaults() {
  m_observer.log(RepairSeparator());
  m_observer.log(S("正在还原默认显示项(权限管理及员工管理处)..."));
  // A DbError here is not caught and makes run return Failed.
  m_conn.execute(
      QStringLiteral("UPDATE VIEWCFG SET IsDisplay = 1 WHERE ((TableName = 'RightUser') or "
                     "(TableName = 'RightQuery') or (TableName = 'Employee'))"));
  m_observer.log(S("已经完成."));
}

RepairSteps::Outcome RepairSteps::run(const RepairOptions& options) {
  // Reset so a run without compaction reports none.
  m_compaction = CompactionResult();
  try {
    if (options.compact) CompactDatabase();
    // The order here, not the order of the options, decides which step runs first; the two steps
    // that return nothing always count as finished.
    const QList<QPair<bool, std::function<bool()>>> steps = {
        {options.groupLinks, [this] { return CheckGroupLinks(); }},
        {options.contacts, [this] { return CheckContacts(); }},
        {options.attachments, [this] { return CheckAttachments(); }},
        {options.recordInfo, [this] { return CheckRecordInfo(); }},
        {options.viewLevels,
         [this] {
           FixViewLevels();
           return true;
         }},
        {options.pinyinInitials, [this] { return FillPinyinInitials(); }},
        {options.displayDefaults,
         [this] {
           RestoreDisplayDefaults();
           return true;
         }},
    };
    for (const auto& [ticked, step] : steps) {
      if (!ticked) continue;
      // A stop request is checked before each ticked step as well as inside the steps; the first
      // stop skips every step after it.
      if (m_observer.stopRequested() || !step()) return Outcome::Stopped;
    }
  } catch (const DbError& e) {
    m_observer.log(e.message());
    return Outcome::Failed;
  }
  return Outcome::Finished;
}

}  // namespace vm

#include "core/records/RecordEditorStore.h"

#include "core/database/RepeatedStatement.h"
#include "core/database/StatementBeat.h"
#include "core/records/ClientMainTurn.h"
#include "core/records/RecordSteps.h"
#include "platform/database/Database.h"
#include "platform/database/KeptQuery.h"
#include "platform/database/Query.h"
#include "platform/database/ServerWait.h"
#include "platform/database/StatementStop.h"
#include "platform/database/Transaction.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

namespace vm {

namespace {

QDateTime toSeconds(const QDateTime& at) {
  QDateTime t = at;
  t.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
  return t;
}

// IN lists stay well below the engines' limits on expression depth.
constexpr int kInListSize = 500;

}  // namespace

QString BuildLogRemark(int op, const QString& clientId, const QString& name) {
  switch (op) {
    case OpAddBlank:
    case OpAddSimilar:
      return QStringLiteral("添加了一条新的记录\"%1\",%2").arg(name, clientId);
    case OpDelete:
      return QStringLiteral("删除了一条的记录\"%1\",%2").arg(name, clientId);
    case OpEdit:
      return QStringLiteral("编辑了一条记录\"%1\",%2").arg(name, clientId);
    default:
      return QStringLiteral("未知操作");
  }
}

QString MultiDeleteRemark(int count) { return QStringLiteral("删除了%1条记录").arg(count); }

QString TimestampText(const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

void InsertClientMainRow(Database& conn, const QString& clientId, const QDateTime& now) {
  conn.execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID,LastModifyDate,Frequency) VALUES(?,?,1)"),
               {clientId, toSeconds(now)});
}

std::optional<QDateTime> ClientMainStamp(Database& conn, const QString& clientId) {
  // Read at every move of the current record: kept prepared.
  KeptQuery q(conn);
  q.open(QStringLiteral("SELECT LastModifyDate FROM CLIENTMAIN WHERE (CMID = ?)"), {clientId});
  int rows = 0;
  QVariant stamp;
  while (q.next()) {
    if (++rows == 1) stamp = q.value(0);
  }
  if (rows == 1 && !stamp.isNull() && stamp.toDateTime().isValid()) return stamp.toDateTime();
  return std::nullopt;
}

QDateTime RepairClientMain(Database& conn, const QString& clientId, const QDateTime& now) {
  Transaction tx(conn);
  TakeClientMainTurn(conn, clientId);
  // Read in the writer's turn: another workstation may have repaired it.
  if (const auto stamp = ClientMainStamp(conn, clientId)) return *stamp;
  // A row without a date, or several rows: one fresh row replaces them.
  conn.execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE (CMID = ?)"), {clientId});
  // Repaired beside the window, the record may be gone by now: a deleted
  // record gets no row. On PostgreSQL a delete under way is waited for. The
  // record is locked after its CLIENTMAIN rows, in the order every delete
  // takes them, so neither ever waits for the other in a circle.
  const bool postgres = conn.engine() == DbEngine::PostgreSQL;
  const QVariant present = QueryScalar(conn,
                                       QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID = ?") +
                                           (postgres ? QStringLiteral(" FOR KEY SHARE") : QString()),
                                       {clientId});
  if (!present.isValid()) return {};
  InsertClientMainRow(conn, clientId, now);
  tx.commit();
  return toSeconds(now);
}

void StampNewClientMain(Database& conn, const QString& clientId, const QDateTime& now) {
  Transaction tx(conn);
  TakeClientMainTurn(conn, clientId);
  conn.execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ?, Frequency = 1 WHERE CMID = ?"),
               {toSeconds(now), clientId});
  if (conn.rowsAffected() == 0) InsertClientMainRow(conn, clientId, now);
  tx.commit();
}

void StampEditedClientMain(Database& conn, const QString& clientId, const QDateTime& now) {
  Transaction tx(conn);
  TakeClientMainTurn(conn, clientId);
  conn.execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ?, Frequency = COALESCE(Frequency, 0) + 1 "
                              "WHERE CMID = ?"),
               {toSeconds(now), clientId});
  if (conn.rowsAffected() == 0) InsertClientMainRow(conn, clientId, now);
  tx.commit();
}

QString AddClientCompanions(Database& conn, const QString& newId, const QString& sourceId, bool copyGroups,
                            const FocusedGroup& group) {
  Transaction tx(conn);
  conn.execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID) VALUES(?)"), {newId});
  QList<int> sourceGroups;
  if (copyGroups) {
    Query q(conn);
    q.open(QStringLiteral("SELECT CLASSID FROM CLASSRECORD WHERE (CID = ?)"), {sourceId});
    while (q.next()) sourceGroups << q.value(0).toInt();
  }
  QString caption;
  if (!sourceGroups.isEmpty()) {
    for (int classId : sourceGroups)
      conn.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?,?)"), {classId, newId});
    // The copy shows the groups it is linked to, as the group chooser writes them.
    Query q(conn);
    q.open(QStringLiteral("SELECT C.Caption FROM CLASSRECORD R INNER JOIN CLASS C ON C.ID = R.CLASSID "
                          "WHERE (R.CID = ?) ORDER BY C.ClassSort, C.ID"),
           {newId});
    QStringList captions;
    while (q.next()) captions << q.value(0).toString();
    caption = captions.join(QLatin1Char('/'));
  } else if (!group.caption.isEmpty() && !group.isSystem) {
    conn.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?,?)"), {group.id, newId});
    caption = group.caption;
  }
  tx.commit();
  return caption;
}

QStringList RepeatedFields(Database& conn) {
  Query q(conn);
  q.open(
      QStringLiteral("SELECT OldFieldName FROM VIEWCFG WHERE (IsAgain = 1) and (TableName = 'CLIENTINFO') "
                     "and (IsAgainView = 0)"));
  QStringList fields;
  while (q.next()) fields << q.value(0).toString();
  return fields;
}

std::optional<QHash<QString, QVariant>> ReadClientRow(Database& conn, const QString& clientId) {
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE (ClientID = ?)"), {clientId});
  if (!q.next()) return std::nullopt;
  QHash<QString, QVariant> row;
  const QStringList columns = q.columnNames();
  for (int i = 0; i < columns.size(); ++i) row.insert(columns[i].toLower(), q.value(i));
  if (q.next()) return std::nullopt;
  return row;
}

bool GetClientName(Database& conn, const QString& clientId, QString& name) {
  Query q(conn);
  q.open(QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {clientId});
  if (!q.next()) return false;
  name = q.value(0).toString();
  return true;
}

QString OwnerName(Database& conn, const QString& userId) {
  return QueryScalar(conn, QStringLiteral("SELECT Name FROM Employee WHERE ID = ?"), {userId}).toString();
}

namespace {

const char* const kOwnedRows[][2] = {{"CLASSRECORD", "CID"},
                                     {"CLIENTMAIN", "CMID"},
                                     {"CLIENTINFO", "ClientID"},
                                     {"CONTACT", "ClientID"},
                                     {"ATTACHMENT", "ClientID"}};
constexpr int kOwnedTables = static_cast<int>(std::size(kOwnedRows));

// A DELETE by parts on PostgreSQL (`perDelete` given) aims at this long.
constexpr qint64 kServerPartMs = 1000;
// Its first part, before the server's pace is known.
constexpr qint64 kServerFirstPart = 20000;
// A guess at the first table's time, before the server's pace is known.
constexpr qint64 kServerFirstTableMs = 2000;

// Deletes the records whose keys `fillKeys` puts into vm_delete_keys (it
// returns how many) with everything attached to them, in one transaction.
// `report(tablesDone)` follows each table and each part, with the share of
// the table under way; `fillBeat(elapsedMs)`, when given, the filling of the
// keys while it runs: on PostgreSQL every half second from a thread of its
// own (the filling is then one statement), on SQLite from inside the
// engine's work, on the filling's thread.
//
// SQLite takes the keys' share `perDelete` (fixed) of a table in one
// DELETE: there each key is looked up on its own, so a part costs no more
// than its share. PostgreSQL deletes each table's rows in one statement,
// reading the table once and the keys once, as a part of the keys costs
// nearly a read of the whole table and of every key again; while such a
// statement runs, a thread of its own gives word every half second of the
// share likely done, judged by the tables before. `perDelete` given makes
// PostgreSQL go by parts of at most that many keys too.
DeleteOutcome deleteKeyedRecords(Database& conn, const std::function<qint64(bool ordered)>& fillKeys,
                                 const std::function<void(qint64 elapsedMs)>& fillBeat,
                                 const std::function<void(double tablesDone)>& report, StatementStop* stop,
                                 int perDelete) {
  DeleteOutcome out;
  const auto stopped = [&] { return stop && stop->requested(); };
  const bool server = conn.engine() == DbEngine::PostgreSQL;
  const bool byParts = !server || perDelete > 0;
  const qint64 maxPart = perDelete > 0 ? perDelete : kSqliteKeysPerDelete;
  // The word of the worker and of the beat, one at a time.
  std::mutex reporting;
  const auto say = [&](double tablesDone) {
    std::lock_guard lock(reporting);
    report(tablesDone);
  };
  const bool beats = server && BesideGuiThread();
  qint64 keys = 0;
  try {
    BulkWriteCache cache(conn);
    Transaction tx(conn);
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS vm_delete_keys"));
    // The keys' column has the type of CLIENTINFO's, so the engine compares
    // them as it compares the tables' own keys. Their row numbers, for parts,
    // follow the order they were sent in: SQLite's own, on the server a
    // column.
    conn.execute(QStringLiteral("CREATE TEMP TABLE vm_delete_keys AS SELECT ClientID FROM CLIENTINFO WHERE 1 = 0"));
    if (server && byParts) conn.execute(QStringLiteral("ALTER TABLE vm_delete_keys ADD COLUMN n bigserial"));
    // The keys are told apart and hashed in memory, not in batches on disk.
    if (server) conn.execute(QStringLiteral("SET LOCAL work_mem = '64MB'"));
    {
      const auto fillWord = [&](qint64 elapsedMs) {
        std::lock_guard lock(reporting);
        fillBeat(elapsedMs);
      };
      std::optional<StatementBeat> beat;
      std::optional<SqliteStatementBeat> engineBeat;
      if (fillBeat && beats) beat.emplace(kStatementBeatMs, fillWord);
      // SQLite's pick runs on this thread: the engine gives the word.
      if (fillBeat && !server && BesideGuiThread()) engineBeat.emplace(conn, kStatementBeatMs, fillWord);
      keys = fillKeys(byParts);
    }
    if (stopped()) keys = 0;
    if (server && !stopped()) {
      // A temporary table has no statistics until asked for: without them
      // PostgreSQL plans the deletes for a handful of keys.
      conn.execute(QStringLiteral("ANALYZE vm_delete_keys"));
    }
    bool numbered = false;
    qint64 part = server ? std::min(maxPart, kServerFirstPart) : maxPart;
    bool lastByParts = false;
    qint64 lastTableMs = kServerFirstTableMs;
    for (int t = 0; t < kOwnedTables && !stopped(); ++t) {
      const QString table = QLatin1String(kOwnedRows[t][0]);
      const QString key = QLatin1String(kOwnedRows[t][1]);
      // A writer of CLIENTMAIN takes its records' turns first: a repair
      // beside a window may be giving one of these records its row back.
      // It then either ends before this and its row goes with the record,
      // or waits and finds the record gone. Taken after CLASSRECORD, as a
      // change of a record's groups takes it.
      if (table == QLatin1String("CLIENTMAIN")) TakeClientMainTurnsOfKeys(conn, QStringLiteral("vm_delete_keys"), keys);
      const QString del = QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT ClientID FROM ").arg(table, key);
      // A table that fits in two parts goes at once on the server: read
      // whole, it costs about one part.
      if (!byParts || keys <= (server ? 2 * part : part)) {
        QElapsedTimer took;
        took.start();
        {
          // A whole table may take longer than the server's answer limit
          // on a busy server: Esc still stops it.
          std::optional<ServerWaitText> noLimit;
          if (server) noLimit.emplace(QString(), true);
          std::optional<StatementBeat> beat;
          if (beats)
            beat.emplace(kStatementBeatMs, [&, t, expected = lastTableMs](qint64 elapsedMs) {
              say(t + EstimatedShare(elapsedMs, expected));
            });
          conn.execute(del + QStringLiteral("vm_delete_keys)"));
        }
        lastTableMs = std::max<qint64>(1, took.elapsed());
        lastByParts = false;
      } else if (!server) {
        for (qint64 from = 1; from <= keys && !stopped(); from += part) {
          conn.execute(del + QStringLiteral("vm_delete_keys WHERE rowid BETWEEN ? AND ?)"),
                       QVariantList{from, from + part - 1});
          say(t + double(std::min(keys, from + part - 1)) / double(keys));
        }
      } else {
        if (!numbered) {
          conn.execute(QStringLiteral("CREATE INDEX vm_delete_keys_n ON vm_delete_keys (n)"));
          numbered = true;
        }
        // The part's keys were sent in order, so the range from the least
        // to the greatest of them (in the engine's collation) is short and
        // the engine reads its rows through the table's key index instead
        // of the whole table.
        const QString ofPart = QStringLiteral("FROM vm_delete_keys WHERE n BETWEEN ? AND ?");
        const QString partDelete = QStringLiteral(
                                       "DELETE FROM %1 WHERE %2 >= (SELECT min(ClientID) %3) AND %2 <= "
                                       "(SELECT max(ClientID) %3) AND %2 IN (SELECT ClientID %3)")
                                       .arg(table, key, ofPart);
        // Tables differ in the width of their rows: the pace of the last
        // one is a guess for this one's first part, halved.
        if (lastByParts) part = std::max<qint64>(1, part / 2);
        for (qint64 from = 1; from <= keys && !stopped();) {
          // No short last part: it costs nearly a part's time.
          const qint64 to = keys - from + 1 <= part + part / 2 ? keys : from + part - 1;
          QElapsedTimer took;
          took.start();
          conn.execute(partDelete, QVariantList{from, to, from, to, from, to});
          say(t + double(to) / double(keys));
          // The next part as long as the server's pace allows, growing at
          // most fourfold so that one quick small part does not make the
          // next one the whole table.
          const qint64 ms = std::max<qint64>(1, took.elapsed());
          part = std::clamp<qint64>((to - from + 1) * kServerPartMs / ms, 1, std::min(maxPart, part * 4));
          from = to + 1;
        }
        lastByParts = true;
      }
      say(t + 1);
    }
    if (stopped()) {
      out.stopped = true;
      return out;  // the transaction is undone, the keys' table with it
    }
    {
      // SQLite's commit of a million records' deletes writes the changed
      // pages back into the database file: seconds, with word meanwhile.
      std::optional<StatementBeat> beat;
      if (BesideGuiThread()) beat.emplace(kStatementBeatMs, [&](qint64) { say(kOwnedTables); });
      conn.execute(QStringLiteral("DROP TABLE vm_delete_keys"));
      tx.commit();
    }
  } catch (const DbError& e) {
    // An interrupted statement fails with the engine's own message.
    if (stopped())
      out.stopped = true;
    else
      out.error = e.message();
    return out;
  }
  out.deleted = static_cast<int>(keys);
  return out;
}

// Sends `keys` into the temporary `table`, `sent(count so far)` after each
// 10,000 and at the end. Ends early once `stopped()`.
void sendKeys(Database& conn, const QString& table, const QStringList& keys,
              const std::function<void(qsizetype sent)>& sent, const std::function<bool()>& stopped) {
  const auto insertOf = [&](qsizetype rows) {
    return QStringLiteral("INSERT INTO %1 (ClientID) VALUES ").arg(table) +
           QStringLiteral("(?),").repeated(rows).chopped(1);
  };
  // Prepared once for the full lists: at a million keys preparing each of
  // the 2,000 statements afresh costs more than the server's work.
  std::optional<RepeatedStatement> fullInsert;
  for (qsizetype from = 0; from < keys.size(); from += kInListSize) {
    if (stopped()) return;
    const QStringList part = keys.mid(from, kInListSize);
    const QVariantList params(part.cbegin(), part.cend());
    if (part.size() == kInListSize) {
      if (!fullInsert) fullInsert.emplace(conn, insertOf(kInListSize));
      fullInsert->run(params);
    } else {
      conn.execute(insertOf(part.size()), params);
    }
    if (from / kInListSize % 20 == 19) sent(from + part.size());
  }
  sent(keys.size());
}

// Puts the distinct keys that `keysSql` (a statement giving ClientID) gives
// into vm_delete_keys, in the engine's key order when `ordered`; returns
// how many.
qint64 pickKeys(Database& conn, const QString& keysSql, bool ordered) {
  conn.execute(QStringLiteral("INSERT INTO vm_delete_keys (ClientID) SELECT DISTINCT vm_r.ClientID FROM (%1) vm_r%2")
                   .arg(keysSql, ordered ? QStringLiteral(" ORDER BY 1") : QString()));
  return conn.rowsAffected();
}

// Of the set-up of SQLite's sent keys, the share that sending them takes;
// the engine telling them apart and sorting them takes about twice as long.
constexpr double kSqliteSendingShare = 1.0 / 3.0;

// SQLite's sorter holds as much as the page cache and sorts it within one
// step of the engine's work, when no word can be given: with the bulk
// write's cache a million keys sorted at once (0.4-0.9 s here, more on a
// busy machine). With this much it sorts short runs and merges them while
// it reads them back, which is also quicker.
constexpr int kSqliteSortCacheKiB = 4096;

}  // namespace

DeleteOutcome DeleteClientRecordsBatch(Database& conn, const QStringList& ids, const ProgressFn& progress,
                                       StatementStop* stop, int keysPerDelete) {
  const int total = static_cast<int>(ids.size());
  if (total == 0) return {};
  // Word before the keys are sent, which takes a while at a million.
  if (progress) progress(0, total);
  const auto stopped = [&] { return stop && stop->requested(); };
  // The keys' set-up (sending them, telling them apart and sorting them)
  // counts as one table's share of the work.
  const auto reportShare = [&](double tablesDone) {
    if (progress) progress(static_cast<int>(double(total) * tablesDone / (kOwnedTables + 1)), total);
  };
  DeleteOutcome out;
  if (conn.engine() == DbEngine::SQLite) {
    // SQLite tells the keys apart and sorts them itself, giving word while
    // it does (a million keys in memory here kept the window without word
    // for seconds on a busy machine). In key order it walks each index once
    // instead of jumping about it, and a part's keys lie together.
    qsizetype sent = 0;
    qint64 sendingMs = 1;
    std::optional<QElapsedTimer> picking;
    const auto setUpWord = [&] {
      reportShare(picking ? kSqliteSendingShare + (1 - kSqliteSendingShare) *
                                                      EstimatedShare(picking->elapsed(), 2 * sendingMs)
                          : kSqliteSendingShare * double(sent) / double(total));
    };
    out = deleteKeyedRecords(
        conn,
        [&](bool ordered) -> qint64 {
          conn.execute(QStringLiteral("DROP TABLE IF EXISTS vm_sent_keys"));
          conn.execute(
              QStringLiteral("CREATE TEMP TABLE vm_sent_keys AS SELECT ClientID FROM CLIENTINFO WHERE 1 = 0"));
          QElapsedTimer sending;
          sending.start();
          sendKeys(
              conn, QStringLiteral("vm_sent_keys"), ids,
              [&](qsizetype n) {
                sent = n;
                setUpWord();
              },
              stopped);
          if (stopped()) return 0;
          sendingMs = std::max<qint64>(1, sending.elapsed());
          picking.emplace();
          picking->start();
          qint64 keys = 0;
          {
            const BulkWriteCache sortCache(conn, kSqliteSortCacheKiB);
            keys = pickKeys(conn, QStringLiteral("SELECT ClientID FROM vm_sent_keys WHERE ClientID <> ''"), ordered);
          }
          conn.execute(QStringLiteral("DROP TABLE vm_sent_keys"));
          reportShare(1);
          return keys;
        },
        [&](qint64) { setUpWord(); }, [&](double tablesDone) { reportShare(1 + tablesDone); }, stop, keysPerDelete);
  } else {
    // PostgreSQL hashes them all at once; by parts they go in key order, so
    // that a part's keys lie together.
    QStringList keys = DistinctKeys(ids);
    if (keysPerDelete > 0) keys.sort();
    if (keys.isEmpty()) return {};
    out = deleteKeyedRecords(
        conn,
        [&](bool) {
          sendKeys(
              conn, QStringLiteral("vm_delete_keys"), keys,
              [&](qsizetype sent) { reportShare(double(sent) / double(keys.size())); }, stopped);
          return static_cast<qint64>(keys.size());
        },
        {}, [&](double tablesDone) { reportShare(1 + tablesDone); }, stop, keysPerDelete);
  }
  // A key given twice counts twice, as the window counted it.
  if (out.ok() && out.deleted > 0) out.deleted = total;
  return out;
}

DeleteOutcome DeleteClientRecordsOfResult(Database& conn, const QString& resultSql, const ProgressFn& progress,
                                          StatementStop* stop, int keysPerDelete, int expectedRecords) {
  int total = 0;
  // Picking the keys counts as one table's share of the work.
  const auto report = [&](double tablesDone) {
    if (progress && total > 0) progress(static_cast<int>(double(total) * (tablesDone + 1) / (kOwnedTables + 1)), total);
  };
  return deleteKeyedRecords(
      conn,
      [&](bool ordered) {
        // The result's records, picked by the engine from its own statement;
        // for parts in key order: the deletes take them a part at a time by
        // their row numbers, and each part then lies together in the tables'
        // key indexes.
        total = static_cast<int>(pickKeys(conn, resultSql, ordered));
        report(0);
        return static_cast<qint64>(total);
      },
      [&](qint64 elapsedMs) {
        // Before the engine has counted them, the records the window counted.
        if (progress && expectedRecords > 0)
          progress(
              static_cast<int>(expectedRecords * EstimatedShare(elapsedMs, kServerFirstTableMs) / (kOwnedTables + 1)),
              expectedRecords);
      },
      report, stop, keysPerDelete);
}

bool AnyClientRecord(Database& conn) {
  // The first row found answers: a count reads every record (seconds on the
  // window's thread at a million customers, after every delete).
  return QueryScalar(conn, QStringLiteral("SELECT 1 FROM CLIENTINFO LIMIT 1")).isValid();
}

}  // namespace vm

#include "core/records/RecordEditorStore.h"

#include "core/database/RepeatedStatement.h"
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
#include <limits>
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

// A DELETE by parts on PostgreSQL aims at this long, so the window hears
// of the work every second or so.
constexpr qint64 kServerPartMs = 1000;
// Its first part, before the server's pace is known.
constexpr qint64 kServerFirstPart = 20000;
// A whole table's DELETE on PostgreSQL that took longer makes the next
// tables go by parts.
constexpr qint64 kServerWholeTableMs = 2000;

// The keys' share of a table SQLite takes in one DELETE (`perDelete`,
// fixed): there each key is looked up on its own, so a part costs no more
// than its share. PostgreSQL deletes a whole table's rows at once, reading
// the table once from end to end, while that takes no more than about two
// seconds; after a table that took longer (a slow or busy server, many
// millions of rows) the next ones go by parts, each part's keys joined with
// the key range of the table they span. A part costs nearly a scan of the
// table, so parts grow while a statement takes less than about a second;
// `perDelete` bounds them and makes every table go by parts.
// Deletes the records whose keys `fillKeys` puts into vm_delete_keys (it
// returns how many) with everything attached to them, in one transaction.
// `report(tablesDone)` follows each table and each part, with the share of
// the table under way.
DeleteOutcome deleteKeyedRecords(Database& conn, const std::function<int()>& fillKeys,
                                 const std::function<void(double tablesDone)>& report, StatementStop* stop,
                                 int perDelete) {
  DeleteOutcome out;
  const auto stopped = [&] { return stop && stop->requested(); };
  const bool server = conn.engine() == DbEngine::PostgreSQL;
  const qint64 maxPart = perDelete > 0 ? perDelete : server ? std::numeric_limits<int>::max() : kSqliteKeysPerDelete;
  bool wholeTables = server && perDelete <= 0;
  int total = 0;
  try {
    BulkWriteCache cache(conn);
    Transaction tx(conn);
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS vm_delete_keys"));
    // The keys' column has the type of CLIENTINFO's, so the engine compares
    // them as it compares the tables' own keys. Their row numbers follow
    // the order they were sent in: SQLite's own, on the server a column.
    conn.execute(QStringLiteral("CREATE TEMP TABLE vm_delete_keys AS SELECT ClientID FROM CLIENTINFO WHERE 1 = 0"));
    if (server) conn.execute(QStringLiteral("ALTER TABLE vm_delete_keys ADD COLUMN n bigserial"));
    total = fillKeys();
    const qint64 keys =
        stopped() ? 0
                  : QueryScalar(conn, server ? QStringLiteral("SELECT coalesce(max(n), 0) FROM vm_delete_keys")
                                             : QStringLiteral("SELECT coalesce(max(rowid), 0) FROM vm_delete_keys"))
                        .toLongLong();
    // A temporary table has no statistics until asked for: without them
    // PostgreSQL plans the deletes for a handful of keys.
    if (server && !stopped()) conn.execute(QStringLiteral("ANALYZE vm_delete_keys"));
    bool numbered = false;
    qint64 part = server ? std::min(maxPart, kServerFirstPart) : maxPart;
    bool lastByParts = false;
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
      if (keys <= (server ? 2 * part : part) || wholeTables) {
        QElapsedTimer took;
        took.start();
        {
          // A whole table may take longer than the server's answer limit
          // on a busy server: Esc still stops it.
          std::optional<ServerWaitText> noLimit;
          if (server) noLimit.emplace(QString(), true);
          conn.execute(del + QStringLiteral("vm_delete_keys)"));
        }
        if (wholeTables && took.elapsed() > kServerWholeTableMs) {
          wholeTables = false;
          // Parts read the table about three times as slowly a key.
          part = std::clamp<qint64>(keys * kServerPartMs / (3 * took.elapsed()), 1, maxPart);
        }
        lastByParts = false;
      } else if (!server) {
        for (qint64 from = 1; from <= keys && !stopped(); from += part) {
          conn.execute(del + QStringLiteral("vm_delete_keys WHERE rowid BETWEEN ? AND ?)"),
                       QVariantList{from, from + part - 1});
          report(t + double(std::min(keys, from + part - 1)) / double(keys));
        }
      } else {
        if (!numbered) {
          conn.execute(QStringLiteral("CREATE INDEX vm_delete_keys_n ON vm_delete_keys (n)"));
          // A part's keys are hashed in memory, not in batches on disk.
          conn.execute(QStringLiteral("SET LOCAL work_mem = '64MB'"));
          numbered = true;
        }
        // The part's keys were sent in order, so the range from the least
        // to the greatest of them (in the engine's collation) is short and
        // the engine reads its rows through the table's key index instead
        // of the whole table.
        const QString ofPart = QStringLiteral("FROM vm_delete_keys WHERE n BETWEEN ? AND ?");
        const QString byParts = QStringLiteral(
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
          conn.execute(byParts, QVariantList{from, to, from, to, from, to});
          report(t + double(to) / double(keys));
          // The next part as long as the server's pace allows, growing at
          // most fourfold so that one quick small part does not make the
          // next one the whole table.
          const qint64 ms = std::max<qint64>(1, took.elapsed());
          part = std::clamp<qint64>((to - from + 1) * kServerPartMs / ms, 1, std::min(maxPart, part * 4));
          from = to + 1;
        }
        lastByParts = true;
      }
      report(t + 1);
    }
    if (stopped()) {
      out.stopped = true;
      return out;  // the transaction is undone, the keys' table with it
    }
    conn.execute(QStringLiteral("DROP TABLE vm_delete_keys"));
    tx.commit();
  } catch (const DbError& e) {
    // An interrupted statement fails with the engine's own message.
    if (stopped())
      out.stopped = true;
    else
      out.error = e.message();
    return out;
  }
  out.deleted = total;
  return out;
}

}  // namespace

DeleteOutcome DeleteClientRecordsBatch(Database& conn, const QStringList& ids, const ProgressFn& progress,
                                       StatementStop* stop, int keysPerDelete) {
  // In key order the engine walks each index once instead of jumping
  // about it.
  QStringList keys = DistinctKeys(ids);
  keys.sort();
  const int total = static_cast<int>(ids.size());
  // Sending the keys counts as one table's share of the work.
  const auto report = [&](int keysSent, double tablesDone) {
    if (!progress || keys.isEmpty()) return;
    const double share = double(total) * keysSent / keys.size() + double(total) * tablesDone;
    progress(static_cast<int>(share / (kOwnedTables + 1)), total);
  };
  const auto stopped = [&] { return stop && stop->requested(); };
  if (keys.isEmpty()) return {};
  DeleteOutcome out = deleteKeyedRecords(
      conn,
      [&] {
        const auto insertOf = [](qsizetype rows) {
          return QStringLiteral("INSERT INTO vm_delete_keys (ClientID) VALUES ") +
                 QStringLiteral("(?),").repeated(rows).chopped(1);
        };
        // Prepared once for the full lists: at a million keys preparing
        // each of the 2,000 statements afresh costs more than the server's
        // work.
        std::optional<RepeatedStatement> fullInsert;
        for (int from = 0; from < keys.size(); from += kInListSize) {
          if (stopped()) break;
          const QStringList part = keys.mid(from, kInListSize);
          const QVariantList params(part.cbegin(), part.cend());
          if (part.size() == kInListSize) {
            if (!fullInsert) fullInsert.emplace(conn, insertOf(kInListSize));
            fullInsert->run(params);
          } else {
            conn.execute(insertOf(part.size()), params);
          }
          if (from / kInListSize % 20 == 19) report(from + static_cast<int>(part.size()), 0);
        }
        fullInsert.reset();
        report(static_cast<int>(keys.size()), 0);
        return total;
      },
      [&](double tablesDone) { report(static_cast<int>(keys.size()), tablesDone); }, stop, keysPerDelete);
  return out;
}

DeleteOutcome DeleteClientRecordsOfResult(Database& conn, const QString& resultSql, const ProgressFn& progress,
                                          StatementStop* stop, int keysPerDelete) {
  int total = 0;
  const auto report = [&](double tablesDone) {
    if (progress && total > 0) progress(static_cast<int>(double(total) * tablesDone / kOwnedTables), total);
  };
  return deleteKeyedRecords(
      conn,
      [&] {
        // The result's records, picked by the engine from its own statement,
        // in key order: the deletes take them a part at a time by their row
        // numbers, and each part then lies together in the tables' key
        // indexes.
        conn.execute(
            QStringLiteral(
                "INSERT INTO vm_delete_keys (ClientID) SELECT DISTINCT vm_r.ClientID FROM (%1) vm_r ORDER BY 1")
                .arg(resultSql));
        total = QueryScalar(conn, QStringLiteral("SELECT count(*) FROM vm_delete_keys")).toInt();
        report(0);
        return total;
      },
      report, stop, keysPerDelete);
}

bool AnyClientRecord(Database& conn) {
  // The first row found answers: a count reads every record (seconds on the
  // window's thread at a million customers, after every delete).
  return QueryScalar(conn, QStringLiteral("SELECT 1 FROM CLIENTINFO LIMIT 1")).isValid();
}

}  // namespace vm

#include "core/records/BatchModify.h"

#include "core/database/ColumnLengths.h"
#include "core/database/ConflictRetry.h"
#include "core/records/RecordSteps.h"
#include "core/users/SessionMarks.h"
#include "core/view/GridRowNumbers.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/sql/SqlText.h"

#include <QDate>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>

namespace vm {

const QString kBatchStoppedMessage = QStringLiteral("修改已停止，没有修改任何记录。");

namespace {

// Rows of a step: SQLite steps through row numbers (its writer holds the
// whole file, so there is no lock order to keep, and the table's own order
// keeps the write one pass over it); PostgreSQL locks its records lowest
// key first, then writes them a part of that many at a time.
constexpr qint64 kRowNumbersPerStep = 50000;
constexpr int kKeysPerStep = 20000;
std::atomic<int> stepSize{0};

// Every record has a key: the condition of the whole table, in a form the
// key's index can serve.
const QString kEveryRecord = QStringLiteral("ClientID > ''");

QStringList numberTexts(const QList<int>& ids) {
  QStringList out;
  QSet<int> seen;
  for (int id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      out << QString::number(id);
    }
  return out;
}

bool isColumn(const QString& column, const char* name) {
  return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isDateColumn(const QString& column) {
  return isColumn(column, "Birthday") || isColumn(column, "InputDate") || isColumn(column, "ComDay");
}

// Names of the CLIENTINFO columns, lower-cased.
QSet<QString> clientColumns(Database& conn) {
  QSet<QString> columns;
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE 1 = 0"));
  for (const QString& c : q.columnNames()) columns.insert(c.toLower());
  return columns;
}

void throwIfStopped(const StatementStop* stop) {
  if (stop && stop->requested()) throw DbError(kBatchStoppedMessage, QString());
}

// The records of the checked groups, as a condition each record is tested
// by on its own: a change reading the table in key order (or a step of its
// row numbers) then finds its records through the links' key index beside
// the table's, instead of gathering every link of the groups first. SQLite
// (which has no statistics here) is kept off the group index, which would
// make each test a scan of the group.
QString inGroups(Database& conn, const QList<int>& groupIds) {
  return QStringLiteral(
             "EXISTS (SELECT C.CID FROM CLASSRECORD C WHERE C.CID = CLIENTINFO.ClientID AND %1C.CLASSID IN (%2))")
      .arg(conn.engine() == DbEngine::SQLite ? QStringLiteral("+") : QString(),
           numberTexts(groupIds).join(QLatin1Char(',')));
}

// The records of a change: `where` holds for all of them (SQLite and
// engines other than PostgreSQL step through it).
struct ChangeRecords {
  QString where;
  int count = 0;
  bool rowList = false;      // SQLite: the records' row numbers are in kRowList
  bool markedFirst = false;  // the gauge's first part went to listing or locking them
  // PostgreSQL: a SELECT of the records' row addresses in key order,
  // locking each as it is read.
  QString lockingSelect;
  bool keysListedFirst = false;  // PostgreSQL: the selection's keys went over the gauge's first part
};

// The gauge of a change that lists or marks its records first: that moves
// it over its first fifth, writing them over the rest, so it moves from the
// start and never goes back.
constexpr qint64 kMarkingShare = 5;

int markingGauge(qint64 marked, qint64 total) {
  return total <= 0 ? 0 : static_cast<int>(std::min(marked, total) * (total / kMarkingShare) / total);
}

int writingGauge(qint64 written, qint64 total, bool markedFirst) {
  written = std::min(written, total);
  if (!markedFirst || total <= 0) return static_cast<int>(written);
  const qint64 marking = total / kMarkingShare;
  return static_cast<int>(marking + written * (total - marking) / total);
}

// PostgreSQL: the gauge while the records are locked, over the first fifth
// (its second half when the selection's keys were listed over the first).
int lockingGauge(qint64 locked, qint64 total, bool keysListedFirst) {
  locked = std::min(locked, total);
  return markingGauge(keysListedFirst ? (total + locked) / 2 : locked, total);
}

// PostgreSQL: a row address ("(block,offset)") as one number in the
// table's order, and numbers so packed back as an array of addresses.
quint64 packedRowAddress(const QString& text) {
  const QStringView inner = QStringView(text).mid(1, text.size() - 2);
  const qsizetype comma = inner.indexOf(u',');
  return (inner.left(comma).toULongLong() << 16) | inner.mid(comma + 1).toULongLong();
}

QString rowAddressArray(const std::vector<quint64>& rows, size_t from, size_t to) {
  QString text = QStringLiteral("{");
  for (size_t i = from; i < to; ++i) {
    if (i > from) text += u',';
    text += QStringLiteral("\"(%1,%2)\"").arg(rows[i] >> 16).arg(rows[i] & 0xffff);
  }
  return text + u'}';
}

// The grid's rows: its own statement (without its sort tail), each key once.
QString gridRowsSelect(const BatchMarkRequest& scope) {
  return QStringLiteral("SELECT DISTINCT V.ClientID FROM (%1) V WHERE V.ClientID > ''")
      .arg(SplitOrderBy(scope.viewSql).trimmed());
}

// The grid's keys for an IN, which takes each record once: without the
// DISTINCT that makes the engine gather and sort them first.
QString gridKeys(const BatchMarkRequest& scope) {
  return QStringLiteral("SELECT V.ClientID FROM (%1) V WHERE V.ClientID > ''").arg(SplitOrderBy(scope.viewSql).trimmed());
}

// PostgreSQL: the keys of the grid's selection, for the length of a change,
// in a table of the connection's own without an index: the change's cursor
// joins it with the table once. Filled a part at a time with progress
// after each (the first fifth of the gauge, up to `total`) and a stop
// honoured between parts.
const QString kSelectedKeys = QStringLiteral("VMBATCHKEYS");

void listSelectedKeys(Database& conn, const QStringList& keys, int total, const ProgressFn& progress,
                      const StatementStop* stop) {
  const QString table =
      conn.ensureSessionTable(kSelectedKeys, QStringLiteral("[ClientID] [nvarchar] (50) NOT NULL"));
  conn.execute(QStringLiteral("TRUNCATE %1").arg(table));
  const int part = stepSize > 0 ? stepSize.load() : kKeysPerStep;
  // Run as written: the array's type is no statement of the program's dialect.
  const QString insert = QStringLiteral("INSERT INTO %1 (ClientID) SELECT unnest(CAST(? AS citext[]))").arg(table);
  for (qsizetype from = 0; from < keys.size(); from += part) {
    QSqlQuery q(conn.handle());
    conn.run(q, insert, {PostgresTextArray(keys.mid(from, part))});
    if (progress && total >= 0)
      progress(markingGauge(std::min<qint64>(std::min<qsizetype>(from + part, keys.size()), total) / 2, total), total);
    throwIfStopped(stop);
  }
  // The engine plans the join with the table by its size: unmeasured, it
  // looks each key up in the key index on its own (at half a million keys
  // 15 s, against 4 s joined by hash).
  conn.execute(QStringLiteral("ANALYZE %1").arg(table));
}

// SQLite: the keys (none empty, each spelling once) as a JSON array, which
// json_each() reads as a table, in the order of the table's key index: it
// compares them with ASCII letters folded, and in that order the look-ups
// walk it once instead of jumping about it. Written by hand from the UTF-8
// bytes: through QJsonDocument, and with Qt's case-blind comparison, the
// keys of half a million rows cost a second before the engine sees them.
QString keysInIndexOrderJson(const QStringList& keys) {
  const auto folded = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  struct Key {
    quint64 head = 0;  // the first eight bytes folded, big end first: most keys differ there
    QByteArray bytes;  // as given
  };
  std::vector<Key> sorted;
  sorted.reserve(keys.size());
  qsizetype length = 2;
  for (const QString& key : keys) {
    if (key.isEmpty()) continue;
    Key k{0, key.toUtf8()};
    for (qsizetype i = 0; i < 8; ++i) k.head = (k.head << 8) | (i < k.bytes.size() ? folded(k.bytes[i]) : 0u);
    length += k.bytes.size() + 3;
    sorted.push_back(std::move(k));
  }
  // Copies of one spelling side by side, so each goes in once.
  std::sort(sorted.begin(), sorted.end(), [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    const qsizetype common = std::min(a.bytes.size(), b.bytes.size());
    for (qsizetype i = 8; i < common; ++i)
      if (folded(a.bytes[i]) != folded(b.bytes[i])) return folded(a.bytes[i]) < folded(b.bytes[i]);
    if (a.bytes.size() != b.bytes.size()) return a.bytes.size() < b.bytes.size();
    return a.bytes < b.bytes;
  });
  QByteArray json;
  json.reserve(length);
  json += '[';
  const QByteArray* previous = nullptr;
  for (const Key& k : sorted) {
    if (previous && *previous == k.bytes) continue;
    if (previous) json += ',';
    previous = &k.bytes;
    json += '"';
    const bool plain = std::none_of(k.bytes.begin(), k.bytes.end(), [](char c) {
      return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain) {
      json += k.bytes;
    } else {
      for (const char c : k.bytes) {
        if (c == '"' || c == '\\') {
          json += '\\';
          json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
          json += "\\u00";
          json += QByteArray::number(static_cast<unsigned char>(c) >> 4, 16);
          json += QByteArray::number(c & 0xf, 16);
        } else {
          json += c;
        }
      }
    }
    json += '"';
  }
  json += ']';
  return QString::fromUtf8(json);
}

// SQLite: the lists a change makes (row numbers, marks) are temporary
// tables, whose pages have a cache of their own: as large as the one the
// change writes with, for the length of the change (a list of a million
// marks is twenty times the default, and the change looks each record up
// in it).
class TemporaryListCache {
 public:
  explicit TemporaryListCache(Database& conn) : m_conn(conn) {
    if (conn.engine() != DbEngine::SQLite) return;
    m_previous = QueryScalar(conn, QStringLiteral("PRAGMA temp.cache_size"));
    conn.execute(QStringLiteral("PRAGMA temp.cache_size = -65536"));
  }
  ~TemporaryListCache() {
    if (!m_previous.isValid()) return;
    try {
      m_conn.execute(QStringLiteral("PRAGMA temp.cache_size = %1").arg(m_previous.toLongLong()));
    } catch (const DbError&) {
    }
  }
  TemporaryListCache(const TemporaryListCache&) = delete;
  TemporaryListCache& operator=(const TemporaryListCache&) = delete;

 private:
  Database& m_conn;
  QVariant m_previous;
};

// SQLite: the row numbers of the grid's records, for the length of a
// change. Its steps then take their records from this list, a step's
// stretch of it, instead of testing every row of the table against keys.
const QString kRowList = QStringLiteral("VMBATCHROWS");

// Lists the row numbers of the grid's rows or selection (each record once,
// keys compared as the table compares them); the records listed.
void emptyRowList(Database& conn) {
  conn.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (RowRef INTEGER PRIMARY KEY)").arg(kRowList));
  conn.execute(QStringLiteral("DELETE FROM %1").arg(kRowList));
}

int listGridRows(Database& conn, const BatchMarkRequest& scope) {
  emptyRowList(conn);
  // The row numbers go into the list in their order, each beside the one
  // before it: in the order the keys came they land all over it, which at
  // a million rows costs a third of the change.
  if (scope.scope == BatchScope::View) {
    // The grid's own statement reads its records' row numbers where it
    // can; otherwise each of its keys is looked up once in the key index.
    if (const QString rows = WithGridRowNumbers(SplitOrderBy(scope.viewSql).trimmed()); !rows.isEmpty()) {
      conn.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (RowRef) SELECT V.%2 FROM (%3) V WHERE V.%2 IS NOT NULL "
                                  "ORDER BY 1")
                       .arg(kRowList, kGridRowNumberColumn, rows));
      return conn.rowsAffected();
    }
    conn.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (RowRef) SELECT C.rowid FROM (SELECT V.ClientID FROM (%2) V) "
                                "S CROSS JOIN CLIENTINFO C WHERE C.ClientID = S.ClientID ORDER BY 1")
                     .arg(kRowList, SplitOrderBy(scope.viewSql).trimmed()));
    return conn.rowsAffected();
  }
  // The keys as one bound array the engine reads as a table: one statement
  // and one value, however many keys (a list of places costs a parse and a
  // bind for each key, in statements of a few hundred).
  const QString json = keysInIndexOrderJson(scope.selectedIds);
  conn.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (RowRef) SELECT C.rowid FROM json_each(?) K CROSS JOIN "
                              "CLIENTINFO C WHERE C.ClientID = K.value ORDER BY 1")
                   .arg(kRowList),
               {json});
  return conn.rowsAffected();
}

// The scope's records for a change, without marks: every record and the
// checked groups by conditions of their own; the grid's rows and selection
// by their row numbers listed now (SQLite: the count is how many there
// are) or, on PostgreSQL, by one locking read of the table joined with the
// grid's statement or the selection's keys. Otherwise the count is the one
// the caller gives (`counted`, the question's count a moment ago) when it
// gives one: counting reads as much as a good part of the change, before
// its first progress.
ChangeRecords changeRecordsOf(Database& conn, const BatchMarkRequest& scope, int counted, const ProgressFn& progress,
                              const StatementStop* stop) {
  ChangeRecords r;
  switch (scope.scope) {
    case BatchScope::All:
      r.where = kEveryRecord;
      break;
    case BatchScope::Groups:
      r.where = QStringLiteral("%1 AND %2").arg(kEveryRecord, inGroups(conn, scope.groupIds));
      break;
    case BatchScope::Selected:
    case BatchScope::View:
      if (conn.engine() == DbEngine::SQLite) {
        r.rowList = true;
        r.count = listGridRows(conn, scope);
        return r;
      }
      if (conn.engine() != DbEngine::PostgreSQL) {
        MarkSelection(conn, scope);
        r.count = CountMarks(conn, MarkSet::Command);
        r.where = MarkedExists(conn, MarkSet::Command, QStringLiteral("CLIENTINFO.ClientID"));
        return r;
      }
      // The records by the grid's statement or the selection's keys, joined
      // with the table once: no marks, nothing measured, no index made.
      {
        const QStringList keys =
            scope.scope == BatchScope::Selected ? DistinctKeys(scope.selectedIds) : QStringList();
        r.count = counted >= 0 ? counted
                  : scope.scope == BatchScope::Selected
                      ? static_cast<int>(keys.size())
                      : CountScope(conn, scope);
        QString records;
        r.markedFirst = true;
        if (scope.scope == BatchScope::Selected) {
          listSelectedKeys(conn, keys, r.count, progress, stop);
          r.keysListedFirst = true;
          records = QStringLiteral("SELECT K.ClientID FROM %1 K").arg(kSelectedKeys);
        } else {
          records = gridKeys(scope);
        }
        // Sorted by the lowered keys as plain text: the order of the case-blind
        // keys (which compare their lowered texts in the same collation), with
        // each key lowered once instead of at every comparison, three times
        // faster at half a million records.
        r.lockingSelect = QStringLiteral(
                              "SELECT C.ctid FROM CLIENTINFO C WHERE C.ClientID IN (%1) ORDER BY "
                              "lower(CAST(C.ClientID AS varchar)) FOR NO KEY UPDATE")
                              .arg(records);
      }
      return r;
  }
  r.count = counted >= 0
                ? counted
                : QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1").arg(r.where)).toInt();
  if (conn.engine() == DbEngine::PostgreSQL) {
    // Read in the key's index order, locking each record as it comes.
    r.lockingSelect = QStringLiteral(
                          "SELECT CLIENTINFO.ctid FROM CLIENTINFO WHERE %1 ORDER BY CLIENTINFO.ClientID FOR NO KEY "
                          "UPDATE")
                          .arg(r.where);
    r.markedFirst = true;
  }
  return r;
}

// "UPDATE CLIENTINFO SET <assignments> WHERE <condition>" in steps, inside
// the caller's transaction, over about `total` records (the gauge's end;
// the steps go on until no record is left); progress after each step, a
// stop between them. The rows written.
int updateInSteps(Database& conn, const QString& assignments, const QVariantList& values, const ChangeRecords& records,
                  const ProgressFn& progress, const StatementStop* stop) {
  const QString& condition = records.where;
  const int total = records.count;
  if (progress)
    progress(conn.engine() == DbEngine::PostgreSQL ? lockingGauge(0, total, records.keysListedFirst)
                                                   : writingGauge(0, total, records.markedFirst),
             total);
  const QString update = QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE (%2)").arg(assignments, condition);
  int written = 0;
  const auto stepDone = [&] {
    written += conn.rowsAffected();
    if (progress) progress(writingGauge(written, total, records.markedFirst), total);
  };
  switch (conn.engine()) {
    case DbEngine::SQLite: {
      qint64 first = 0, last = -1;
      {
        Query bounds(conn);
        bounds.open(records.rowList ? QStringLiteral("SELECT min(RowRef), max(RowRef) FROM %1").arg(kRowList)
                                    : QStringLiteral("SELECT min(rowid), max(rowid) FROM CLIENTINFO"));
        if (bounds.next()) {
          first = bounds.value(0).toLongLong();
          last = bounds.value(1).toLongLong();
        }
      }
      const qint64 step = stepSize > 0 ? stepSize.load() : kRowNumbersPerStep;
      for (qint64 from = first; from <= last; from += step) {
        throwIfStopped(stop);
        conn.execute(records.rowList ? QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE rowid IN (SELECT RowRef FROM %2 "
                                                      "WHERE RowRef BETWEEN ? AND ?)")
                                           .arg(assignments, kRowList)
                                     : update + QStringLiteral(" AND rowid BETWEEN ? AND ?"),
                     QVariantList(values) << from << from + step - 1);
        stepDone();
      }
      break;
    }
    case DbEngine::PostgreSQL: {
      // One cursor reads the records lowest key first, locking each as it
      // comes (a record another workstation changed meanwhile is waited
      // for and read as it then stands), so changes over the same records
      // wait for each other instead of deadlocking. Their row addresses
      // are kept; once all are held they are written in the table's order,
      // a part at a time, by those addresses: the writes go through the
      // table once instead of all over it at every step (a quarter of the
      // change at a million records). Held rows cannot move, and the
      // cursor's snapshot is taken before the first write.
      const int part = stepSize > 0 ? stepSize.load() : kKeysPerStep;
      const QString cursor = QStringLiteral("vm_batch_records");
      conn.execute(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(cursor, records.lockingSelect));
      const QString fetch = QStringLiteral("FETCH FORWARD %1 FROM %2").arg(part).arg(cursor);
      std::vector<quint64> rows;
      for (;;) {
        throwIfStopped(stop);
        const size_t before = rows.size();
        {
          Query step(conn);
          step.open(fetch);
          while (step.next()) rows.push_back(packedRowAddress(step.value(0).toString()));
        }
        if (rows.size() == before) break;
        if (progress) progress(lockingGauge(qint64(rows.size()), total, records.keysListedFirst), total);
      }
      conn.execute(QStringLiteral("CLOSE %1").arg(cursor));
      conn.rowsLocked(QStringLiteral("CLIENTINFO"));
      std::sort(rows.begin(), rows.end());
      const QString write = QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE ctid = ANY (?)").arg(assignments);
      for (size_t from = 0; from < rows.size(); from += part) {
        throwIfStopped(stop);
        const size_t to = std::min(rows.size(), from + part);
        conn.execute(write, QVariantList(values) << rowAddressArray(rows, from, to));
        // Rows held by this transaction cannot move or go: a part that
        // wrote others than it locked is a fault, and nothing is kept.
        if (conn.rowsAffected() != int(to - from))
          throw DbError(QStringLiteral("批量修改写入的记录与锁定的记录不符（%1 / %2），没有修改任何记录。")
                            .arg(conn.rowsAffected())
                            .arg(to - from),
                        write);
        stepDone();
      }
      break;
    }
    default:
      conn.lockRowsInKeyOrder(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), condition);
      conn.execute(update, values);
      stepDone();
      break;
  }
  return written;
}

// One change of the scope's records, tried again after a conflict.
int changeRecords(Database& conn, const BatchMarkRequest& scope, const QString& assignments, const QVariantList& values,
                  const ProgressFn& progress, const StatementStop* stop, int counted) {
  if (CheckScope(scope) != MarkOutcome::Marked || assignments.isEmpty()) return 0;
  const BulkWriteCache cache(conn);
  const TemporaryListCache lists(conn);
  return RetryOnConflict(conn, [&] {
    throwIfStopped(stop);
    Transaction tx(conn);
    const ChangeRecords records = changeRecordsOf(conn, scope, counted, progress, stop);
    const int rows = updateInSteps(conn, assignments, values, records, progress, stop);
    throwIfStopped(stop);
    tx.commit();
    return rows;
  });
}

// Where the group rewrite's records are kept once found: conditions on a
// link's key and a record's, and a SELECT of their keys.
struct GroupRecords {
  QString linkCondition;    // on CLASSRECORD.CID
  QString keysSelect;       // one column, the key
  QString recordCondition;  // on CLIENTINFO
};

// PostgreSQL: the group rewrite's records, for the length of the change, in
// a table of the connection's own without an index (a key index costs the
// engine a case-blind comparison per step of every insertion, and the
// statements that use the table join it with the links and the records
// once, by hash).
const QString kGroupRecords = QStringLiteral("VMBATCHRECORDS");

// Finds the scope's records and takes their write locks lowest key first
// (PostgreSQL; SQLite's writer holds the file), a part at a time: `total`
// records move the gauge over its first fifth and a stop is honoured
// between parts. SQLite and other engines keep the records as the
// command's marks, SQLite their row numbers in kRowList too; PostgreSQL
// in kGroupRecords, filled from the one cursor that locks them.
GroupRecords markAndLockInParts(Database& conn, const BatchMarkRequest& scope, int total, const ProgressFn& progress,
                                const StatementStop* stop) {
  const int part = stepSize > 0 ? stepSize.load() : kKeysPerStep;
  // `done` of the 2 * total marks and locks: the gauge's share of it.
  const auto prepared = [&](qint64 done) {
    if (progress && total > 0) {
      const qint64 share = markingGauge(total, total);
      progress(static_cast<int>(share * std::min(done, 2 * qint64(total)) / (2 * qint64(total))), total);
    }
    throwIfStopped(stop);
  };
  if (conn.engine() == DbEngine::PostgreSQL) {
    // One cursor reads the records lowest key first, locking each as it
    // comes; each part it gives goes into the table in one statement.
    QString condition;
    switch (scope.scope) {
      case BatchScope::All:
        condition = kEveryRecord;
        break;
      case BatchScope::Groups:
        condition = QStringLiteral("%1 AND %2").arg(kEveryRecord, inGroups(conn, scope.groupIds));
        break;
      case BatchScope::View:
        condition = QStringLiteral("CLIENTINFO.ClientID IN (%1)").arg(gridKeys(scope));
        break;
      case BatchScope::Selected:
        // The keys as stored, each record once, however the grid spelled
        // them; the keys handed over are the gauge's first half.
        listSelectedKeys(conn, DistinctKeys(scope.selectedIds), -1, {}, stop);
        condition = QStringLiteral("CLIENTINFO.ClientID IN (SELECT K.ClientID FROM %1 K)").arg(kSelectedKeys);
        prepared(total);
        break;
    }
    const auto lockedPart = [&](int locked) {
      const qint64 held = std::min(locked, total);
      prepared(scope.scope == BatchScope::Selected ? qint64(total) + held : 2 * held);
    };
    const QString table =
        conn.ensureSessionTable(kGroupRecords, QStringLiteral("[ClientID] [nvarchar] (50) NOT NULL"));
    conn.execute(QStringLiteral("TRUNCATE %1").arg(table));
    const QString cursor = QStringLiteral("vm_batch_locking");
    conn.execute(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR SELECT CLIENTINFO.ClientID FROM CLIENTINFO WHERE %2 "
                                "ORDER BY CLIENTINFO.ClientID FOR UPDATE")
                     .arg(cursor, condition));
    const QString fetch = QStringLiteral("FETCH FORWARD %1 FROM %2").arg(part).arg(cursor);
    // Run as written: the array's type is no statement of the program's dialect.
    const QString insert =
        QStringLiteral("INSERT INTO %1 (ClientID) SELECT unnest(CAST(? AS citext[]))").arg(table);
    int locked = 0;
    for (;;) {
      QStringList keys;
      {
        Query q(conn);
        q.open(fetch);
        while (q.next()) keys << q.value(0).toString();
      }
      if (keys.isEmpty()) break;
      QSqlQuery q(conn.handle());
      conn.run(q, insert, {PostgresTextArray(keys)});
      locked += static_cast<int>(keys.size());
      lockedPart(locked);
    }
    conn.execute(QStringLiteral("CLOSE %1").arg(cursor));
    // The engine plans the statements over it by its size.
    conn.execute(QStringLiteral("ANALYZE %1").arg(table));
    return {QStringLiteral("CLASSRECORD.CID IN (SELECT R.ClientID FROM %1 R)").arg(table),
            QStringLiteral("SELECT ClientID FROM %1").arg(table),
            QStringLiteral("CLIENTINFO.ClientID IN (SELECT R.ClientID FROM %1 R)").arg(table)};
  }
  ClearMarks(conn, MarkSet::Command);
  const auto marked = [&](int count) { prepared(std::min(count, total)); };
  // SQLite finds the old links through their key index, a mark at a time
  // in the marks' order, rather than testing every link.
  GroupRecords records{conn.engine() == DbEngine::SQLite
                           ? MarkedCondition(conn, MarkSet::Command, QStringLiteral("CLASSRECORD.CID"))
                           : MarkedExists(conn, MarkSet::Command, QStringLiteral("CLASSRECORD.CID")),
                       MarkedKeysSelect(conn, MarkSet::Command),
                       MarkedExists(conn, MarkSet::Command, QStringLiteral("CLIENTINFO.ClientID"))};
  if (conn.engine() == DbEngine::SQLite &&
      (scope.scope == BatchScope::View || scope.scope == BatchScope::Selected)) {
    // The grid's keys are looked up once, the records' row numbers listed in
    // the table's order; the marks then go in in the order of their index
    // (each beside the one before it), and the links' key index is walked
    // in that order too when the links are replaced. Marking straight from
    // the grid's statement made the engine walk the key index to keep the
    // keys apart, reading the table in random order.
    listGridRows(conn, scope);
    marked(total);
    MarkUniqueRows(conn, MarkSet::Command,
                   QStringLiteral("SELECT C.ClientID FROM %1 R CROSS JOIN CLIENTINFO C WHERE C.rowid = R.RowRef "
                                  "ORDER BY C.ClientID")
                       .arg(kRowList));
    prepared(2 * qint64(total));
    // Listed records are written in the table's order by their row numbers.
    records.recordCondition = QStringLiteral("CLIENTINFO.rowid IN (SELECT RowRef FROM %1)").arg(kRowList);
    return records;
  }
  QString select;
  switch (scope.scope) {
    case BatchScope::All:
      select = QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1").arg(kEveryRecord);
      break;
    case BatchScope::View:
      select = gridRowsSelect(scope);
      break;
    case BatchScope::Groups:
      select = QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1 AND %2")
                   .arg(kEveryRecord, inGroups(conn, scope.groupIds));
      break;
    case BatchScope::Selected:
      AddMarks(conn, MarkSet::Command, scope.selectedIds);
      marked(total);
      break;
  }
  if (!select.isEmpty()) {
    MarkUniqueRows(conn, MarkSet::Command, select);
    marked(conn.rowsAffected());
  }
  LockMarkedRecords(conn, MarkSet::Command);
  if (conn.engine() == DbEngine::SQLite) {
    // The marks' row numbers, looked up in key order: the texts are then
    // written in the table's order, not by looking each row up among the
    // marks.
    emptyRowList(conn);
    conn.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (RowRef) SELECT C.rowid FROM (%2) M CROSS JOIN CLIENTINFO C "
                                "WHERE C.ClientID = M.ClientID ORDER BY 1")
                     .arg(kRowList, MarkedKeysSelect(conn, MarkSet::Command)));
    records.recordCondition = QStringLiteral("CLIENTINFO.rowid IN (SELECT RowRef FROM %1)").arg(kRowList);
  }
  prepared(2 * qint64(total));
  return records;
}

}  // namespace

void SetBatchStepSize(int records) { stepSize = records; }

// ------------------------------------------------------------------ marking

MarkOutcome CheckScope(const BatchMarkRequest& request) {
  switch (request.scope) {
    case BatchScope::All:
      break;
    case BatchScope::Selected:
      // Whether any key is given: sorting out half a million keys just to
      // ask that cost a noticeable part of a change.
      if (std::all_of(request.selectedIds.begin(), request.selectedIds.end(),
                      [](const QString& key) { return key.isEmpty(); }))
        return MarkOutcome::NothingSelected;
      break;
    case BatchScope::View:
      if (!request.viewOpen || SplitOrderBy(request.viewSql).trimmed().isEmpty()) return MarkOutcome::ViewNotOpen;
      break;
    case BatchScope::Groups:
      if (request.groupIds.isEmpty()) return MarkOutcome::NoGroupChecked;
      break;
  }
  return MarkOutcome::Marked;
}

MarkOutcome MarkSelection(Database& conn, const BatchMarkRequest& request) {
  const MarkOutcome outcome = CheckScope(request);
  if (outcome != MarkOutcome::Marked) return outcome;
  ClearMarks(conn, MarkSet::Command);
  switch (request.scope) {
    case BatchScope::All:
      MarkUniqueRows(conn, MarkSet::Command,
                     QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1").arg(kEveryRecord));
      break;
    case BatchScope::Selected:
      AddMarks(conn, MarkSet::Command, request.selectedIds);
      break;
    case BatchScope::View:
      // The grid's own statement (without its sort tail) picks the rows,
      // each key once; the marks were just cleared, so there are none to
      // look for.
      MarkUniqueRows(conn, MarkSet::Command, gridRowsSelect(request));
      break;
    case BatchScope::Groups:
      // Each record once, whatever groups of it are checked.
      MarkUniqueRows(conn, MarkSet::Command,
                     QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1 AND %2")
                         .arg(kEveryRecord, inGroups(conn, request.groupIds)));
      break;
  }
  return MarkOutcome::Marked;
}

int CountScope(Database& conn, const BatchMarkRequest& request) {
  if (CheckScope(request) != MarkOutcome::Marked) return 0;
  // Scopes that are conditions are counted by them; keys from the grid are
  // looked up in one statement, each stored record counted once however
  // often or in whatever case its key was given (elsewhere marked in a
  // transaction that is then undone, which settles them alike).
  switch (request.scope) {
    case BatchScope::All:
      return QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1").arg(kEveryRecord)).toInt();
    case BatchScope::View:
      // PostgreSQL hashes the grid's keys for a look-up; DISTINCT over
      // citext keys sorts them, ten times slower at a million.
      if (conn.engine() == DbEngine::PostgreSQL)
        return QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO C WHERE C.ClientID IN (%1)")
                                     .arg(gridKeys(request)))
            .toInt();
      // SQLite counts row numbers where the grid's statement gives them:
      // keeping half a million keys apart took seconds.
      if (const QString rows = WithGridRowNumbers(SplitOrderBy(request.viewSql).trimmed());
          conn.engine() == DbEngine::SQLite && !rows.isEmpty())
        return QueryScalar(conn,
                           QStringLiteral("SELECT count(DISTINCT V.%1) FROM (%2) V").arg(kGridRowNumberColumn, rows))
            .toInt();
      return QueryScalar(conn, QStringLiteral("SELECT count(DISTINCT V.ClientID) FROM (%1) V WHERE V.ClientID > ''")
                                   .arg(SplitOrderBy(request.viewSql).trimmed()))
          .toInt();
    case BatchScope::Groups:
      return QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1 AND %2")
                                   .arg(kEveryRecord, inGroups(conn, request.groupIds)))
          .toInt();
    case BatchScope::Selected:
      if (conn.engine() == DbEngine::PostgreSQL) {
        // The stored records the keys name, each once, in one look-up.
        QSqlQuery q(conn.handle());
        q.setForwardOnly(true);
        conn.run(q, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientID = ANY (CAST(? AS citext[]))"),
                 {PostgresTextArray(DistinctKeys(request.selectedIds))});
        return q.next() ? q.value(0).toInt() : 0;
      }
      if (conn.engine() == DbEngine::SQLite)
        return QueryScalar(conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientID IN (SELECT value FROM "
                                                "json_each(?))"),
                           {keysInIndexOrderJson(request.selectedIds)})
            .toInt();
      break;
  }
  return RetryOnConflict(conn, [&] {
    Transaction tx(conn);
    MarkSelection(conn, request);
    return CountMarks(conn, MarkSet::Command);
  });
}

// ------------------------------------------------------------------- fields

BatchEditor EditorOfColumn(const QString& column) {
  if (isDateColumn(column)) return BatchEditor::Date;
  if (isColumn(column, "Remark") || isColumn(column, "CORemark")) return BatchEditor::Memo;
  if (isColumn(column, "ClassView")) return BatchEditor::Groups;
  return BatchEditor::Text;
}

bool BuildSetClause(Database& conn, const QList<BatchValue>& values, SetClause* out, QString* error) {
  *out = SetClause();
  const QSet<QString> columns = clientColumns(conn);
  QStringList assignments;
  for (const BatchValue& v : values) {
    if (v.value.isEmpty()) continue;
    QString column;
    QString caption;
    int answers = 0;
    {
      Query q(conn);
      q.open(QStringLiteral("SELECT OldFieldName,DisplayName FROM VIEWCFG WHERE (FieldID = ?)"), {v.fieldId});
      while (q.next()) {
        ++answers;
        column = q.text(QStringLiteral("OldFieldName")).trimmed();
        caption = q.text(QStringLiteral("DisplayName"));
      }
    }
    if (answers != 1) continue;
    // The hobby field is stored as Love; older settings may call it Like.
    if (isColumn(column, "Like")) column = QStringLiteral("Love");
    // Only a real column goes into the statement, so a setting cannot add SQL.
    if (column.isEmpty() || !columns.contains(column.toLower())) continue;
    // Neither engine bounds a text by its declared length here: a longer
    // value is refused before anything is written, as the record editor
    // refuses it. The group row holds the group names its text will get.
    if (const int limit = DeclaredTextLength(QStringLiteral("CLIENTINFO"), column);
        limit > 0 && v.value.size() > limit) {
      if (error)
        *error = OverlongTextMessage(caption, OverlongText{column, limit, static_cast<int>(v.value.size())});
      *out = SetClause();
      return false;
    }
    if (isColumn(column, "ClassView")) {
      out->changeGroups = true;
      continue;
    }
    QString literal = v.value;
    if (isDateColumn(column)) {
      const QDate date = QDate::fromString(v.value.trimmed(), QStringLiteral("yyyy-MM-dd"));
      if (!date.isValid()) {
        if (error)
          *error = QStringLiteral("“%1”的内容“%2”不是有效的日期，请按 yyyy-mm-dd 填写。").arg(caption, v.value);
        *out = SetClause();
        return false;
      }
      literal = SqlDateText(date);
    }
    assignments << QStringLiteral("%1 = '%2'").arg(column, SqlQuote(literal));
  }
  out->assignments = assignments.join(QLatin1Char(','));
  return true;
}

int ApplySetClause(Database& conn, const BatchMarkRequest& scope, const QString& assignments,
                   const ProgressFn& progress, const StatementStop* stop, int counted) {
  return changeRecords(conn, scope, assignments, {}, progress, stop, counted);
}

// ------------------------------------------------------------------- groups

bool RewriteGroupLinks(Database& conn, const BatchMarkRequest& scope, const QStringList& groupIds,
                       const QString& captions, QString* error, const ProgressFn& progress, const StatementStop* stop,
                       int counted) {
  QList<int> ids;
  for (const QString& text : groupIds) {
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    if (!ok) {
      if (error) *error = kGroupGoneMessage;
      return false;
    }
    if (!ids.contains(id)) ids << id;
  }
  if (CheckScope(scope) != MarkOutcome::Marked) return true;
  const auto work = [&](GroupWrite& w) {
    for (int id : ids)
      if (!QueryScalar(w.conn(), QStringLiteral("SELECT ID FROM CLASS WHERE ID = ?"), {id}).isValid())
        throw GroupRefusal(kGroupGoneMessage);
    // The records once, locked lowest key first, a part at a time with
    // progress over the gauge's first fifth; then each step one set
    // statement over the records found: the old links, the
    // new links group by group, the group texts. The gauge counts records.
    // Uncounted, the selection's keys stand for its records.
    const int records = !progress      ? 0
                        : counted >= 0 ? counted
                        : scope.scope == BatchScope::Selected
                            ? static_cast<int>(DistinctKeys(scope.selectedIds).size())
                            : CountScope(w.conn(), scope);
    if (progress) progress(0, records);
    throwIfStopped(stop);
    const GroupRecords found = markAndLockInParts(w.conn(), scope, records, progress, stop);
    const int steps = static_cast<int>(ids.size()) + 2;
    int done = 0;
    const auto stepDone = [&] {
      ++done;
      if (progress) progress(writingGauge(qint64(records) * done / steps, records, true), records);
      throwIfStopped(stop);
    };
    w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE %1").arg(found.linkCondition));
    stepDone();
    for (int id : ids) {
      w.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) SELECT %1, M.ClientID FROM (%2) M")
                    .arg(id)
                    .arg(found.keysSelect));
      stepDone();
    }
    w.execute(QStringLiteral("UPDATE CLIENTINFO SET ClassView = ? WHERE %1").arg(found.recordCondition), {captions});
    stepDone();
  };
  try {
    const BulkWriteCache cache(conn);
    const TemporaryListCache lists(conn);
    RetryOnConflict(conn, [&] { WriteGroups(conn, work); });
    return true;
  } catch (const GroupRefusal& e) {
    if (error) *error = e.message();
  } catch (const DbError& e) {
    if (error) *error = e.message();
  }
  return false;
}

// -------------------------------------------------------------------- owner

int ChangeSelectedOwner(Database& conn, const BatchMarkRequest& scope, const QString& userId,
                        const ProgressFn& progress, const StatementStop* stop, int counted) {
  return changeRecords(conn, scope, QStringLiteral("UserID = ?"), {userId}, progress, stop, counted);
}

}  // namespace vm

#include "core/groups/AutoGroups.h"

#include "core/database/ConflictRetry.h"
#include "core/groups/GroupRecords.h"
#include "core/groups/GroupStore.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/RowInserter.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vm {

namespace {

// Records between two progress reports while reading and planning.
constexpr int kReportEvery = 1000;
// Rows a cursor hands over at a time.
constexpr int kRowsPerFetch = 2000;
const QString kCursorName = QStringLiteral("vm_auto_groups");

// Calls row for each row of sql, run inside the command's transaction. The
// rows come a part at a time, so progress goes on between them and memory
// holds one part: PostgreSQL hands a whole result over at once unless it is
// read through a cursor.
void ReadInParts(Database& conn, const QString& sql, const std::function<void(const Query&)>& row) {
  if (conn.engine() != DbEngine::PostgreSQL) {
    Query q(conn);
    q.open(sql);
    while (q.next()) row(q);
    return;
  }
  conn.execute(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(kCursorName, sql));
  for (bool more = true; more;) {
    Query q(conn);
    q.open(QStringLiteral("FETCH %1 FROM %2").arg(kRowsPerFetch).arg(kCursorName));
    int fetched = 0;
    while (q.next()) {
      row(q);
      ++fetched;
    }
    more = fetched == kRowsPerFetch;
  }
  conn.execute(QStringLiteral("CLOSE ") + kCursorName);
}

// A top group after all others: its sort position is its id, above every
// position in use.
const QString kInsertTopGroup =
    QStringLiteral("INSERT INTO CLASS (ID, PID, Caption, ClassSort, RangeRefer) VALUES(?, 0, ?, ?, 0)");

// Rows of one multi-row INSERT: few statements for many rows, each well
// under every engine's limit of bound values.
constexpr int kRowsPerInsert = 500;
// Links of one statement on a server.
constexpr int kLinksPerInsert = 4000;

// "(?,?),(?,?),…": rows of a multi-row VALUES, each given as its own
// parenthesised list of marks.
QString ValueRows(qsizetype rows, const QString& row) {
  QString out;
  out.reserve(rows * (row.size() + 1));
  for (qsizetype i = 0; i < rows; ++i) {
    if (i) out += QLatin1Char(',');
    out += row;
  }
  return out;
}

// The names a run asks for, numbered in the order it asks, typed as group
// captions are so the engine compares them as it compares captions.
QString NamesTable(Database& conn) {
  return conn.ensureSessionTable(QStringLiteral("VMAUTOGROUPNAME"),
                                 QStringLiteral("[K] [int] NOT NULL PRIMARY KEY,[Name] [nvarchar] (50) NULL,"
                                                "[GroupID] [int] NULL"));
}

// What one run does, worked out record by record as the statements would
// have done it one at a time (a lookup of the record's group, made when not
// found), then written as sets. The lookups themselves are a few set
// statements over all the names asked for, so the engine's comparison
// decides which names are one group.
class AutoGroupPlan {
 public:
  // fewRecords: the records are a few beside the table (an import's step):
  // on a server each key is looked up by itself instead of reading the
  // stored keys between a part's bounds, which spans most of a large table
  // when the keys are scattered through it.
  explicit AutoGroupPlan(GroupWrite& w, bool fewRecords = false) : m_w(w), m_fewRecords(fewRecords) {}

  // Takes the record into the plan under the group its class text leads with.
  void fileRecord(const QString& clientId, const QString& classView, bool hasLinks) {
    const bool empty = classView.isEmpty();
    m_records.append({clientId, nameIndex(empty ? kUngroupedGroupName : LeadingGroupName(classView)), hasLinks, empty});
  }

  // Looks up and makes the groups, then writes the links. The writing is
  // the long part on many records: progress follows its chunks, from 0 to
  // the number of keys written.
  void write(const ProgressFn& progress, QHash<int, int>* filed = nullptr) {
    if (m_records.isEmpty()) return;
    resolveGroups();
    QStringList unlink;
    QMap<int, QStringList> links;  // group -> records joining it
    QVector<bool> used(m_names.size(), false);
    for (const Record& r : std::as_const(m_records)) {
      const Name& name = m_resolved[r.name];
      // The one lookup that found nothing made the group: the first record
      // asking for its lead name.
      const bool created = name.lead == r.name && !used[r.name];
      used[r.name] = true;
      if (r.empty) {
        // The record leaves its groups for "未分组记录".
        unlink << r.clientId;
        links[name.group] << r.clientId;
      } else if (created || !r.hasLinks) {
        // A record already in some group stays where it is, unless its
        // group had to be made.
        links[name.group] << r.clientId;
      }
    }
    m_records.clear();
    if (filed)
      for (auto it = links.cbegin(); it != links.cend(); ++it) (*filed)[it.key()] += static_cast<int>(it->size());
    int total = static_cast<int>(unlink.size());
    for (const QStringList& ids : links) total += static_cast<int>(ids.size());
    int done = 0;
    if (progress) progress(0, total);
    for (const QStringList& chunk : KeyChunks(unlink)) {
      m_w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID IN (%1)").arg(Placeholders(chunk.size())),
                  KeyParams(chunk));
      done += static_cast<int>(chunk.size());
      if (progress) progress(done, total);
    }
    switch (m_w.conn().engine()) {
      case DbEngine::SQLite:
        writeLinksEmbedded(links, done, total, progress);
        break;
      case DbEngine::PostgreSQL:
        if (m_fewRecords)
          writeLinksByKey(links, done, total, progress);
        else
          writeLinksInSets(links, done, total, progress);
        break;
      case DbEngine::SqlServer:
        writeLinksByGroup(links, done, total, progress);
        break;
    }
  }

  int created() const { return m_created; }

 private:
  struct Record {
    QString clientId;
    int name = 0;  // index into m_names
    bool hasLinks = false;
    bool empty = false;
  };
  struct Name {
    int group = 0;
    int lead = 0;  // the first name equal to it that was asked for
  };

  int nameIndex(const QString& name) {
    const auto it = m_nameIndex.constFind(name);
    if (it != m_nameIndex.cend()) return it.value();
    const int index = static_cast<int>(m_names.size());
    m_names << name;
    m_nameIndex.insert(name, index);
    return index;
  }

  // Each name's group: the first group of that caption, as the engine
  // compares captions; names found nowhere are made into groups, one for
  // each set of names the engine holds equal, under the first of them.
  void resolveGroups() {
    Database& conn = m_w.conn();
    const QString names = NamesTable(conn);
    m_w.execute(QStringLiteral("DELETE FROM ") + names);
    QList<QVariantList> rows;
    rows.reserve(m_names.size());
    for (qsizetype i = 0; i < m_names.size(); ++i) rows.append({int(i), m_names[i]});
    insertRows(names, {QStringLiteral("K"), QStringLiteral("Name")}, rows);
    m_w.execute(
        QStringLiteral("UPDATE %1 SET GroupID = (SELECT min(G.ID) FROM CLASS G WHERE G.Caption = %1.Name)").arg(names));
    m_resolved = QVector<Name>(m_names.size());
    Query q(conn);
    q.open(QStringLiteral("SELECT N.K, N.GroupID, L.Lead FROM %1 N LEFT JOIN (SELECT Name, min(K) AS Lead FROM %1 "
                          "WHERE GroupID IS NULL GROUP BY Name) L ON N.GroupID IS NULL AND L.Name = N.Name")
               .arg(names));
    QList<int> leads;
    while (q.next()) {
      Name& name = m_resolved[q.value(0).toInt()];
      if (!q.value(1).isNull()) {
        name = {q.value(1).toInt(), -1};
        continue;
      }
      name.lead = q.value(2).toInt();
      if (name.lead == q.value(0).toInt()) leads << name.lead;
    }
    if (leads.isEmpty()) return;
    // New groups are numbered past every id in use, in the order their
    // names were first asked for.
    std::sort(leads.begin(), leads.end());
    const int first = NextClassID(conn);
    QHash<int, int> groupOfLead;
    QList<QVariantList> groups;
    groups.reserve(leads.size());
    for (qsizetype i = 0; i < leads.size(); ++i) {
      const int id = first + int(i);
      groupOfLead.insert(leads[i], id);
      groups.append({id, 0, m_names[leads[i]], id, 0});
    }
    insertRows(QStringLiteral("CLASS"),
               {QStringLiteral("ID"), QStringLiteral("PID"), QStringLiteral("Caption"), QStringLiteral("ClassSort"),
                QStringLiteral("RangeRefer")},
               groups);
    m_created = static_cast<int>(leads.size());
    for (Name& name : m_resolved)
      if (name.lead >= 0) name.group = groupOfLead.value(name.lead);
  }

  // Rows into a table: a bind and a step each for the embedded engine,
  // where a statement of many values costs a parse that grows with their
  // number; on a server a few hundred rows a statement, a round trip or
  // three each.
  void insertRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows) {
    if (m_w.conn().engine() == DbEngine::SQLite) {
      RowInserter insert(m_w.conn(), table, columns);
      for (const QVariantList& row : rows) {
        for (int c = 0; c < columns.size(); ++c) insert.bind(c, row[c]);
        insert.insert();
      }
      return;
    }
    const QString marks = QLatin1Char('(') + Placeholders(columns.size()) + QLatin1Char(')');
    for (qsizetype from = 0; from < rows.size(); from += kRowsPerInsert) {
      const qsizetype count = std::min<qsizetype>(kRowsPerInsert, rows.size() - from);
      QVariantList params;
      params.reserve(count * columns.size());
      for (qsizetype i = from; i < from + count; ++i) params += rows[i];
      m_w.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                      .arg(table, columns.join(QLatin1Char(',')), ValueRows(count, marks)),
                  params);
    }
  }

  // The embedded engine has one writer, and the command's transaction has
  // been it since its first statement: the keys, read in it or just
  // stored, are those of stored records as stored.
  void writeLinksEmbedded(const QMap<int, QStringList>& links, int done, int total, const ProgressFn& progress) {
    RowInserter link(m_w.conn(), QStringLiteral("CLASSRECORD"), {QStringLiteral("CLASSID"), QStringLiteral("CID")});
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
      link.bind(0, it.key());
      qsizetype since = 0;
      for (const QString& key : it.value()) {
        link.bind(1, key);
        link.insert();
        if (++since == kLinksPerInsert) {
          done += int(since);
          since = 0;
          if (progress) progress(done, total);
        }
      }
      done += int(since);
      if (progress) progress(done, total);
    }
  }

  // Each group's records in lists of keys, joined to the stored records.
  void writeLinksByGroup(const QMap<int, QStringList>& links, int done, int total, const ProgressFn& progress) {
    for (auto it = links.cbegin(); it != links.cend(); ++it)
      for (const QStringList& chunk : KeyChunks(it.value())) {
        m_w.execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) "
                                   "SELECT ?, ClientID FROM CLIENTINFO WHERE ClientID IN (%1)")
                        .arg(Placeholders(chunk.size())),
                    QVariantList{it.key()} + KeyParams(chunk));
        done += static_cast<int>(chunk.size());
        if (progress) progress(done, total);
      }
  }

  // PostgreSQL takes a round trip or three per statement: the links of many
  // groups go in together. Bound values of a VALUES list reach the server
  // as text: the key is cast to the type of the program's text columns, so
  // it meets the stored one in that column's comparison. Each part holds
  // neighbouring keys, and the engine reads only the stored keys between the
  // part's least and greatest (by its own order, so none is missed) in one
  // go, instead of a search of the whole index for every key.
  void writeLinksInSets(const QMap<int, QStringList>& links, int done, int total, const ProgressFn& progress) {
    struct Link {
      QString folded;
      QString key;
      int group;
    };
    std::vector<Link> all;
    all.reserve(size_t(total - done));
    for (auto it = links.cbegin(); it != links.cend(); ++it)
      for (const QString& key : it.value()) all.push_back({key.toCaseFolded(), key, it.key()});
    std::sort(all.begin(), all.end(), [](const Link& a, const Link& b) { return a.folded < b.folded; });
    // The part's keys and the stored ones between its bounds are matched
    // by their hashes: merging them would sort the part again and compare
    // several times as often, each comparison folding both keys' case.
    m_w.execute(QStringLiteral("SET LOCAL enable_mergejoin = off"));
    for (size_t from = 0; from < all.size(); from += kLinksPerInsert) {
      const size_t rows = std::min(all.size() - from, size_t(kLinksPerInsert));
      QVariantList params;
      params.reserve(qsizetype(rows * 2));
      for (size_t i = from; i < from + rows; ++i) params << all[i].group << all[i].key;
      m_w.execute(
          QStringLiteral("WITH V AS (VALUES %1) INSERT INTO CLASSRECORD (CLASSID, CID) "
                         "SELECT V.column1, C.ClientID FROM V JOIN CLIENTINFO C ON C.ClientID = V.column2 "
                         "WHERE C.ClientID BETWEEN (SELECT min(column2) FROM V) AND (SELECT max(column2) FROM V)")
              .arg(ValueRows(qsizetype(rows), QStringLiteral("(CAST(? AS integer),CAST(? AS citext))"))),
          params);
      done += int(rows);
      if (progress) progress(done, total);
    }
    m_w.execute(QStringLiteral("RESET enable_mergejoin"));
  }

  // Links of many groups together, each key found through the key's index
  // by itself (the LIMIT keeps the engine from joining the part with the
  // whole table): its cost follows the keys given, not the table. The key
  // is cast as in writeLinksInSets, so it meets the stored one as the
  // column compares.
  void writeLinksByKey(const QMap<int, QStringList>& links, int done, int total, const ProgressFn& progress) {
    QVariantList params;
    params.reserve(qsizetype(std::min(total - done, kLinksPerInsert)) * 2);
    const auto flush = [&] {
      const qsizetype rows = params.size() / 2;
      if (rows == 0) return;
      m_w.execute(
          QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) SELECT V.column1, C.ClientID FROM (VALUES %1) V "
                         "CROSS JOIN LATERAL (SELECT ClientID FROM CLIENTINFO WHERE ClientID = V.column2 LIMIT 1) C")
              .arg(ValueRows(rows, QStringLiteral("(CAST(? AS integer),CAST(? AS citext))"))),
          params);
      done += int(rows);
      params.clear();
      if (progress) progress(done, total);
    };
    for (auto it = links.cbegin(); it != links.cend(); ++it)
      for (const QString& key : it.value()) {
        params << it.key() << key;
        if (params.size() == qsizetype(kLinksPerInsert) * 2) flush();
      }
    flush();
  }

  GroupWrite& m_w;
  const bool m_fewRecords;
  QVector<Record> m_records;
  QStringList m_names;  // in the order asked for
  QHash<QString, int> m_nameIndex;
  QVector<Name> m_resolved;  // by name index
  int m_created = 0;
};

}  // namespace

int FindGroupByCaption(Database& conn, const QString& caption) {
  return QueryScalar(conn, QStringLiteral("SELECT min(ID) FROM CLASS WHERE Caption = ?"), {caption}).toInt();
}

int CreateTopGroup(Database& conn, const QString& caption) {
  const int id = NextClassID(conn);
  conn.execute(kInsertTopGroup, {id, caption, id});
  return id;
}

void LinkRecordToGroup(Database& conn, int groupId, const QString& clientId) {
  LinkRecordToClass(conn, groupId, clientId);
}

QString LeadingGroupName(const QString& classView) {
  const qsizetype slash = classView.indexOf(QLatin1Char('/'));
  return slash < 0 ? classView : classView.left(slash);
}

int FileUngroupedRecords(GroupWrite& w, const QList<QPair<QString, QString>>& records, QHash<int, int>* filed) {
  AutoGroupPlan plan(w, true);
  for (const auto& [clientId, classView] : records) plan.fileRecord(clientId, classView, false);
  plan.write({}, filed);
  return plan.created();
}

int AutoAddGroups(Database& conn, const QStringList* onlyRecords, const ProgressFn& progress) {
  int created = 0;
  RetryOnConflict(conn, [&] {
    WriteGroups(conn, [&](GroupWrite& w) {
      QString where;
      if (onlyRecords) {
        // The asking session's marks, made again on this connection inside
        // the command's transaction.
        ClearMarks(w.conn(), MarkSet::Command);
        AddMarks(w.conn(), MarkSet::Command, *onlyRecords);
        where = QStringLiteral("  WHERE ") + MarkedCondition(w.conn(), MarkSet::Command);
      }
      // Reading many records takes a while too: progress follows it against
      // the records and links there are.
      const int records = QueryScalar(w.conn(), QStringLiteral("SELECT count(*) FROM CLIENTINFO") + where).toInt();
      const int links = QueryScalar(w.conn(), QStringLiteral("SELECT count(*) FROM CLASSRECORD")).toInt();
      const int toRead = records + links;
      if (progress) progress(0, toRead);
      int read = 0;
      const auto readOne = [&] {
        if (progress && ++read % kReportEvery == 0) progress(std::min(read, toRead), toRead);
      };
      // Room for all of them at once: growing a million entries step by step
      // copies them over and over, and the large blocks taken and given back
      // meanwhile held up the window's thread too (stalls of ~100 ms).
      QVector<QPair<QString, QString>> rows;  // ClientID, ClassView
      rows.reserve(records);
      ReadInParts(w.conn(), QStringLiteral("SELECT CLIENTINFO.ClassView,CLIENTINFO.ClientID FROM CLIENTINFO") + where,
                  [&](const Query& q) {
                    rows.append({q.text(QStringLiteral("ClientID")), q.text(QStringLiteral("ClassView"))});
                    readOne();
                  });
      // Keys compare as the engine compares them: without regard to case.
      // Each link is read (a key twice is once in the set): a DISTINCT would
      // make the engine gather them all before the first one comes.
      QSet<QString> linked;
      linked.reserve(links);
      ReadInParts(w.conn(), QStringLiteral("SELECT CID FROM CLASSRECORD"), [&](const Query& q) {
        linked.insert(q.text(QStringLiteral("CID")).toCaseFolded());
        readOne();
      });
      const int total = static_cast<int>(rows.size());
      if (progress) progress(0, total);
      AutoGroupPlan plan(w);
      int done = 0;
      for (const auto& [clientId, classView] : rows) {
        plan.fileRecord(clientId, classView, linked.contains(clientId.toCaseFolded()));
        if (progress && ++done % kReportEvery == 0) progress(done, total);
      }
      plan.write(progress);
      created = plan.created();
    });
  });
  return created;
}

}  // namespace vm

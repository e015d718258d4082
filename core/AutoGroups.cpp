#include "core/AutoGroups.h"

#include "core/ConflictRetry.h"
#include "core/GroupRecords.h"
#include "core/GroupStore.h"
#include "core/SessionMarks.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/RowInserter.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QVector>

#include <functional>

namespace vm {

namespace {

const QString kUngrouped = QStringLiteral("未分组记录");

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

// What one run does, worked out record by record as the statements would
// have done it one at a time, then written as sets.
class AutoGroupPlan {
 public:
  // storedKeys: the records' keys are those of stored records, as stored.
  explicit AutoGroupPlan(GroupWrite& w, bool storedKeys = false) : m_w(w), m_storedKeys(storedKeys) {}

  // Returns whether the record's group had to be looked up or made: a
  // statement, worth a progress report.
  bool addRecord(const QString& clientId, const QString& classView, bool hasLinks) {
    const int lookups = m_lookups;
    if (classView.isEmpty()) {
      // The record leaves its groups for "未分组记录".
      m_unlink << clientId;
      m_links[groupFor(kUngrouped, nullptr)] << clientId;
      return m_lookups != lookups;
    }
    bool created = false;
    const int id = groupFor(LeadingGroupName(classView), &created);
    // A record already in some group stays where it is, unless its group
    // had to be made.
    if (created || !hasLinks) m_links[id] << clientId;
    return m_lookups != lookups;
  }

  // The writing is the long part on many records: progress follows its
  // chunks, from 0 to the number of keys written.
  void write(const ProgressFn& progress) {
    int total = static_cast<int>(m_unlink.size());
    for (const QStringList& ids : m_links) total += static_cast<int>(ids.size());
    int done = 0;
    if (progress) progress(0, total);
    for (const QStringList& chunk : KeyChunks(m_unlink)) {
      m_w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID IN (%1)").arg(Placeholders(chunk.size())),
                  params(chunk));
      done += static_cast<int>(chunk.size());
      if (progress) progress(done, total);
    }
    if (m_storedKeys && m_w.conn().engine() == DbEngine::SQLite) {
      // Keys as stored, of records in no group: each link is a bind and a
      // step for the embedded engine, where a statement of many keys costs
      // a parse that grows with their number.
      RowInserter link(m_w.conn(), QStringLiteral("CLASSRECORD"), {QStringLiteral("CLASSID"), QStringLiteral("CID")});
      for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        link.bind(0, it.key());
        for (const QString& key : it.value()) {
          link.bind(1, key);
          link.insert();
        }
        done += static_cast<int>(it.value().size());
        if (progress) progress(done, total);
      }
      return;
    }
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it)
      for (const QStringList& chunk : KeyChunks(it.value())) {
        m_w.execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) "
                                   "SELECT ?, ClientID FROM CLIENTINFO WHERE ClientID IN (%1)")
                        .arg(Placeholders(chunk.size())),
                    QVariantList{it.key()} + params(chunk));
        done += static_cast<int>(chunk.size());
        if (progress) progress(done, total);
      }
  }

  int created() const { return m_created; }

 private:
  static QVariantList params(const QStringList& keys) {
    QVariantList out;
    for (const QString& key : keys) out << key;
    return out;
  }

  // The group of that caption, made when missing.
  int groupFor(const QString& caption, bool* created) {
    if (const auto it = m_known.constFind(caption); it != m_known.cend()) return it.value();
    ++m_lookups;
    int id = FindGroupByCaption(m_w.conn(), caption);
    if (id == 0) {
      // The command holds the group table: after the first id, the next
      // ones are the ones it made itself.
      id = m_nextId ? m_nextId : NextClassID(m_w.conn());
      m_nextId = id + 1;
      m_w.execute(kInsertTopGroup, {id, caption, id});
      ++m_created;
      if (created) *created = true;
    }
    m_known.insert(caption, id);
    return id;
  }

  GroupWrite& m_w;
  bool m_storedKeys = false;
  QHash<QString, int> m_known;  // caption -> group
  QStringList m_unlink;
  QMap<int, QStringList> m_links;  // group -> records joining it
  int m_created = 0;
  int m_nextId = 0;
  int m_lookups = 0;  // captions asked of the engine
};

}  // namespace

int FindGroupByCaption(Database& conn, const QString& caption) {
  const QVariant id = QueryScalar(conn, QStringLiteral("SELECT ID FROM CLASS WHERE Caption = ?"), {caption});
  return id.isValid() ? id.toInt() : 0;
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

int FileUngroupedRecords(GroupWrite& w, const QList<QPair<QString, QString>>& records) {
  AutoGroupPlan plan(w, true);
  for (const auto& [clientId, classView] : records) plan.addRecord(clientId, classView, false);
  plan.write({});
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
        const bool asked = plan.addRecord(clientId, classView, linked.contains(clientId.toCaseFolded()));
        if (progress && (++done % kReportEvery == 0 || asked)) progress(done, total);
      }
      plan.write(progress);
      created = plan.created();
    });
  });
  return created;
}

}  // namespace vm

#include "core/RecordEditorStore.h"

#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/Transaction.h"

namespace vm {

namespace {

QDateTime toSeconds(const QDateTime& at) {
  QDateTime t = at;
  t.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
  return t;
}

// IN lists stay well below the engines' limits on expression depth.
constexpr int kInListSize = 500;

QString placeholders(int n) {
  QString s;
  s.reserve(n * 2);
  for (int i = 0; i < n; ++i) s += i ? QStringLiteral(",?") : QStringLiteral("?");
  return s;
}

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

QDateTime RepairClientMain(Database& conn, const QString& clientId, const QDateTime& now) {
  Query q(conn);
  q.open(QStringLiteral("SELECT LastModifyDate FROM CLIENTMAIN WHERE (CMID = ?)"), {clientId});
  int rows = 0;
  QVariant stamp;
  while (q.next()) {
    if (++rows == 1) stamp = q.value(0);
  }
  if (rows == 1 && !stamp.isNull() && stamp.toDateTime().isValid()) return stamp.toDateTime();
  Transaction tx(conn);
  // A row without a date, or several rows: one fresh row replaces them.
  if (rows > 0) conn.execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE (CMID = ?)"), {clientId});
  InsertClientMainRow(conn, clientId, now);
  tx.commit();
  return toSeconds(now);
}

void StampNewClientMain(Database& conn, const QString& clientId, const QDateTime& now) {
  conn.execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ?, Frequency = 1 WHERE CMID = ?"),
               {toSeconds(now), clientId});
  if (conn.rowsAffected() == 0) InsertClientMainRow(conn, clientId, now);
}

void StampEditedClientMain(Database& conn, const QString& clientId, const QDateTime& now) {
  conn.execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ?, Frequency = COALESCE(Frequency, 0) + 1 "
                              "WHERE CMID = ?"),
               {toSeconds(now), clientId});
  if (conn.rowsAffected() == 0) InsertClientMainRow(conn, clientId, now);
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

DeleteOutcome DeleteClientRecordsBatch(Database& conn, const QStringList& ids,
                                       const std::function<void(int, int)>& progress, int chunk) {
  static const char* const kOwned[][2] = {{"CLASSRECORD", "CID"},
                                          {"CLIENTMAIN", "CMID"},
                                          {"CLIENTINFO", "ClientID"},
                                          {"CONTACT", "ClientID"},
                                          {"ATTACHMENT", "ClientID"}};
  DeleteOutcome out;
  const int total = static_cast<int>(ids.size());
  chunk = qMax(1, chunk);
  for (int start = 0; start < total; start += chunk) {
    const QStringList part = ids.mid(start, chunk);
    try {
      Transaction tx(conn);
      for (int from = 0; from < part.size(); from += kInListSize) {
        const QStringList keys = part.mid(from, kInListSize);
        QVariantList params;
        params.reserve(keys.size());
        for (const QString& id : keys) params << id;
        const QString list = placeholders(static_cast<int>(keys.size()));
        for (const auto& owned : kOwned)
          conn.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                           .arg(QLatin1String(owned[0]), QLatin1String(owned[1]), list),
                       params);
      }
      tx.commit();
    } catch (const DbError& e) {
      out.error = e.message();
      return out;
    }
    out.deleted += static_cast<int>(part.size());
    if (progress) progress(out.deleted, total);
  }
  return out;
}

bool AnyClientRecord(Database& conn) {
  return QueryScalar(conn, QStringLiteral("SELECT COUNT(*) as xcount FROM CLIENTINFO")).toInt() > 0;
}

}  // namespace vm

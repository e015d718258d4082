#include "core/groups/RecordClassChoice.h"

#include "core/groups/GroupWrite.h"
#include "core/import/ImportGroups.h"
#include "core/records/ClientMainTurn.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QSet>

#include <functional>

namespace vm {

QList<int> RecordClassIDs(Database& conn, const QString& clientId) {
  QList<int> ids;
  Query q(conn);
  q.open(QStringLiteral("SELECT CLASSID FROM CLASSRECORD WHERE CID = ?"), {clientId});
  while (q.next()) ids << q.integer(QStringLiteral("CLASSID"));
  return ids;
}

namespace {

// `hidden` null: every link of the record goes first; otherwise all but its
// links to those groups.
bool setRecordClasses(Database& conn, const QString& clientId, const QList<int>& classIds,
                      const std::function<QList<int>(Database&)>& hidden, QString* error) {
  return WriteGroups(
      conn,
      [&](GroupWrite& w) {
        QString keep;
        QVariantList params{clientId};
        if (hidden) {
          QStringList ids;
          for (int id : hidden(w.conn())) ids << QString::number(id);
          for (const QStringList& chunk : KeyChunks(ids)) {
            keep += QStringLiteral(" AND CLASSID NOT IN (%1)").arg(Placeholders(chunk.size()));
            for (const QString& id : chunk) params << id.toInt();
          }
        }
        w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID = ?") + keep, params);
        QList<int> done;
        for (int id : classIds) {
          if (done.contains(id)) continue;
          done << id;
          w.execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) VALUES (?, ?)"), {id, clientId});
        }
        // The record's CLIENTMAIN row, read and written in the writers' turn:
        // a showing of the record on another workstation may add it too.
        TakeClientMainTurn(w.conn(), clientId);
        const QVariant main =
            QueryScalar(w.conn(), QStringLiteral("SELECT CMID FROM CLIENTMAIN WHERE CMID = ?"), {clientId});
        if (!main.isValid()) w.execute(QStringLiteral("INSERT INTO CLIENTMAIN (CMID) VALUES (?)"), {clientId});
      },
      error);
}

}  // namespace

bool SetRecordClasses(Database& conn, const QString& clientId, const QList<int>& classIds, QString* error) {
  return setRecordClasses(conn, clientId, classIds, {}, error);
}

bool SetRecordClasses(Database& conn, const Session& session, const QString& clientId, const QList<int>& classIds,
                      QString* error) {
  return setRecordClasses(
      conn, clientId, classIds,
      [&session](Database& c) {
        // The groups there are, less those he sees: a link to a group that
        // is gone goes as before.
        QSet<int> shown;
        for (const GroupChoice& g : ReadVisibleGroups(c, session)) shown.insert(g.id);
        QList<int> ids;
        for (const GroupChoice& g : ReadImportGroups(c))
          if (!shown.contains(g.id)) ids << g.id;
        return ids;
      },
      error);
}

}  // namespace vm

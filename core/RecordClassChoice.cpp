#include "core/RecordClassChoice.h"

#include "core/ClientMainTurn.h"
#include "core/GroupWrite.h"
#include "platform/Database.h"
#include "platform/Query.h"

namespace vm {

QList<int> RecordClassIDs(Database& conn, const QString& clientId) {
  QList<int> ids;
  Query q(conn);
  q.open(QStringLiteral("SELECT CLASSID FROM CLASSRECORD WHERE CID = ?"), {clientId});
  while (q.next()) ids << q.integer(QStringLiteral("CLASSID"));
  return ids;
}

bool SetRecordClasses(Database& conn, const QString& clientId, const QList<int>& classIds, QString* error) {
  return WriteGroups(
      conn,
      [&](GroupWrite& w) {
        w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID = ?"), {clientId});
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

}  // namespace vm

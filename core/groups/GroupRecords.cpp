/*
 * Writes which groups records belong to: the CLASSRECORD links, plus the group text kept in
 * CLIENTINFO.ClassView. The set-wise functions run inside a WriteGroups transaction and work in
 * key chunks from KeyChunks, with matching Placeholders and KeyParams, reporting progress after
 * each chunk. AssignSelectedToClass also wraps its work in RetryOnConflict. LinkRecordToClass
 * works one pair at a time on a bare connection. RenameInClassView is the pure text step that
 * RenameGroupInMemberTexts applies to each member.
 */
#include "core/groups/GroupRecords.h"

#include "core/database/ConflictRetry.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QMap>

namespace vm {

bool AddRecordsToGroup(Database& conn, const QStringList& clientIds, int groupId, QString* error,
                       const ProgressFn& progress) {
  const QStringList ids = DistinctKeys(clientIds);
  // total is the number of keys after DistinctKeys, so the last chunk reports (total, total).
  const int total = static_cast<int>(ids.size());
  if (progress) progress(0, total);
  return WriteGroups(
      conn,
      [&](GroupWrite& w) {
        // The text the members get is the caption as stored now.
        const QVariant caption =
            QueryScalar(w.conn(), QStringLiteral("SELECT Caption FROM CLASS WHERE ID = ?"), {groupId});
        // An invalid value means no CLASS row was found, so the group is gone. Throwing here
        // leaves before any chunk has been written.
        if (!caption.isValid()) throw GroupRefusal(kGroupGoneMessage);
        int done = 0;
        for (const QStringList& chunk : KeyChunks(ids)) {
          const QString in = Placeholders(chunk.size());
          const QVariantList keys = KeyParams(chunk);
          // Every link of the chunk's records is deleted before the insert, so each record ends in
          // groupId alone. The insert selects from CLIENTINFO, so keys with no stored record get
          // no link: a chunk of 3 keys, one unknown, yields 2 rows.
          w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID IN (%1)").arg(in), keys);
          w.execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) "
                                   "SELECT ?, ClientID FROM CLIENTINFO WHERE ClientID IN (%1)")
                        .arg(in),
                    QVariantList{groupId} + keys);
          w.execute(QStringLiteral("UPDATE CLIENTINFO SET ClassView = ? WHERE ClientID IN (%1)").arg(in),
                    QVariantList{caption.toString()} + keys);
          done += static_cast<int>(chunk.size());
          if (progress) progress(done, total);
        }
      },
      error);
}

void LinkRecordToClass(Database& conn, int classId, const QString& clientId) {
  int links = 0;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT CLASSRECORD.AUTOID FROM CLASSRECORD WHERE (( CLASSID = ? ) and ( CID = ? ))"),
           {classId, clientId});
    while (q.next()) ++links;
  }
  // With 0 rows the pair is inserted. With 1 row it is left alone. With 2 or more, every copy is
  // deleted and one is inserted.
  if (links == 1) return;
  if (links > 1)
    conn.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE (( CLASSID = ? ) and ( CID = ? ))"),
                 {classId, clientId});
  conn.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?, ?)"), {classId, clientId});
}

bool AssignSelectedToClass(Database& conn, int classId, const ProgressFn& progress) {
  RetryOnConflict(conn, [&] {
    WriteGroups(conn, [&](GroupWrite& w) {
      const QString marked = MarkedCondition(w.conn(), MarkSet::LastImport);
      LockMarkedRecords(w.conn(), MarkSet::LastImport);
      const QVariant caption =
          QueryScalar(w.conn(), QStringLiteral("SELECT Caption FROM CLASS WHERE (ID = ?)"), {classId});
      // The member texts are left as they are when the group has no row or has an empty caption.
      if (caption.isValid() && !caption.toString().isEmpty())
        w.execute(QStringLiteral("UPDATE CLIENTINFO SET ClassView = ? WHERE %1").arg(marked), {caption.toString()});
      const int total = CountMarks(w.conn(), MarkSet::LastImport);
      if (progress) progress(0, total);
      LinkMarkedRecords(w, classId, MarkSet::LastImport);
      if (progress) progress(total, total);
    });
  });
  // The result is always false; failures come only as exceptions.
  return false;
}

void LinkMarkedRecords(GroupWrite& w, int classId, MarkSet set) {
  // This form of the condition tests CLASSRECORD.CID, while the insert below tests CLIENTINFO
  // rows.
  const QString marked = MarkedCondition(w.conn(), set, QStringLiteral("CID"));
  // Exactly one link per marked record: doubled links go, missing ones come.
  w.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CLASSID = ? AND %1 "
                           "AND CID IN (SELECT CID FROM CLASSRECORD WHERE CLASSID = ? "
                           "GROUP BY CID HAVING count(*) > 1)")
                .arg(marked),
            {classId, classId});
  w.execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) "
                           "SELECT ?, ClientID FROM CLIENTINFO WHERE %1 AND ClientID <> '' "
                           "AND NOT EXISTS (SELECT AUTOID FROM CLASSRECORD "
                           "WHERE CLASSRECORD.CLASSID = ? AND CLASSRECORD.CID = CLIENTINFO.ClientID)")
                .arg(MarkedCondition(w.conn(), set)),
            {classId, classId});
}

QString RenameInClassView(const QString& classView, const QString& oldCaption, const QString& newCaption) {
  if (classView.isEmpty()) return newCaption;
  // Splitting on '/' compares whole names only. For example, "A/AB" with old "A" and new "C"
  // becomes "C/AB".
  QStringList names = classView.split(QLatin1Char('/'));
  for (QString& name : names)
    if (name == oldCaption) name = newCaption;
  return names.join(QLatin1Char('/'));
}

void RenameGroupInMemberTexts(GroupWrite& w, int groupId, const QString& oldCaption, const QString& newCaption,
                              const ProgressFn& progress) {
  // The members by their new text: one UPDATE per text and list of keys.
  QMap<QString, QStringList> byText;
  int total = 0;
  int unchanged = 0;
  {
    Query q(w.conn());
    q.open(QStringLiteral("SELECT ClientID, ClassView FROM CLIENTINFO "
                          "WHERE ClientID IN (SELECT CID FROM CLASSRECORD WHERE CLASSID = ?)"),
           {groupId});
    while (q.next()) {
      ++total;
      const QString text = q.text(QStringLiteral("ClassView"));
      const QString renamed = RenameInClassView(text, oldCaption, newCaption);
      if (renamed != text)
        byText[renamed] << q.text(QStringLiteral("ClientID"));
      else
        ++unchanged;
    }
  }
  // Members whose text does not change are counted as already done, so progress starts above 0
  // when there are any.
  int done = unchanged;
  if (progress) progress(done, total);
  // Members with the same new text share UPDATEs. For example, three members going from "A/B" to
  // "C/B" need a single statement.
  for (auto it = byText.cbegin(); it != byText.cend(); ++it)
    for (const QStringList& chunk : KeyChunks(it.value())) {
      w.execute(
          QStringLiteral("UPDATE CLIENTINFO SET ClassView = ? WHERE ClientID IN (%1)").arg(Placeholders(chunk.size())),
          QVariantList{it.key()} + KeyParams(chunk));
      done += static_cast<int>(chunk.size());
      if (progress) progress(done, total);
    }
}

}  // namespace vm

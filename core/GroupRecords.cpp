#include "core/GroupRecords.h"

#include "core/DbHelpers.h"
#include "platform/Database.h"
#include "platform/Query.h"

#include <QSet>

namespace vm {

void AddRecordsToGroup(Database& conn, const QStringList& clientIds, int groupId, const QString& caption,
                       const ProgressFn& progress) {
  const int total = static_cast<int>(clientIds.size());
  if (progress) progress(0, total);
  int done = 0;
  for (const QString& id : clientIds) {
    const QString cid = SqlQuote(id);
    ExecSql(conn, QStringLiteral(" DELETE FROM CLASSRECORD WHERE (CLASSRECORD.CID = '%1') ").arg(cid));
    ExecSql(conn, QStringLiteral(" INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(%1,'%2') ").arg(groupId).arg(cid));
    ExecSql(conn, QStringLiteral(" UPDATE CLIENTINFO SET CLIENTINFO.ClassView = '%1' WHERE (CLIENTINFO.ClientID = '%2')")
                      .arg(SqlQuote(caption), cid));
    if (progress) progress(++done, total);
  }
}

QString RenameInClassView(const QString& classView, const QString& oldCaption, const QString& newCaption) {
  if (classView.isEmpty()) return newCaption;
  QStringList names = classView.split(QLatin1Char('/'));
  for (QString& name : names)
    if (name == oldCaption) name = newCaption;
  return names.join(QLatin1Char('/'));
}

void RenameGroupInMemberTexts(Database& conn, int groupId, const QString& oldCaption, const QString& newCaption,
                              const ProgressFn& progress) {
  QStringList members;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT CLASSRECORD.CID FROM CLASSRECORD WHERE CLASSRECORD.CLASSID = ") +
           QString::number(groupId));
    QSet<QString> seen;
    while (q.next()) {
      const QString cid = q.text(QStringLiteral("CID"));
      if (!seen.contains(cid)) {
        seen.insert(cid);
        members << cid;
      }
    }
  }
  const int total = static_cast<int>(members.size());
  if (progress) progress(0, total);
  int done = 0;
  for (const QString& cid : members) {
    QStringList texts;
    {
      Query q(conn);
      q.open(QStringLiteral("SELECT CLIENTINFO.ClassView FROM CLIENTINFO WHERE ClientID = '") + SqlQuote(cid) +
             QStringLiteral("'"));
      while (q.next()) texts << q.text(QStringLiteral("ClassView"));
    }
    if (texts.size() == 1) {
      const QString renamed = RenameInClassView(texts.first(), oldCaption, newCaption);
      if (renamed != texts.first())
        ExecSql(conn, QStringLiteral(" UPDATE CLIENTINFO SET CLIENTINFO.ClassView = '%1' WHERE (CLIENTINFO.ClientID = '%2')")
                          .arg(SqlQuote(renamed), SqlQuote(cid)));
    }
    if (progress) progress(++done, total);
  }
}

int GroupRangeRefer(Database& conn, int groupId) {
  Query q(conn);
  q.open(QStringLiteral("select * from %1 where %2 = %3 ").arg(QStringLiteral("CLASS"), QStringLiteral("ID")).arg(groupId));
  return q.next() ? q.integer(QStringLiteral("RangeRefer")) : -1;
}

bool SetGroupRangeRefer(Database& conn, int groupId, int level) {
  return ExecSql(conn, QStringLiteral("UPdate %1 set %2 = %3 where %4 = %5")
                           .arg(QStringLiteral("CLASS"), QStringLiteral("RangeRefer"), QString::number(level),
                                QStringLiteral("ID"), QString::number(groupId)));
}

void SetGroupRecordsRange(Database& conn, int groupId, int level) {
  QStringList members;
  {
    Query q(conn);
    q.open(QStringLiteral("select * from %1 where %2 = %3")
               .arg(QStringLiteral("CLASSRECORD"), QStringLiteral("CLASSID"))
               .arg(groupId));
    while (q.next()) members << q.text(QStringLiteral("CID"));
  }
  for (const QString& cid : members)
    ExecSql(conn, QStringLiteral("update %1 set %2 = %3 where %4 = '%5'")
                      .arg(QStringLiteral("CLIENTINFO"), QStringLiteral("RangeEdit"), QString::number(level),
                           QStringLiteral("ClientID"), SqlQuote(cid)));
}

bool DeleteAllGroups(Database& conn) {
  const bool groups = ExecSql(conn, QStringLiteral("DELETE FROM CLASS"));
  const bool links = ExecSql(conn, QStringLiteral("DELETE FROM CLASSRECORD"));
  return groups && links;
}

void WriteSiblingOrder(Database& conn, const QList<int>& groupIds) {
  conn.beginTransaction();
  try {
    int sort = 0;
    for (int id : groupIds)
      conn.execute(QStringLiteral("UPDATE CLASS SET ClassSort = %1 WHERE ID = %2").arg(++sort).arg(id));
    conn.commit();
  } catch (...) {
    conn.rollback();
    throw;
  }
}

}  // namespace vm

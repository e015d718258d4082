#include "core/AttachmentStore.h"

#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/Transaction.h"

#include <QLocale>

namespace vm {

QString AttachmentListSql(const QString& clientId) {
  // Handed to the list's dataset as text, so the key is quoted.
  return QStringLiteral(
             "SELECT ID,ClientID,Title,ExName,Remark,CreateDate,FileSize,RangeRefer FROM ATTACHMENT WHERE (ClientID "
             "= '") +
         SqlQuote(clientId) + QStringLiteral("')");
}

int InsertAttachment(Database& conn, const NewAttachment& a, const QByteArray& bytes) {
  const QVariant id = conn.insertReturningKey(
      QStringLiteral("INSERT INTO ATTACHMENT(RangeRefer,ClientID,Title,ExName,Remark,FileSize,CreateDate,Attach) "
                     "VALUES(0,?,?,?,?,?,GETDATE(),?)"),
      {a.clientId, a.title, a.exName, a.remark, a.fileSize, bytes}, QStringLiteral("ID"));
  return id.toInt();
}

QByteArray ReadAttachmentBytes(Database& conn, int id) {
  Query q(conn);
  const QString sql = QStringLiteral("SELECT Attach FROM ATTACHMENT WHERE ID = ?");
  q.open(sql, {id});
  if (!q.next()) throw DbError(QStringLiteral("附件不存在(ID %1)").arg(id), sql);
  return q.value(0).toByteArray();
}

void UpdateAttachmentBlob(Database& conn, int id, const QByteArray& bytes, const QString& fileSize) {
  const QString sql = QStringLiteral("UPDATE ATTACHMENT SET Attach = ?, FileSize = ? WHERE (ID = ?)");
  conn.execute(sql, {bytes, fileSize, id});
  if (conn.rowsAffected() == 0) throw DbError(QStringLiteral("附件不存在(ID %1)").arg(id), sql);
}

void DeleteAttachments(Database& conn, const QList<int>& ids) {
  Transaction tx(conn);
  for (int id : ids) conn.execute(QStringLiteral("DELETE FROM ATTACHMENT WHERE ID = ?"), {id});
  tx.commit();
}

QString AttachmentSizeText(qint64 bytes) {
  QLocale locale = QLocale::system();
  // The C locale leaves the separators out by default; the size keeps them.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(static_cast<double>(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

}  // namespace vm

/*
 * Builds and runs the statements for the ATTACHMENT table: the list text, insert, byte read, byte
 * update and delete. On PostgreSQL, insert, read and update send the same SQL and parameters
 * through RunPostgresBlobStatement; other engines use Database's own calls. Read and update raise
 * DbError when no row has the ID. AttachmentSizeText forms the text stored in FileSize.
 */
#include "core/records/AttachmentStore.h"

#include "platform/database/Database.h"
#include "platform/database/PostgresBlob.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

#include <QLocale>

namespace vm {

QString AttachmentListSql(const QString& clientId) {
  // Handed to the list's dataset as text, so the key is quoted.
  return QStringLiteral(
             "SELECT ID,ClientID,Title,ExName,Remark,CreateDate,FileSize,RangeRefer FROM ATTACHMENT WHERE (ClientID "
             "= '") +
         SqlQuote(clientId) + QStringLiteral("')");
}

// On PostgreSQL the bytes are bound and read in binary (PostgresBlob): the
// driver's own way holds many times an attachment's size at once.

int InsertAttachment(Database& conn, const NewAttachment& a, const QByteArray& bytes) {
  const QString sql = QStringLiteral(
      "INSERT INTO ATTACHMENT(RangeRefer,ClientID,Title,ExName,Remark,FileSize,CreateDate,Attach) "
      "VALUES(0,?,?,?,?,?,GETDATE(),?)");
  const QVariantList params = {a.clientId, a.title, a.exName, a.remark, a.fileSize, bytes};
  // RETURNING ID is added only here, and the new key is the first value returned. toInt gives 0
  // when nothing comes back.
  if (conn.engine() == DbEngine::PostgreSQL)
    return RunPostgresBlobStatement(conn, sql + QStringLiteral(" RETURNING ID"), params, false).firstValue.toInt();
  return conn.insertReturningKey(sql, params, QStringLiteral("ID")).toInt();
}

QByteArray ReadAttachmentBytes(Database& conn, int id) {
  const QString sql = QStringLiteral("SELECT Attach FROM ATTACHMENT WHERE ID = ?");
  if (conn.engine() == DbEngine::PostgreSQL) {
    // hasRow tells whether the ID matched, and the bytes are moved out of firstValue.
    BlobStatementResult r = RunPostgresBlobStatement(conn, sql, {id}, true);
    if (!r.hasRow) throw DbError(QStringLiteral("附件不存在(ID %1)").arg(id), sql);
    return std::move(r.firstValue);
  }
  Query q(conn);
  q.open(sql, {id});
  if (!q.next()) throw DbError(QStringLiteral("附件不存在(ID %1)").arg(id), sql);
  return q.value(0).toByteArray();
}

void UpdateAttachmentBlob(Database& conn, int id, const QByteArray& bytes, const QString& fileSize) {
  const QString sql = QStringLiteral("UPDATE ATTACHMENT SET Attach = ?, FileSize = ? WHERE (ID = ?)");
  qint64 changed = 0;
  if (conn.engine() == DbEngine::PostgreSQL) {
    changed = RunPostgresBlobStatement(conn, sql, {bytes, fileSize, id}, false).rowsAffected;
  } else {
    conn.execute(sql, {bytes, fileSize, id});
    changed = conn.rowsAffected();
  }
  // Zero affected rows is taken to mean that the attachment is gone.
  if (changed == 0) throw DbError(QStringLiteral("附件不存在(ID %1)").arg(id), sql);
}

int DeleteAttachments(Database& conn, const QList<int>& ids) {
  int removed = 0;
  Transaction tx(conn);
  // A repeated ID finds nothing the second time. For example, IDs {5,5,7}, both present, return 2.
  for (int id : ids) {
    conn.execute(QStringLiteral("DELETE FROM ATTACHMENT WHERE ID = ?"), {id});
    removed += static_cast<int>(conn.rowsAffected());
  }
  tx.commit();
  return removed;
}

QString AttachmentSizeText(qint64 bytes) {
  QLocale locale = QLocale::system();
  // The C locale leaves the separators out by default; the size keeps them.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  // For example, 1,536,000 bytes / 1024 = 1500 gives "1,500 KB", and 500 bytes rounds to "0 KB".
  return locale.toString(static_cast<double>(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

}  // namespace vm

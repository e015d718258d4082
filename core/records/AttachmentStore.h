#pragma once
// The files kept with a customer (table ATTACHMENT): the list statement, the
// insert of a new file, reading the bytes of one by its ID, writing changed
// bytes back and removing rows. The list never reads the bytes: they are
// read by ID only when a file is opened or saved. Store calls throw DbError.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vm {

class Database;

// The columns a list of attachments shows; Attach is left out.
QString AttachmentListSql(const QString& clientId);

struct NewAttachment {
  QString clientId;
  QString title;
  QString exName;  // the extension with its dot
  QString remark;
  QString fileSize;  // AttachmentSizeText
};

// Inserts the row stamped with the server's clock; returns its ID (0 when
// the engine gave none). Throws DbError.
int InsertAttachment(Database& conn, const NewAttachment& a, const QByteArray& bytes);
// The stored bytes of one attachment. Throws DbError, also when it is gone.
QByteArray ReadAttachmentBytes(Database& conn, int id);
// Replaces the stored bytes and the size text of one attachment. Throws
// DbError, also when it is gone.
void UpdateAttachmentBlob(Database& conn, int id, const QByteArray& bytes, const QString& fileSize);
// Removes the attachments in one transaction; returns how many were still
// there to remove. Throws DbError.
int DeleteAttachments(Database& conn, const QList<int>& ids);

// The size as the list shows it: kilobytes rounded to a whole number, with
// thousands separators, and " KB" ("1,500 KB").
QString AttachmentSizeText(qint64 bytes);

}  // namespace vm

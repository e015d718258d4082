#pragma once
// The files behind attachments: copies opened for viewing live in a folder
// of the user's own inside the temp folder (mode 0700), each created afresh
// (never through an existing file or link) and not executable; copies saved
// elsewhere get the extension when their name lacks it. Failures raise
// SystemError (core/app/TempFiles.h) with the reason.

#include <QByteArray>
#include <QString>

namespace vm {

// The user's own folder for opened attachments inside `tempFolder` (the temp
// folder when empty), ending in '/': made with mode 0700 when missing;
// refused when it is a link or belongs to someone else.
QString PrivateAttachmentFolder(const QString& tempFolder = QString());

// Writes the bytes to a new file named by MakeTempCopyName(title + exName,
// folder, "morb_") in the private folder and returns its path.
QString WriteOpenedCopy(const QString& title, const QString& exName, const QByteArray& bytes,
                        const QString& tempFolder = QString());

// Writes the bytes to `path`, replacing an existing file.
void WriteWholeFile(const QString& path, const QByteArray& bytes);
// The whole content of a file.
QByteArray ReadWholeFile(const QString& path);

}  // namespace vm

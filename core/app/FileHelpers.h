#pragma once
// File-name helpers used across the program.

#include <QString>
#include <QStringList>

namespace vm {

// Splits text at every delimiter into *list (cleared first). Empty pieces
// between two delimiters are kept; an empty last piece is not.
void SplitText(const QString& text, const QString& delimiter, QStringList* list);

// Size in bytes, or 0 when there is no such file. Relative names are taken
// against the current folder.
qint64 FileSizeByName(const QString& fileName);

// The text before the first '.'; empty when there is none.
QString StripFileExt(const QString& fileName);

// fileName with "(n)" before its extension, for the smallest n from 1 whose
// file does not exist ("(1)" even when fileName itself does not exist).
QString MakeUniqueFileName(const QString& fileName);

// Opens a document with the desktop's handler; a relative name is taken in
// `folder` when one is given. Nothing happens for an empty name. Parameters
// are not passed on: documents take none, and programs are started only by
// their own names (StartProgram).
bool ShellOpenFile(const QString& fileName, const QString& params = QString(), const QString& folder = QString());

}  // namespace vm

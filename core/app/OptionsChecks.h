#pragma once
// Small rules of the options dialog that need no window.

#include <QString>

namespace vm {

class Database;

// The backup folder as the dialog leaves it: a relative path names a folder
// under appFolder, an absolute one (holding ":" or starting with "/") itself;
// either falls back to "DatBak" when that folder does not exist.
QString CheckedBakPath(const QString& bakPath, const QString& appFolder);

// The customer-number counter typed as decimal text, or the number of
// customer rows when the text is no integer. Throws DbError.
int AutoIDCountFromText(Database& conn, const QString& text);

}  // namespace vm

/*
 * Checks two option values: whether a backup path names an existing folder, and the
 * customer-number counter read from text, else counted from CLIENTINFO.
 */
#include "core/app/OptionsChecks.h"

#include "core/database/DatabaseHelpers.h"

#include <QDir>
#include <QFileInfo>

namespace vm {

QString CheckedBakPath(const QString& bakPath, const QString& appFolder) {
  // Drive letters as well as Unix roots count as absolute.
  const bool absolute = bakPath.contains(QLatin1Char(':')) || QDir::isAbsolutePath(bakPath);
  QString path = absolute ? bakPath : appFolder + bakPath;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!QFileInfo(path).isDir()) return QStringLiteral("DatBak");
  // The caller's bakPath, not the resolved path, is returned, so a relative choice stays relative.
  return bakPath;
}

int AutoIDCountFromText(Database& conn, const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : CountRows(conn, QStringLiteral("CLIENTINFO"));
}

}  // namespace vm

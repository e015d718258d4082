/*
 * Lists the template files of a folder and checks a chosen template name, both by matching names
 * only, without opening any file.
 */
#include "platform/report/ReportFiles.h"

#include <QDir>

namespace vm::report {

QStringList ListTemplateFiles(const QString& folder) {
  QDir dir(folder);
  QStringList names;
  const auto entries =
      dir.entryList({QStringLiteral("*.fr3")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QString& name : entries)
    if (name != QLatin1String(".") && name != QLatin1String("..") && name.contains(QLatin1Char('.'))) names << name;
  names.sort();
  return names;
}

bool IsTemplateFileName(const QString& name) {
  // The suffix check ignores case, so "A.FR3" passes. A leading dot rejects hidden names and a
  // bare ".fr3".
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != QLatin1String("..") && !name.startsWith(QLatin1Char('.')) &&
         name.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive) && name.size() > 4;
}

}  // namespace vm::report

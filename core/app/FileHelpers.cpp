#include "core/app/FileHelpers.h"

#include "platform/system/Shell.h"

#include <QDir>
#include <QFileInfo>

namespace vm {

void SplitText(const QString& text, const QString& delimiter, QStringList* list) {
  list->clear();
  QString rest = text;
  if (!delimiter.isEmpty()) {
    for (int at = rest.indexOf(delimiter); at >= 0; at = rest.indexOf(delimiter)) {
      list->append(rest.left(at));
      rest.remove(0, at + delimiter.size());
    }
  }
  if (!rest.isEmpty()) list->append(rest);
}

qint64 FileSizeByName(const QString& fileName) {
  if (fileName.isEmpty()) return 0;
  const QFileInfo info(QDir::current().absoluteFilePath(QString(fileName).replace('\\', '/')));
  return info.isFile() ? info.size() : 0;
}

QString StripFileExt(const QString& fileName) {
  const int dot = fileName.indexOf('.');
  return dot < 0 ? QString() : fileName.left(dot);
}

QString MakeUniqueFileName(const QString& fileName) {
  // The extension starts at the last '.' after the last folder separator.
  const int separator = qMax(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
  int dot = fileName.lastIndexOf('.');
  if (dot <= separator) dot = static_cast<int>(fileName.size());
  const QString stem = fileName.left(dot);
  const QString ext = fileName.mid(dot);
  for (int n = 1;; ++n) {
    const QString candidate = stem + '(' + QString::number(n) + ')' + ext;
    if (!QFileInfo::exists(QString(candidate).replace('\\', '/'))) return candidate;
  }
}

bool ShellOpenFile(const QString& fileName, const QString& /*params*/, const QString& folder) {
  if (fileName.trimmed().isEmpty()) return false;
  QString path = QString(fileName).replace('\\', '/');
  const bool isAddress = path.contains(QLatin1String("://")) || path.startsWith(QLatin1String("mailto:"));
  if (!isAddress && !folder.isEmpty() && QFileInfo(path).isRelative())
    path = QDir(QString(folder).replace('\\', '/')).absoluteFilePath(path);
  return ShellOpen(path);
}

}  // namespace vm

/*
 * Resolves the desktop's default program for a MIME type and turns a desktop entry into a program
 * path and arguments, following the XDG base-directory variables and their fallbacks.
 * DefaultApplicationsFor reads the Default Applications group of each mimeapps.list in precedence
 * order. DesktopEntryCommand finds the entry file across the applications folders, reads its
 * Desktop Entry group, checks it, splits Exec with SplitDesktopExec and then locates the program.
 * readGroup is the one key-file reader both paths share, and nothing is cached, so each call reads
 * the files again.
 */
#include "platform/system/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTextStream>

namespace vm {

namespace {

QString homeFolder(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  // An empty or relative value is ignored, and the fallback is taken under the home folder.
  return QDir::isAbsolutePath(value) ? value : QDir::home().filePath(fallback);
}

QStringList folderList(const char* variable, const QString& fallback) {
  QStringList folders;
  // An unset variable gives the fallback list; relative entries and the empty pieces of "::" are
  // dropped.
  for (const QString& f : qEnvironmentVariable(variable, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(f)) folders << f;
  return folders;
}

QString configHome() { return homeFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString dataHome() { return homeFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QStringList configDirs() { return folderList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")); }
QStringList dataDirs() { return folderList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")); }

// The folders that hold desktop entries, most wanted first.
QStringList applicationFolders() {
  // The user's data folder comes first, so its entries shadow the system ones in entryFile.
  QStringList folders{QDir(dataHome()).filePath(QStringLiteral("applications"))};
  for (const QString& d : dataDirs()) folders << QDir(d).filePath(QStringLiteral("applications"));
  return folders;
}

// One group of a key file: key -> value, as written (locale keys ignored).
QHash<QString, QString> readGroup(const QString& path, const QString& group) {
  QHash<QString, QString> values;
  QFile file(path);
  // A missing or unreadable file gives an empty map, so absent lists are simply skipped.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  bool inGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      // Every header line resets the state, so keys are taken only between [group] and the next
      // header.
      inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq <= 0 skips lines with no '=' and lines whose key is empty.
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    // The first occurrence of a key wins. A locale key such as Name[de] is stored under that full
    // text, so looking up "Name" never finds it.
    if (!values.contains(key)) values.insert(key, line.mid(eq + 1).trimmed());
  }
  return values;
}

// The file of a desktop entry: "a-b.desktop" may also be "a/b.desktop".
QString entryFile(const QString& desktopId) {
  // An id containing '/' is refused; subfolders come only from the dash form tried below.
  if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')) || !desktopId.endsWith(QLatin1String(".desktop")))
    return {};
  for (const QString& folder : applicationFolders()) {
    QString candidate = QDir(folder).filePath(desktopId);
    if (QFileInfo(candidate).isFile()) return candidate;
    QString nested = desktopId;
    // Dashes turn into '/' one at a time from the left, keeping the earlier ones: "a-b-c.desktop"
    // tries a-b-c, then a/b-c, then a/b/c. A leading dash ends the loop.
    for (qsizetype dash = nested.indexOf(QLatin1Char('-')); dash > 0;
         dash = nested.indexOf(QLatin1Char('-'), dash + 1)) {
      nested[dash] = QLatin1Char('/');
      candidate = QDir(folder).filePath(nested);
      if (QFileInfo(candidate).isFile()) return candidate;
    }
  }
  return {};
}

// SplitDesktopExec drops these codes outside quotes; any other letter after '%' rejects the
// command.
bool isFieldCode(QChar c) { return QStringLiteral("fFuUdDnNickvm").contains(c); }

// An executable by absolute path, or a plain name on the PATH.
QString findProgram(const QString& name) {
  if (QDir::isAbsolutePath(name)) {
    const QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? name : QString();
  }
  // A relative path that contains a folder is refused rather than resolved against the working
  // directory.
  if (name.contains(QLatin1Char('/'))) return {};
  return QStandardPaths::findExecutable(name);
}

}  // namespace

QStringList CurrentDesktops() {
  QStringList desktops;
  for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    desktops << d.trimmed().toLower();
  return desktops;
}

QStringList DefaultApplicationsFor(const QString& mimeType) {
  // The lists in the order the desktops read them: user config, system
  // config, user data, system data; in each folder the current desktops'
  // own lists before the common one.
  QStringList folders{configHome()};
  folders << configDirs();
  folders << QDir(dataHome()).filePath(QStringLiteral("applications"));
  for (const QString& d : dataDirs()) folders << QDir(d).filePath(QStringLiteral("applications"));
  QStringList names;
  // XDG_CURRENT_DESKTOP=GNOME makes each folder try gnome-mimeapps.list, then mimeapps.list.
  for (const QString& desktop : CurrentDesktops()) names << desktop + QStringLiteral("-mimeapps.list");
  names << QStringLiteral("mimeapps.list");

  QStringList ids;
  for (const QString& folder : folders)
    for (const QString& name : names) {
      const QString value =
          readGroup(QDir(folder).filePath(name), QStringLiteral("Default Applications")).value(mimeType);
      for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!ids.contains(id.trimmed())) ids << id.trimmed();
    }
  return ids;
}

bool SplitDesktopExec(const QString& exec, QStringList* words) {
  // Cleared first, so after a false return words may hold a partial split.
  words->clear();
  QString word;
  bool inWord = false, quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character literally and "%%" gives '%'. A
      // trailing backslash and field codes such as %f are kept as written.
      if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
        word += exec[++i];
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == QLatin1Char('"')) {
      // An opening quote starts a word even if nothing follows, so "" gives an empty argument.
      quoted = inWord = true;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (inWord) *words << word;
      word.clear();
      inWord = false;
    } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
      const QChar code = exec[++i];
      if (code == QLatin1Char('%')) {
        word += code;
        inWord = true;
      } else if (!isFieldCode(code)) {
        return false;  // not a command this format allows
      }
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return false;
  if (inWord) *words << word;
  // An empty first word, as from a leading "", fails even when other words follow.
  return !words->isEmpty() && !words->first().isEmpty();
}

bool DesktopEntryCommand(const QString& desktopId, QString* program, QStringList* args) {
  const QString file = entryFile(desktopId);
  if (file.isEmpty()) return false;
  const QHash<QString, QString> entry = readGroup(file, QStringLiteral("Desktop Entry"));
  // Only the exact text "true" hides the entry.
  if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) return false;
  // A missing Type counts as Application.
  if (entry.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application")) return false;
  const QString tryExec = entry.value(QStringLiteral("TryExec"));
  // A TryExec naming a program that cannot be found rejects the entry before Exec is read.
  if (!tryExec.isEmpty() && findProgram(tryExec).isEmpty()) return false;
  QStringList words;
  if (!SplitDesktopExec(entry.value(QStringLiteral("Exec")), &words)) return false;
  // The first word is the program, and the rest, already stripped of field codes, are the
  // arguments; the outputs are written only on success.
  const QString found = findProgram(words.takeFirst());
  if (found.isEmpty()) return false;
  *program = found;
  *args = words;
  return true;
}

}  // namespace vm

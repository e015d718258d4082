/*
 * Keeps registry-style per-user values in one INI file and manages XDG autostart entries. A key
 * path is normalised into a section name and an empty value name becomes "@", so every read and
 * write goes through the same IniFile section and key. Writes create the config folder first and
 * copy the IniFile's error into m_error. Autostart entries are .desktop files in
 * AutostartFolder(), written through SaveWholeFile and refused for any appName that is not a plain
 * file name.
 */
#include "platform/files/Registry.h"

#include "platform/files/IniFile.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace vm {

namespace {

// Registry keys ignore case and surrounding backslashes; IniFile already
// matches section names without regard to case.
QString section(const QString& keyPath) {
  QString key = keyPath.trimmed();
  key.replace('/', '\\');
  while (key.startsWith('\\')) key.remove(0, 1);
  while (key.endsWith('\\')) key.chop(1);
  while (key.contains(QLatin1String("\\\\"))) key.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  return key;
}

// The unnamed (default) value of a key.
QString valueKey(const QString& name) { return name.isEmpty() ? QStringLiteral("@") : name; }

// Empty means the default folder under the user's config location.
QString g_autostartOverride;

// Rejects names that would leave the autostart folder or break the file name: ".", "..", slashes,
// backslashes and control characters.
bool plainFileName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/') &&
         !name.contains('\\') && std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20; });
}

// Desktop-entry quoting: an argument with blanks or reserved characters
// goes in double quotes with ", `, $ and \ escaped; then '\' is escaped once
// more as for any string value, and '%' doubled as field codes require.
QString desktopExec(const QString& program) {
  // Example: `a\b c` has a blank, so it becomes `"a\\b c"`, and the second escaping makes `"a\\\\b
  // c"`.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool quote = false;
  for (QChar c : program) quote = quote || reserved.contains(c);
  QString arg = program;
  if (quote) {
    QString escaped;
    for (QChar c : program) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
      escaped += c;
    }
    arg = '"' + escaped + '"';
  }
  arg.replace('\\', QLatin1String("\\\\"));
  arg.replace('%', QLatin1String("%%"));
  return arg;
}

QString autostartFile(const QString& appName) {
  return QDir(AutostartFolder()).filePath(appName + QStringLiteral(".desktop"));
}

}  // namespace

// m_fileName is derived from m_folder, which is declared before it, so the default folder is
// already set when the file name is built.
Registry::Registry(const QString& folder)
    : m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : folder),
      m_fileName(QDir(m_folder).filePath(QStringLiteral("registry.ini"))) {}

QString Registry::readString(const QString& keyPath, const QString& name, const QString& defaultValue) const {
  return IniFile(m_fileName).readString(section(keyPath), valueKey(name), defaultValue);
}

bool Registry::valueExists(const QString& keyPath, const QString& name) const {
  return IniFile(m_fileName).valueExists(section(keyPath), valueKey(name));
}

// The "@" key of the default value is returned as an empty name, matching what readString and
// writeString accept.
QStringList Registry::valueNames(const QString& keyPath) const {
  QStringList names = IniFile(m_fileName).readSection(section(keyPath));
  for (QString& n : names) {
    if (n == QLatin1String("@")) n.clear();
  }
  return names;
}

bool Registry::writeString(const QString& keyPath, const QString& name, const QString& value) {
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(m_folder)) {
    m_error = QStringLiteral("Cannot create folder %1").arg(m_folder);
    return false;
  }
  IniFile ini(m_fileName);
  const bool ok = ini.writeString(section(keyPath), valueKey(name), value);
  // Taken from the IniFile whether or not the write failed.
  m_error = ini.errorString();
  return ok;
}

bool Registry::deleteValue(const QString& keyPath, const QString& name) {
  IniFile ini(m_fileName);
  // A value that is not there counts as deleted and leaves errorString() as it was.
  if (!ini.valueExists(section(keyPath), valueKey(name))) return true;
  const bool ok = ini.deleteKey(section(keyPath), valueKey(name));
  m_error = ini.errorString();
  return ok;
}

bool Registry::deleteKey(const QString& keyPath) {
  const QString key = section(keyPath);
  // An empty key would be the root; it is refused rather than matching nothing.
  if (key.isEmpty()) return false;
  IniFile ini(m_fileName);
  ini.setWriteThrough(false);
  // Matches the key itself and sections below it; the added backslash keeps "a\bc" from counting
  // as below "a\b".
  for (const QString& s : ini.readSections()) {
    if (s.compare(key, Qt::CaseInsensitive) == 0 || s.startsWith(key + '\\', Qt::CaseInsensitive)) ini.eraseSection(s);
  }
  const bool ok = ini.updateFile();
  m_error = ini.errorString();
  return ok;
}

void SetAutostartFolderOverride(const QString& folder) { g_autostartOverride = folder; }

QString AutostartFolder() {
  // An override wins whenever it is set; setting it to empty returns to the default folder.
  if (!g_autostartOverride.isEmpty()) return g_autostartOverride;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("autostart"));
}

bool SetAutostart(const QString& appName, const QString& exePath, bool on) {
  if (!plainFileName(appName)) return false;
  const QString path = autostartFile(appName);
  // Turning autostart off succeeds when there is no entry to remove.
  if (!on) return !QFile::exists(path) || QFile::remove(path);
  // A line break in the path would end the Exec line and inject further entry lines, so it is
  // refused.
  if (exePath.isEmpty() || exePath.contains('\n') || exePath.contains('\r') || !QDir().mkpath(AutostartFolder()))
    return false;
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=%1\n"
                            "Exec=%2\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n")
                            .arg(appName, desktopExec(exePath));
  // Through SaveWholeFile, a failed write leaves any earlier entry as it was.
  return SaveWholeFile(path, entry.toUtf8(), nullptr);
}

// Only the entry's presence is checked, not which program it starts.
bool IsAutostart(const QString& appName) { return plainFileName(appName) && QFile::exists(autostartFile(appName)); }

}  // namespace vm

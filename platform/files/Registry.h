#pragma once
// The few per-user values the program once kept in the registry (tool-bar
// layout, theme) live in one INI file, "registry.ini", in the user's config
// folder: a key path such as "software\Morbelux\vomarkcrm\ToolBars" is a
// section, a value name a key. Values are single-line texts.
//
// Starting with the session is an XDG autostart entry
// (~/.config/autostart/<appName>.desktop).

#include <QString>
#include <QStringList>

namespace vm {

class Registry {
 public:
  // The user's config folder (QStandardPaths::AppConfigLocation) unless a
  // folder is given.
  explicit Registry(const QString& folder = QString());

  QString fileName() const { return m_fileName; }

  QString readString(const QString& keyPath, const QString& name, const QString& defaultValue = QString()) const;
  bool valueExists(const QString& keyPath, const QString& name) const;
  QStringList valueNames(const QString& keyPath) const;
  // Creates the folder and the key as needed. A write that fails (a full
  // disk, a value GBK cannot hold) returns false with errorString() and
  // leaves the stored values as they were.
  bool writeString(const QString& keyPath, const QString& name, const QString& value);
  bool deleteValue(const QString& keyPath, const QString& name);
  // Removes the key with all keys below it.
  bool deleteKey(const QString& keyPath);

  QString errorString() const { return m_error; }

 private:
  QString m_folder;
  QString m_fileName;
  QString m_error;
};

// Folder of the autostart entries; empty restores ~/.config/autostart.
void SetAutostartFolderOverride(const QString& folder);
QString AutostartFolder();

// Writes or removes <appName>.desktop starting exePath. False on any error
// (also for an appName that is no plain file name).
bool SetAutostart(const QString& appName, const QString& exePath, bool on);
bool IsAutostart(const QString& appName);

}  // namespace vm

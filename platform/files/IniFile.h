#pragma once
// INI files as the program has always kept them (Config.ini, dbset.ini, …):
// GBK text, sections and keys in file order, names matched without regard to
// case, values trimmed, a missing key gives the caller's default. Booleans
// are written "1"/"0"; any non-zero number reads as true.
//
// Like the Windows INI functions every write reaches the disk at once and
// every read sees what other writers left in the file. Lines a write does not
// touch (comments, blank lines, other sections, duplicate keys) keep their
// bytes. With write-through off, writes collect until updateFile().

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

class IniFile {
 public:
  explicit IniFile(const QString& fileName);

  QString fileName() const { return m_fileName; }

  // Reads. A key written twice in a section reads as its first occurrence; a
  // section given twice is read from its first header.
  QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
  // Decimal or hexadecimal ("$1F", "0x1F"); anything else gives the default.
  int readInteger(const QString& section, const QString& key, int defaultValue) const;
  bool readBool(const QString& section, const QString& key, bool defaultValue) const;
  // '.' is the decimal separator whatever the locale.
  double readFloat(const QString& section, const QString& key, double defaultValue) const;

  // A section exists when it holds at least one key (as TIniFile has it).
  bool sectionExists(const QString& section) const;
  bool valueExists(const QString& section, const QString& key) const;
  QStringList readSections() const;
  QStringList readSection(const QString& section) const;        // key names
  QStringList readSectionValues(const QString& section) const;  // "key=value"

  // Writes return false, with errorString() set, when the file cannot be
  // written (its folder must exist; the file itself is created on demand),
  // or when a name or value holds a character GBK cannot store: such a
  // value would read back changed, so it is not taken and nothing changes.
  // A failed save (a full disk) leaves the file as it was, and the object
  // reads it again. Line breaks inside a value become blanks so a value
  // cannot add lines.
  bool writeString(const QString& section, const QString& key, const QString& value);
  bool writeInteger(const QString& section, const QString& key, int value);
  bool writeBool(const QString& section, const QString& key, bool value);
  bool writeFloat(const QString& section, const QString& key, double value);
  bool eraseSection(const QString& section);
  bool deleteKey(const QString& section, const QString& key);

  void setWriteThrough(bool on) { m_writeThrough = on; }
  bool writeThrough() const { return m_writeThrough; }
  bool updateFile();  // writes pending changes; true when nothing was pending

  QString errorString() const { return m_error; }

 private:
  enum class Kind { Other, Section, Entry };
  struct Line {
    QByteArray bytes;  // as in the file, without the line end
    QByteArray eol;    // "\r\n", "\n" or "" for a last line without one
    Kind kind = Kind::Other;
    QString name;   // section or key name
    QString value;  // entry value, trimmed
  };
  struct Stamp {
    bool exists = false;
    QDateTime modified;
    qint64 size = -1;
    qint64 fileId = -1;  // inode where the system has one: each save is a new file
    qint64 modifiedNs = -1;
    bool operator==(const Stamp&) const = default;
  };

  void syncWithDisk() const;
  void parse(const QByteArray& data) const;
  Stamp diskStamp() const;
  int findSection(const QString& section) const;  // header index or -1
  int sectionEnd(int header) const;
  int findEntry(const QString& section, const QString& key) const;
  Line makeEntry(const QString& key, const QString& value) const;
  void ensureEol(int index);
  bool changed();

  QString m_fileName;
  bool m_writeThrough = true;
  bool m_dirty = false;
  QString m_error;
  mutable QList<Line> m_lines;
  mutable QByteArray m_eol = "\r\n";
  mutable Stamp m_stamp;
  mutable bool m_loaded = false;
};

}  // namespace vm

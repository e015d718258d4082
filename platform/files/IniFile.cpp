/*
 * Keeps an INI file as a list of lines, each holding its original bytes and line end beside its
 * parsed kind, name and value. Reads and writes first call syncWithDisk, which reparses the file
 * only when its stamp changed and nothing of ours is pending. Writes edit the list and go through
 * changed, which marks it dirty and, with write-through on, has updateFile join the lines' bytes
 * back into the file, so lines no write touched keep their bytes.
 */
#include "platform/files/IniFile.h"

#include "platform/files/PrivateFile.h"
#include "platform/files/SaveFile.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vm {

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isBlank(const QByteArray& bytes) { return bytes.trimmed().isEmpty(); }

// Delphi's StrToIntDef: optional sign, decimal, or hexadecimal after "$" or
// "0x". Hexadecimal may use all 32 bits (0xFFFFFFFF is -1).
bool parseInteger(const QString& text, int* result) {
  // Examples: "-0x10" gives -16, "$FFFFFFFF" gives -1, "-2147483648" gives the lowest int, while
  // "2147483648" passes the magnitude check and fails the range check. A blank, an empty "0x" or
  // any stray character makes the text unreadable, so the caller's default stands.
  QString s = text;
  bool negative = false;
  if (s.startsWith('+') || s.startsWith('-')) {
    negative = s.startsWith('-');
    s.remove(0, 1);
  }
  int base = 10;
  if (s.startsWith('$')) {
    base = 16;
    s.remove(0, 1);
  } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    s.remove(0, 2);
  }
  if (s.isEmpty()) return false;
  const auto isDigit = [base](QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return true;
    return base == 16 && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'));
  };
  if (!std::all_of(s.cbegin(), s.cend(), isDigit)) return false;
  bool ok = false;
  const qulonglong magnitude = s.toULongLong(&ok, base);
  if (!ok) return false;
  qlonglong value;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull) return false;
    // Hexadecimal is read as a 32-bit pattern, so values from 0x80000000 up become negative.
    value = static_cast<qint32>(static_cast<quint32>(magnitude));
  } else {
    if (magnitude > 2147483648ull) return false;
    value = static_cast<qlonglong>(magnitude);
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
  *result = static_cast<int>(value);
  return true;
}

QString singleLine(QString value) {
  // CRLF goes first so one line break becomes one blank, not two.
  value.replace(QLatin1String("\r\n"), QLatin1String(" "));
  value.replace('\r', ' ');
  value.replace('\n', ' ');
  return value;
}

bool validSectionName(const QString& s) {
  return !s.trimmed().isEmpty() && !s.contains(']') && !s.contains('\n') && !s.contains('\r');
}

// A key starting with '[', ';' or '#', or holding '=', would be read back by parse as a header, a
// comment or a different split of key and value.
bool validKeyName(const QString& k) {
  const QString t = k.trimmed();
  return !t.isEmpty() && !k.contains('=') && !k.contains('\n') && !k.contains('\r') && !t.startsWith('[') &&
         !t.startsWith(';') && !t.startsWith('#');
}

}  // namespace

IniFile::IniFile(const QString& fileName) : m_fileName(fileName) {}

IniFile::Stamp IniFile::diskStamp() const {
  const QFileInfo info(m_fileName);
  Stamp stamp;
  stamp.exists = info.exists();
  if (stamp.exists) {
    stamp.modified = info.lastModified();
    stamp.size = info.size();
#ifdef Q_OS_UNIX
    // Two saves within one millisecond with the same size would look alike
    // by QFileInfo alone.
    struct stat st;
    if (::stat(QFile::encodeName(m_fileName).constData(), &st) == 0) {
      stamp.fileId = static_cast<qint64>(st.st_ino);
      stamp.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
#endif
  }
  return stamp;
}

// Each read and write first picks up what other writers left in the file,
// unless changes of our own wait for updateFile().
void IniFile::syncWithDisk() const {
  // While our changes are pending the disk is not read, so a reload cannot drop them.
  if (m_dirty) return;
  const Stamp now = diskStamp();
  if (m_loaded && now == m_stamp) return;
  QByteArray data;
  if (now.exists) {
    QFile file(m_fileName);
    if (file.open(QIODevice::ReadOnly)) data = file.readAll();
  }
  parse(data);
  m_stamp = now;
  m_loaded = true;
}

// Blank and comment lines are kept as Kind::Other so the file can be written back byte for byte.
// m_eol takes the first line end found; a file with none keeps "\r\n" for added lines.
void IniFile::parse(const QByteArray& data) const {
  m_lines.clear();
  m_eol = "\r\n";
  bool eolSeen = false;
  qsizetype pos = 0;
  while (pos < data.size()) {
    Line line;
    const qsizetype nl = data.indexOf('\n', pos);
    const qsizetype end = nl < 0 ? data.size() : nl;
    line.bytes = data.mid(pos, end - pos);
    if (nl >= 0) {
      line.eol = "\n";
      if (line.bytes.endsWith('\r')) {
        line.bytes.chop(1);
        line.eol = "\r\n";
      }
      if (!eolSeen) {
        m_eol = line.eol;
        eolSeen = true;
      }
    }
    pos = nl < 0 ? data.size() : nl + 1;

    // Decoded before looking for '[', ']' and '=': GBK trail bytes can be
    // 0x5B/0x5D.
    const QString text = FromGbk(line.bytes).trimmed();
    if (text.startsWith('[')) {
      const qsizetype close = text.indexOf(']');
      line.kind = Kind::Section;
      // A header without ']' takes the rest of its line as the name.
      line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
    } else if (!text.startsWith(';') && !text.startsWith('#')) {
      const qsizetype eq = text.indexOf('=');
      if (eq > 0) {
        const QString key = text.left(eq).trimmed();
        if (!key.isEmpty()) {
          line.kind = Kind::Entry;
          line.name = key;
          line.value = text.mid(eq + 1).trimmed();
        }
      }
    }
    m_lines.append(line);
  }
}

int IniFile::findSection(const QString& section) const {
  for (int i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section.trimmed())) return i;
  }
  return -1;
}

// The index of the next header, or the line count when the section is the last.
int IniFile::sectionEnd(int header) const {
  int i = header + 1;
  while (i < m_lines.size() && m_lines[i].kind != Kind::Section) ++i;
  return i;
}

// Looks only inside the first section of that name and gives the first matching key there.
int IniFile::findEntry(const QString& section, const QString& key) const {
  const int header = findSection(section);
  if (header < 0) return -1;
  const int end = sectionEnd(header);
  const QString wanted = key.trimmed();
  for (int i = header + 1; i < end; ++i) {
    if (m_lines[i].kind == Kind::Entry && sameName(m_lines[i].name, wanted)) return i;
  }
  return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
  syncWithDisk();
  const int i = findEntry(section, key);
  return i < 0 ? defaultValue : m_lines[i].value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
  int value = 0;
  // readString's empty default is refused by parseInteger, so a missing key falls back to
  // defaultValue like an unreadable one.
  return parseInteger(readString(section, key), &value) ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
  // The default passes through as 1 or 0; "$FF" and "-1" read as true, while text such as "yes"
  // gives the default.
  return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double defaultValue) const {
  bool ok = false;
  const double value = readString(section, key).toDouble(&ok);
  return ok ? value : defaultValue;
}

// A header with no keys under it counts as missing.
bool IniFile::sectionExists(const QString& section) const { return !readSection(section).isEmpty(); }

bool IniFile::valueExists(const QString& section, const QString& key) const {
  syncWithDisk();
  return findEntry(section, key) >= 0;
}

QStringList IniFile::readSections() const {
  syncWithDisk();
  QStringList names;
  for (const Line& line : m_lines) {
    if (line.kind != Kind::Section) continue;
    // A repeated header is listed once, in the spelling of its first occurrence.
    if (!names.contains(line.name, Qt::CaseInsensitive)) names.append(line.name);
  }
  return names;
}

QStringList IniFile::readSection(const QString& section) const {
  syncWithDisk();
  QStringList keys;
  const int header = findSection(section);
  if (header < 0) return keys;
  const int end = sectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    if (m_lines[i].kind == Kind::Entry && !keys.contains(m_lines[i].name, Qt::CaseInsensitive))
      keys.append(m_lines[i].name);
  }
  return keys;
}

QStringList IniFile::readSectionValues(const QString& section) const {
  QStringList values;
  // readSection has just synced, so findEntry finds each key it listed and gives its first
  // occurrence's value.
  for (const QString& key : readSection(section)) values.append(key + '=' + m_lines[findEntry(section, key)].value);
  return values;
}

// The value is trimmed as parse would read it, while the bytes keep the blanks the caller put
// around it.
IniFile::Line IniFile::makeEntry(const QString& key, const QString& value) const {
  Line line;
  line.kind = Kind::Entry;
  line.name = key.trimmed();
  line.value = singleLine(value).trimmed();
  line.bytes = ToGbk(line.name + '=' + singleLine(value));
  line.eol = m_eol;
  return line;
}

// A last line without a line end would run into the line added after it.
void IniFile::ensureEol(int index) {
  if (index >= 0 && index < m_lines.size() && m_lines[index].eol.isEmpty()) m_lines[index].eol = m_eol;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  if (!validSectionName(section) || !validKeyName(key)) {
    m_error = QStringLiteral("Invalid section or key name: [%1] %2").arg(section, key);
    return false;
  }
  // The file is GBK: anything else would be stored as '?' and read back as
  // another value, so it is refused before anything changes.
  if (!IsGbkText(section) || !IsGbkText(key) || !IsGbkText(value)) {
    m_error = QStringLiteral("[%1] %2：含有无法以 GBK 保存的字符").arg(section, key);
    return false;
  }
  // Every refusal comes before the sync, so a refused write leaves the lines untouched.
  syncWithDisk();
  const int existing = findEntry(section, key);
  if (existing >= 0) {
    // The key keeps the spelling it has in the file.
    const QByteArray eol = m_lines[existing].eol;
    m_lines[existing] = makeEntry(m_lines[existing].name, value);
    m_lines[existing].eol = eol;
    return changed();
  }
  const int header = findSection(section);
  if (header >= 0) {
    // After the last non-blank line of the section, before blank lines that
    // separate it from the next one.
    int last = sectionEnd(header) - 1;
    while (last > header && isBlank(m_lines[last].bytes)) --last;
    ensureEol(last);
    m_lines.insert(last + 1, makeEntry(key, value));
    return changed();
  }
  // A new section is appended at the end, once the old last line has a line end.
  ensureEol(int(m_lines.size()) - 1);
  Line head;
  head.kind = Kind::Section;
  head.name = section.trimmed();
  head.bytes = ToGbk('[' + head.name + ']');
  head.eol = m_eol;
  m_lines.append(head);
  m_lines.append(makeEntry(key, value));
  return changed();
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
  return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
  return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString& section, const QString& key, double value) {
  return writeString(section, key, QString::number(value, 'g', 15));
}

bool IniFile::eraseSection(const QString& section) {
  syncWithDisk();
  bool any = false;
  // Each pass removes one header with its lines up to the next header, until no copy of the
  // section is left.
  for (int header = findSection(section); header >= 0; header = findSection(section)) {
    m_lines.remove(header, sectionEnd(header) - header);
    any = true;
  }
  // With nothing removed nothing is written and the call succeeds.
  return any ? changed() : true;
}

bool IniFile::deleteKey(const QString& section, const QString& key) {
  syncWithDisk();
  // Every copy of the key goes, so no older duplicate shows through.
  bool any = false;
  for (int i = findEntry(section, key); i >= 0; i = findEntry(section, key)) {
    m_lines.remove(i);
    any = true;
  }
  return any ? changed() : true;
}

bool IniFile::changed() {
  m_dirty = true;
  // With write-through off the change waits in the lines until updateFile.
  return m_writeThrough ? updateFile() : true;
}

bool IniFile::updateFile() {
  if (!m_dirty) return true;
  QByteArray data;
  for (const Line& line : std::as_const(m_lines)) data += line.bytes + line.eol;
  QString error;
  // dbset.ini and Config.ini hold a scrambled password: made owner-only.
  const bool ok = IsPrivateSettingsFile(m_fileName) ? SavePrivateWholeFile(m_fileName, data, &error)
                                                    : SaveWholeFile(m_fileName, data, &error);
  // m_dirty is cleared either way; after a failure, m_loaded false with m_dirty false makes the
  // next syncWithDisk reload the file, dropping the unsaved changes.
  m_dirty = false;
  if (!ok) {
    m_error = error;
    // What is on disk is the truth again: the next access reloads it.
    m_loaded = false;
    return false;
  }
  m_error.clear();
  // Taking the stamp of our own save keeps it from being read back as another writer's change.
  m_stamp = diskStamp();
  return true;
}

}  // namespace vm

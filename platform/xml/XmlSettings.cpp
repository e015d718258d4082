/*
 * Keeps INI-style sections and keys in an XmlDocument tree. The constructor runs Open once, reads
 * walk the Xmlini root's children, writes create sections and keys when first needed, and the
 * destructor saves. The notice hook and the set of files already told are shared by every store
 * behind one mutex. FLeaveFile, set only in Open, is what makes every later Save refuse to write.
 */
#include "platform/xml/XmlSettings.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>

#include "platform/files/AppPaths.h"
#include "platform/files/DamagedFile.h"

namespace vm {

namespace {
const QString kRoot = QStringLiteral("Xmlini");
const QString kSection = QStringLiteral("Section");
const QString kSectionName = QStringLiteral("SectionName");
const QString kKey = QStringLiteral("Key");
const QString kKeyName = QStringLiteral("KeyName");
const QString kKeyValue = QStringLiteral("KeyValue");

// The size check sends a bare "0x" to the decimal branch, where it fails. A bare "$" fails too,
// because the remaining text is empty. Examples: "0x1F" gives 31, "$10" gives 16, "12" gives 12,
// and "1F" fails.
bool ParseInteger(const QString& text, int* value) {
  bool ok = false;
  if (text.size() >= 3 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
    *value = text.mid(2).toInt(&ok, 16);
  else if (text.startsWith(QLatin1Char('$')))
    *value = text.mid(1).toInt(&ok, 16);
  else
    *value = text.toInt(&ok, 10);
  return ok;
}

// Notify copies the notice under this lock and calls it afterwards, so the notice runs with the
// lock released and may itself open a store or call SetDamagedNotice.
QMutex gNoticeMutex;
XmlSettings::DamagedNotice gNotice;
QSet<QString> gNoticed;  // files the user has been told about in this run

// A file moved aside is news each time; one left alone is told once a run,
// not at every open of the store.
void Notify(const QString& fileName, const QString& keptAs, const QString& reason) {
  XmlSettings::DamagedNotice notice;
  {
    QMutexLocker lock(&gNoticeMutex);
    if (!gNotice) return;
    if (keptAs.isEmpty()) {
      if (gNoticed.contains(fileName)) return;
      gNoticed.insert(fileName);
    }
    notice = gNotice;
  }
  notice(fileName, keptAs, reason);
}
}  // namespace

void XmlSettings::SetDamagedNotice(DamagedNotice notice) {
  QMutexLocker lock(&gNoticeMutex);
  gNotice = std::move(notice);
  // Clearing the told set means a newly set notice hears again about files an earlier one was
  // already told of.
  gNoticed.clear();
}

XmlSettings::XmlSettings(const QString& fileName) : FFileName(fileName) { Open(); }

void XmlSettings::Open() {
  const StoreFileRead read = ReadStoreFile(FFileName);
  // A missing file is an empty store; Save creates it later.
  if (!read.exists) return;
  if (!read.readable) {
    // Nothing could be seen and nothing was moved, so writing would replace content unread; Save
    // is blocked for this store.
    FLeaveFile = true;
    Notify(FFileName, QString(), read.error);
    return;
  }
  if (read.bytes.trimmed().isEmpty()) return;  // an empty file is an empty store
  QString reason;
  if (FDocument.parse(read.bytes, &reason)) return;
  // The settings it holds are still worth more than a fresh file: moved
  // aside, never written over.
  FDocument.clear();
  QString moveError;
  FKeptAs = KeepDamagedFile(FFileName, &moveError);
  // An empty new name means the move failed; the file stays where it is, Save is blocked, and the
  // move error is added to the parse reason for the notice.
  if (FKeptAs.isEmpty()) {
    FLeaveFile = true;
    reason += QStringLiteral("; ") + moveError;
  }
  Notify(FFileName, FKeptAs, reason);
}

XmlSettings::~XmlSettings() { Save(); }

const XmlElement* XmlSettings::FindSection(const QString& section) const {
  // Under a root of another name no section exists for reading, and the tree is left untouched.
  if (!FDocument.hasRoot() || FDocument.root().name != kRoot) return nullptr;
  for (const XmlElement& element : FDocument.root().children) {
    bool found = false;
    // Any child carrying SectionName counts, whatever its element name. found separates an empty
    // value from a missing attribute, so section "" matches only an explicit empty name.
    if (element.attribute(kSectionName, &found) == section && found) return &element;
  }
  return nullptr;
}

XmlElement* XmlSettings::EnsureSection(const QString& section) {
  // Writing into a document with a foreign root discards that root whole and starts an empty
  // Xmlini.
  if (!FDocument.hasRoot() || FDocument.root().name != kRoot) FDocument.resetRoot(kRoot);
  if (const XmlElement* existing = FindSection(section)) return const_cast<XmlElement*>(existing);
  XmlElement& element = FDocument.root().appendChild(kSection);
  element.setAttribute(kSectionName, section);
  return &element;
}

QString XmlSettings::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const XmlElement* element = FindSection(section);
  if (!element) return defaultValue;
  for (const XmlElement& entry : element->children) {
    bool found = false;
    // Unlike a section, a key must be an element named Key.
    if (entry.name == kKey && entry.attribute(kKeyName, &found) == key && found) return entry.attribute(kKeyValue);
  }
  return defaultValue;
}

void XmlSettings::WriteString(const QString& section, const QString& key, const QString& value) {
  XmlElement* element = EnsureSection(section);
  for (XmlElement& entry : element->children) {
    if (entry.name == kKey && entry.hasAttribute(kKeyName) && entry.attribute(kKeyName) == key) {
      entry.setAttribute(kKeyValue, value);
      return;
    }
  }
  // Another child carrying the name blocks a second key of that name.
  for (const XmlElement& entry : element->children)
    if (entry.hasAttribute(kKeyName) && entry.attribute(kKeyName) == key) return;
  // A new key goes last, so keys stay in the order they were made.
  XmlElement& entry = element->appendChild(kKey);
  entry.setAttribute(kKeyName, key);
  entry.setAttribute(kKeyValue, value);
}

int XmlSettings::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  int value = 0;
  // A missing key reads as an empty text, which fails to parse and gives the default; so does a
  // value such as "abc".
  return ParseInteger(ReadString(section, key, QString()), &value) ? value : defaultValue;
}

bool XmlSettings::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  // Any nonzero number reads true, e.g. "2" or "0x10"; an unparsable text gives the default,
  // passed as 1 or 0.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void XmlSettings::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool XmlSettings::Save(QString* error) {
  // The destructor also comes here, and drops the error.
  if (FLeaveFile) {
    if (error) *error = QStringLiteral("%1: 文件无法读取，没有改写").arg(FFileName);
    return false;
  }
  // Saving an empty store writes an empty Xmlini root rather than no root at all.
  if (!FDocument.hasRoot() || FDocument.root().name != kRoot) FDocument.resetRoot(kRoot);
  return FDocument.save(FFileName, error);
}

QString SmsConfigFileName() {
  const QString folder = JoinPath(ProgramFolder(), QStringLiteral("sms"));
  // Whether the folder could be made is not reported here.
  QDir().mkpath(folder);
  return JoinPath(folder, QStringLiteral("smsConfig.xml"));
}

// Carrier 2 gives "sms_filter2"; any int is accepted.
QString smskeys::FilterSection(int carrier) { return QStringLiteral("sms_filter%1").arg(carrier); }

}  // namespace vm

#include "sms/XmlIni.h"

#include <QDir>
#include <QFile>

#include "platform/AppPaths.h"

namespace vm {

namespace {
const QString kRoot = QStringLiteral("Xmlini");
const QString kSection = QStringLiteral("Section");
const QString kSectionName = QStringLiteral("SectionName");
const QString kKey = QStringLiteral("Key");
const QString kKeyName = QStringLiteral("KeyName");
const QString kKeyValue = QStringLiteral("KeyValue");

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
}  // namespace

TXmlIni::TXmlIni(const QString& fileName) : FFileName(fileName) {
  // A file that is not well-formed reads as empty and is replaced at the
  // first save.
  if (QFile::exists(fileName)) FDocument.load(fileName);
}

TXmlIni::~TXmlIni() { Save(); }

const XmlElement* TXmlIni::FindSection(const QString& section) const {
  if (!FDocument.hasRoot() || FDocument.root().name != kRoot) return nullptr;
  for (const XmlElement& element : FDocument.root().children) {
    bool found = false;
    if (element.attribute(kSectionName, &found) == section && found) return &element;
  }
  return nullptr;
}

XmlElement* TXmlIni::EnsureSection(const QString& section) {
  if (!FDocument.hasRoot() || FDocument.root().name != kRoot) FDocument.resetRoot(kRoot);
  if (const XmlElement* existing = FindSection(section)) return const_cast<XmlElement*>(existing);
  XmlElement& element = FDocument.root().appendChild(kSection);
  element.setAttribute(kSectionName, section);
  return &element;
}

QString TXmlIni::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const XmlElement* element = FindSection(section);
  if (!element) return defaultValue;
  for (const XmlElement& entry : element->children) {
    bool found = false;
    if (entry.name == kKey && entry.attribute(kKeyName, &found) == key && found) return entry.attribute(kKeyValue);
  }
  return defaultValue;
}

void TXmlIni::WriteString(const QString& section, const QString& key, const QString& value) {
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
  XmlElement& entry = element->appendChild(kKey);
  entry.setAttribute(kKeyName, key);
  entry.setAttribute(kKeyValue, value);
}

int TXmlIni::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  int value = 0;
  return ParseInteger(ReadString(section, key, QString()), &value) ? value : defaultValue;
}

bool TXmlIni::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TXmlIni::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TXmlIni::Save(QString* error) {
  if (!FDocument.hasRoot() || FDocument.root().name != kRoot) FDocument.resetRoot(kRoot);
  return FDocument.save(FFileName, error);
}

QString SmsConfigFileName() {
  const QString folder = JoinPath(ProgramFolder(), QStringLiteral("sms"));
  QDir().mkpath(folder);
  return JoinPath(folder, QStringLiteral("smsConfig.xml"));
}

QString smskeys::FilterSection(int carrier) { return QStringLiteral("sms_filter%1").arg(carrier); }

}  // namespace vm

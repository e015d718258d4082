#pragma once
// INI-style settings (sections of named keys with text values) kept in an
// XML file: root `Xmlini`, one `Section` (SectionName) per section, one
// `Key` (KeyName, KeyValue) per key, in the order they were made. Names are
// case-sensitive. A store is opened, used for a few keys and freed; freeing
// writes the file back whether anything changed or not.
//
// A file that is there but cannot be parsed is never written over: it is
// renamed aside (see DamagedFile.h) and the store starts empty; one that
// cannot even be read or moved is left alone and the store saves nothing.
// Either way the damaged-store notice, when set, tells the user once per
// file and run.

#include <functional>

#include <QString>

#include "platform/xml/XmlTree.h"

namespace vm {

class XmlSettings {
 public:
  explicit XmlSettings(const QString& fileName);
  ~XmlSettings();  // saves; a failed save is left for Save() callers to see
  XmlSettings(const XmlSettings&) = delete;
  XmlSettings& operator=(const XmlSettings&) = delete;

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  void WriteString(const QString& section, const QString& key, const QString& value);
  // "0x1F" (three characters or more) and "$1F" are hexadecimal; a text
  // that is no number gives the default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
  void WriteBool(const QString& section, const QString& key, bool value);

  // Writes the file; a document whose root is not `Xmlini` is first
  // replaced by an empty `Xmlini` root.
  bool Save(QString* error = nullptr);
  void Clear() { FDocument.clear(); }

  const QString& FileName() const { return FFileName; }
  const XmlDocument& Document() const { return FDocument; }
  // The damaged file's new name, when it was moved aside at opening.
  const QString& KeptAs() const { return FKeptAs; }

  // What the user is told: the file, its new name (empty when it could not
  // be moved and stays untouched) and why it could not be read.
  using DamagedNotice = std::function<void(const QString& fileName, const QString& keptAs, const QString& reason)>;
  static void SetDamagedNotice(DamagedNotice notice);

 private:
  void Open();

  const XmlElement* FindSection(const QString& section) const;
  XmlElement* EnsureSection(const QString& section);

  QString FFileName;
  XmlDocument FDocument;
  QString FKeptAs;
  bool FLeaveFile = false;  // unreadable and not moved: never written
};

// The SMS settings file: program folder + "sms/smsConfig.xml", its folder
// made when missing.
QString SmsConfigFileName();

// Sections and keys of the SMS settings file.
namespace smskeys {
inline const QString Config = QStringLiteral("sms_config");
inline const QString Name = QStringLiteral("sms_name");
inline const QString Password = QStringLiteral("sms_password");
inline const QString Remember = QStringLiteral("sms_rem");
inline const QString Sign = QStringLiteral("sms_sign");
inline const QString SignPos = QStringLiteral("sms_signpos");
inline const QString IsSign = QStringLiteral("sms_issign");
inline const QString FilterAll = QStringLiteral("sms_filter_all");
inline const QString FilterNumber = QStringLiteral("sms_filter_number");
inline const QString FilterChecked = QStringLiteral("sms_filter_checked");
// "sms_filter1" .. "sms_filter4" for carriers 1 to 4.
QString FilterSection(int carrier);
}  // namespace smskeys

}  // namespace vm

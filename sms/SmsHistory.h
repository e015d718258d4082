#pragma once
// The SMS history file sms/smsRecord.xml: root `Morb`, one `Section` per
// sent batch (oldest first) holding Time, Amount, Phone, Content, State and
// User. Rows are handed out newest first, as the history tree shows them.

#include <QDateTime>
#include <QString>

#include <vector>

#include "sms/XmlTree.h"

namespace vm {

// One history row (FieldRecord).
struct FieldRecord {
  QString Time;
  QString Amount;
  QString Phone;
  QString Content;
  QString User;
};

class SmsHistory {
 public:
  explicit SmsHistory(const QString& fileName);

  const QString& fileName() const { return FFileName; }
  // Reads the file again; a missing file changes nothing. False when the
  // file is there but cannot be read as XML (the history is then empty).
  bool Load();
  // The batches, newest first.
  std::vector<FieldRecord> Rows() const;
  int count() const;

  // AppendHistory: a document with another root (or none) is replaced by a
  // fresh `Morb` one; then the batch is added at the end and the file saved.
  bool Append(const QDateTime& time, int amount, const QString& phone, const QString& content, int state,
              const QString& user, QString* error = nullptr);
  // Deletes the batch of a row (0 = newest) and saves.
  bool RemoveRow(int row, QString* error = nullptr);
  // Empties the history and saves an empty root.
  bool Clear(QString* error = nullptr);

  const XmlDocument& Document() const { return FDocument; }

 private:
  bool Save(QString* error);
  std::vector<XmlElement>* Sections();

  QString FFileName;
  XmlDocument FDocument;
};

// Program folder + "sms/smsRecord.xml".
QString SmsHistoryFileName();

}  // namespace vm

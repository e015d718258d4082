#pragma once
// The SMS history file sms/smsRecord.xml: root `Morb`, one `Section` per
// sent batch (oldest first) holding Time, Amount, Phone, Content, State and
// User. Rows are handed out newest first, as the history tree shows them.
//
// Every change starts from the file as it is now, read whole: a batch is
// added to what the file holds, never to an older or partial copy. A file
// that cannot be parsed (cut short, a stray character) is renamed aside
// before a new one is begun, and the notice says so; one that cannot be
// read at all is never written.

#include <QDateTime>
#include <QString>

#include <vector>

#include "platform/xml/XmlTree.h"

namespace vm {

// One history row (FieldRecord).
struct FieldRecord {
  QString Time;
  QString Amount;
  QString Phone;
  QString Content;
  QString User;
  bool operator==(const FieldRecord&) const = default;
};

class SmsHistory {
 public:
  explicit SmsHistory(const QString& fileName);

  const QString& fileName() const { return FFileName; }
  // Reads the file again; a missing file changes nothing. False when the
  // file is there but could not be used (the history is then empty and
  // TakeNotice() says what happened to the file).
  bool Load();
  // What the user should be told about the file since the last call: a
  // damaged file moved aside, or one that cannot be read. Empty when all
  // is well.
  QString TakeNotice();
  // The batches, newest first.
  std::vector<FieldRecord> Rows() const;
  int count() const;

  // AppendHistory: the file is read again; a document with another root (or
  // none) is replaced by a fresh `Morb` one; then the batch is added at the
  // end and the file saved. `state` is the gateway's code, or any text (the
  // unknown outcome of a call whose answer never came).
  bool Append(const QDateTime& time, int amount, const QString& phone, const QString& content, const QString& state,
              const QString& user, QString* error = nullptr);
  bool Append(const QDateTime& time, int amount, const QString& phone, const QString& content, int state,
              const QString& user, QString* error = nullptr) {
    return Append(time, amount, phone, content, QString::number(state), user, error);
  }
  // Deletes the batch of a row (0 = newest), as found in the file read
  // again, and saves.
  bool RemoveRow(int row, QString* error = nullptr);
  // Empties the history and saves an empty root.
  bool Clear(QString* error = nullptr);

  const XmlDocument& Document() const { return FDocument; }

 private:
  bool Save(QString* error);
  // Load() for a change: false with *error when the file may not be written.
  bool Reload(QString* error);

  QString FFileName;
  XmlDocument FDocument;
  bool FUnreadable = false;  // there, but not readable: never written
  QString FNotice;
};

// Program folder + "sms/smsRecord.xml".
QString SmsHistoryFileName();

}  // namespace vm

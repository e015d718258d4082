#pragma once
// Reads comma-separated text as the import takes it, in the encoding the
// file was written in (TextDecoding.h: a byte-order mark for UTF-8 or
// UTF-16, else UTF-8 when the file is valid UTF-8, else GB18030, which
// reads GBK the same), one record per line, every field
// trimmed of blanks and control characters. A field in double quotes may
// hold commas, doubled quotes and line breaks, so what the export writes
// reads back unchanged. Record 0 is the header line; its fields give the
// column count (a trailing comma adds an empty last column).

#include "platform/text/TextDecoding.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class CommaTextReader {
 public:
  // The longest line a file may hold: far beyond any record of the
  // customer table, short of what would exhaust memory.
  static constexpr qint64 kMaxLineBytes = qint64(16) << 20;

  // Reads the file. False (see errorString) when it cannot be read or a
  // line is longer than kMaxLineBytes (the message gives its number).
  bool open(const QString& path);
  // Called now and then while the file is read with how much is done (0 to
  // 100); returning false stops the read, which then fails.
  void setProgress(std::function<bool(int percent)> progress) { m_progress = std::move(progress); }
  // Reads text already loaded; always succeeds (the progress is not asked).
  void parse(const QByteArray& bytes);

  // The records in file order, header first; each one's fields 0-based.
  const QList<QStringList>& records() const { return m_records; }
  // The records, taken out of the reader (which is empty afterwards).
  QList<QStringList> takeRecords();
  // Fields of the header line.
  int columnCount() const { return m_records.isEmpty() ? 0 : static_cast<int>(m_records.first().size()); }
  // The encoding the text was read in.
  TextEncoding encoding() const { return m_encoding; }
  // The fields holding bytes that named no character (shown as U+FFFD):
  // record and field numbers as in records(), in file order.
  const QList<QPair<int, int>>& undecodableFields() const { return m_undecodable; }

  QString errorString() const { return m_error; }

 private:
  QList<QStringList> m_records;
  QList<QPair<int, int>> m_undecodable;
  TextEncoding m_encoding = TextEncoding::Gb18030;
  QString m_error;
  std::function<bool(int)> m_progress;

  // False when the progress asked to stop.
  bool parseStoppable(const QByteArray& bytes);
  static constexpr int kReadShare = 30;  // percent of the progress for reading the bytes
  static constexpr qsizetype kRecordsPerReport = 2048;
};

}  // namespace vm

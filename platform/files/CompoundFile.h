#pragma once
// A small reader of the compound files (OLE2) that hold .xls workbooks and
// encrypted Office documents: their stream names and the bytes of a
// stream. Enough to look at a workbook before the spreadsheet library
// loads it (its declared sheet size, a password), so what is beyond the
// format is refused before the library sets memory aside for it. Every
// sector number and length is checked against the file; a loop or a chain
// that leaves the file is an error, never a hang.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vm {

class CompoundFile {
 public:
  // False (see errorString) when the bytes are no compound file.
  bool open(const QByteArray& bytes);
  QStringList streamNames() const;
  bool hasStream(const QString& name) const;
  // At most `maxBytes` of the stream named (case-insensitive); empty when
  // there is none or its chain is broken.
  QByteArray stream(const QString& name, qint64 maxBytes) const;
  QString errorString() const { return m_error; }

 private:
  struct Entry {
    QString name;
    int type = 0;  // 1 storage, 2 stream, 5 root
    quint32 start = 0;
    quint64 size = 0;
  };
  bool chain(quint32 start, const std::vector<quint32>& table, qint64 maxLinks, std::vector<quint32>* out) const;
  QByteArray sectors(const std::vector<quint32>& chain, qint64 maxBytes) const;
  bool fail(const QString& message);

  QByteArray m_bytes;
  int m_sectorSize = 512;
  int m_miniSectorSize = 64;
  quint32 m_miniCutoff = 4096;
  std::vector<quint32> m_fat;
  std::vector<quint32> m_miniFat;
  std::vector<Entry> m_entries;
  QByteArray m_miniStream;
  QString m_error;
};

}  // namespace vm

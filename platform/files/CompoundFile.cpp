/*
 * Reads a compound file held in memory. open checks the header, gathers the FAT from the header's
 * 109 slots and the DIFAT chain, reads the directory, then loads the mini FAT and the root's mini
 * stream, all into members. stream later follows one entry's chain through the FAT, or through the
 * mini FAT for streams under the cutoff, and copies out its sectors. chain and sectors hold the
 * bounds checks every path relies on.
 */
#include "platform/files/CompoundFile.h"

#include <QtEndian>

namespace vm {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;

quint16 U16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

}  // namespace

bool CompoundFile::fail(const QString& message) {
  m_error = message;
  return false;
}

// maxLinks caps the walk: a chain with more links than there are sectors must visit one twice, so
// a loop ends as false instead of running on. s is checked before it is kept, so table[s] always
// reads inside the table.
bool CompoundFile::chain(quint32 start, const std::vector<quint32>& table, qint64 maxLinks,
                         std::vector<quint32>* out) const {
  out->clear();
  for (quint32 s = start; s != kEndOfChain; s = table[s]) {
    if (s >= table.size() || qint64(out->size()) >= maxLinks) return false;  // off the table, or a loop
    out->push_back(s);
  }
  return true;
}

// Sector s starts at (s + 1) * sectorSize because the header takes the first sector's place:
// sector 0 of a 512-byte file is at byte 512. A sector past the file empties the whole result;
// copying stops once maxBytes is reached and the tail is cut to it.
QByteArray CompoundFile::sectors(const std::vector<quint32>& list, qint64 maxBytes) const {
  QByteArray out;
  for (quint32 s : list) {
    if (out.size() >= maxBytes) break;
    const qint64 at = (qint64(s) + 1) * m_sectorSize;
    if (at + m_sectorSize > m_bytes.size()) return {};
    out.append(m_bytes.constData() + at, m_sectorSize);
  }
  return out.left(qsizetype(std::min<qint64>(out.size(), maxBytes)));
}

bool CompoundFile::open(const QByteArray& bytes) {
  m_bytes = bytes;
  m_fat.clear();
  m_miniFat.clear();
  m_entries.clear();
  m_miniStream.clear();
  m_error.clear();
  if (bytes.size() < 512 || !bytes.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
    return fail(QStringLiteral("不是复合文档"));
  // Sizes are stored as powers of two: 9 gives 512-byte sectors, 12 gives 4096, and the mini shift
  // must be 6, that is 64 bytes.
  const int shift = U16(bytes, 0x1E);
  const int miniShift = U16(bytes, 0x20);
  if ((shift != 9 && shift != 12) || miniShift != 6) return fail(QStringLiteral("复合文档的扇区大小不正确"));
  m_sectorSize = 1 << shift;
  m_miniSectorSize = 1 << miniShift;
  m_miniCutoff = U32(bytes, 0x38);
  const quint32 fatSectors = U32(bytes, 0x2C);
  const quint32 firstDir = U32(bytes, 0x30);
  const quint32 firstMiniFat = U32(bytes, 0x3C);
  const quint32 miniFatSectors = U32(bytes, 0x40);
  quint32 difat = U32(bytes, 0x44);
  const quint32 difatSectors = U32(bytes, 0x48);
  const qint64 fileSectors = bytes.size() / m_sectorSize;
  // Refusing counts above the file's whole sectors also keeps the FAT reserved below within a
  // quarter of the file's bytes.
  if (fatSectors > quint32(fileSectors) || miniFatSectors > quint32(fileSectors) || difatSectors > quint32(fileSectors))
    return fail(QStringLiteral("复合文档声明的扇区多于文件所有"));

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<quint32> fatList;
  for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i) fatList.push_back(U32(bytes, 0x4C + 4 * i));
  // A DIFAT sector holds sectorSize/4 - 1 FAT sector numbers (127 in a 512-byte file); its last
  // four bytes name the next DIFAT sector.
  const int perDifat = m_sectorSize / 4 - 1;
  for (quint32 n = 0; fatList.size() < fatSectors && n < difatSectors; ++n) {
    const qint64 at = (qint64(difat) + 1) * m_sectorSize;
    if (difat >= quint32(fileSectors) || at + m_sectorSize > bytes.size())
      return fail(QStringLiteral("复合文档的分配表不完整"));
    for (int i = 0; i < perDifat && fatList.size() < fatSectors; ++i) fatList.push_back(U32(bytes, at + 4 * i));
    difat = U32(bytes, at + 4 * perDifat);
  }
  if (fatList.size() < fatSectors) return fail(QStringLiteral("复合文档的分配表不完整"));
  m_fat.reserve(size_t(fatSectors) * (m_sectorSize / 4));
  for (quint32 s : fatList) {
    const qint64 at = (qint64(s) + 1) * m_sectorSize;
    if (s >= quint32(fileSectors) || at + m_sectorSize > bytes.size())
      return fail(QStringLiteral("复合文档的分配表不完整"));
    for (int i = 0; i < m_sectorSize / 4; ++i) m_fat.push_back(U32(bytes, at + 4 * i));
  }

  // The directory.
  std::vector<quint32> dir;
  if (!chain(firstDir, m_fat, fileSectors, &dir)) return fail(QStringLiteral("复合文档的目录不完整"));
  const QByteArray entries = sectors(dir, qint64(dir.size()) * m_sectorSize);
  // Entries are 128 bytes each. The name length at 0x40 counts bytes with the closing null, capped
  // at 64: a value of 12 gives 5 UTF-16 characters.
  for (qsizetype at = 0; at + 128 <= entries.size(); at += 128) {
    Entry e;
    const int nameBytes = std::min<int>(U16(entries, at + 0x40), 64);
    const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
    e.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(entries.constData() + at), chars);
    e.type = static_cast<unsigned char>(entries[at + 0x42]);
    e.start = U32(entries, at + 0x74);
    e.size = U32(entries, at + 0x78);  // the high half only counts in 4096-byte files
    if (m_sectorSize == 4096) e.size |= quint64(U32(entries, at + 0x7C)) << 32;
    // Other entry types are skipped, so the first entry kept has to be the root.
    if (e.type == 1 || e.type == 2 || e.type == 5) m_entries.push_back(e);
  }
  if (m_entries.empty() || m_entries.front().type != 5) return fail(QStringLiteral("复合文档没有根目录"));

  // Small streams live in the root's stream, in sectors of 64 bytes.
  std::vector<quint32> miniFatList;
  // When the mini FAT is absent or its chain broken, open still succeeds and small streams read as
  // empty.
  if (miniFatSectors > 0 && chain(firstMiniFat, m_fat, fileSectors, &miniFatList)) {
    const QByteArray table = sectors(miniFatList, qint64(miniFatList.size()) * m_sectorSize);
    for (qsizetype at = 0; at + 4 <= table.size(); at += 4) m_miniFat.push_back(U32(table, at));
    std::vector<quint32> rootChain;
    if (chain(m_entries.front().start, m_fat, fileSectors, &rootChain))
      m_miniStream = sectors(rootChain, qint64(std::min<quint64>(m_entries.front().size, quint64(bytes.size()))));
  }
  return true;
}

QStringList CompoundFile::streamNames() const {
  QStringList names;
  for (const Entry& e : m_entries)
    if (e.type == 2) names << e.name;
  return names;
}

bool CompoundFile::hasStream(const QString& name) const { return streamNames().contains(name, Qt::CaseInsensitive); }

QByteArray CompoundFile::stream(const QString& name, qint64 maxBytes) const {
  for (const Entry& e : m_entries) {
    if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0) continue;
    const qint64 want = qint64(std::min<quint64>(e.size, quint64(maxBytes)));
    std::vector<quint32> list;
    // Small streams are cut from the mini stream, where mini sector s begins at s * 64 with no
    // header before it; one link more than the mini sectors held catches loops in the mini FAT.
    if (e.size >= m_miniCutoff) {
      if (!chain(e.start, m_fat, m_bytes.size() / m_sectorSize, &list)) return {};
      return sectors(list, want);
    }
    if (!chain(e.start, m_miniFat, m_miniStream.size() / m_miniSectorSize + 1, &list)) return {};
    QByteArray out;
    for (quint32 s : list) {
      if (out.size() >= want) break;
      const qint64 at = qint64(s) * m_miniSectorSize;
      if (at + m_miniSectorSize > m_miniStream.size()) return {};
      out.append(m_miniStream.constData() + at, m_miniSectorSize);
    }
    return out.left(qsizetype(want));
  }
  return {};
}

}  // namespace vm

#pragma once
// Reads the entries of a small zip archive for tests that check a written
// workbook: the central directory, then each entry stored or deflated; and
// writes one with stored entries, for workbooks made by hand.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>

#include <zlib.h>

#include <utility>

namespace vmtest {

inline quint32 zipLe(const QByteArray& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<quint8>(b.at(at + i));
  return v;
}

inline QByteArray inflateRaw(const QByteArray& data, quint32 size) {
  QByteArray out(static_cast<qsizetype>(size), '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : QByteArray();
}

// Entry name -> contents; empty when the file is not a readable zip.
inline QMap<QString, QByteArray> ReadZipEntries(const QString& path) {
  QMap<QString, QByteArray> entries;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return entries;
  const QByteArray b = f.readAll();
  qsizetype eocd = -1;
  for (qsizetype i = b.size() - 22; i >= 0 && i >= b.size() - 22 - 65535; --i)
    if (zipLe(b, i, 4) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd < 0) return entries;
  const int count = static_cast<int>(zipLe(b, eocd + 10, 2));
  qsizetype at = zipLe(b, eocd + 16, 4);
  for (int n = 0; n < count; ++n) {
    if (at + 46 > b.size() || zipLe(b, at, 4) != 0x02014b50) return {};
    const quint32 method = zipLe(b, at + 10, 2);
    const quint32 packed = zipLe(b, at + 20, 4);
    const quint32 size = zipLe(b, at + 24, 4);
    const quint32 nameLen = zipLe(b, at + 28, 2);
    const quint32 extraLen = zipLe(b, at + 30, 2);
    const quint32 commentLen = zipLe(b, at + 32, 2);
    const quint32 local = zipLe(b, at + 42, 4);
    const QString name = QString::fromUtf8(b.mid(at + 46, nameLen));
    if (zipLe(b, local, 4) != 0x04034b50) return {};
    const qsizetype data = local + 30 + zipLe(b, local + 26, 2) + zipLe(b, local + 28, 2);
    const QByteArray raw = b.mid(data, packed);
    entries.insert(name, method == 0 ? raw : method == 8 ? inflateRaw(raw, size) : QByteArray());
    at += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

inline void zipPut(QByteArray* b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Writes the entries, stored, in the order given. False when the file
// cannot be written.
inline bool WriteZipEntries(const QString& path, const QList<std::pair<QString, QByteArray>>& entries) {
  QByteArray out, central;
  for (const auto& [name, data] : entries) {
    const QByteArray n = name.toUtf8();
    const quint32 crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
    const auto offset = static_cast<quint32>(out.size());
    auto header = [&](QByteArray* b, bool local) {
      zipPut(b, local ? 0x04034b50 : 0x02014b50, 4);
      if (!local) zipPut(b, 20, 2);  // made by
      zipPut(b, 20, 2);              // needed to extract
      zipPut(b, 0x0800, 2);          // names in UTF-8
      zipPut(b, 0, 2);               // stored
      zipPut(b, 0, 4);               // time and date
      zipPut(b, crc, 4);
      zipPut(b, static_cast<quint32>(data.size()), 4);
      zipPut(b, static_cast<quint32>(data.size()), 4);
      zipPut(b, static_cast<quint32>(n.size()), 2);
      zipPut(b, 0, 2);  // extra
      if (!local) {
        zipPut(b, 0, 2);  // comment
        zipPut(b, 0, 2);  // disk
        zipPut(b, 0, 2);  // internal attributes
        zipPut(b, 0, 4);  // external attributes
        zipPut(b, offset, 4);
      }
      b->append(n);
    };
    header(&out, true);
    out.append(data);
    header(&central, false);
  }
  const auto centralAt = static_cast<quint32>(out.size());
  out.append(central);
  zipPut(&out, 0x06054b50, 4);
  zipPut(&out, 0, 4);  // disks
  zipPut(&out, static_cast<quint32>(entries.size()), 2);
  zipPut(&out, static_cast<quint32>(entries.size()), 2);
  zipPut(&out, static_cast<quint32>(central.size()), 4);
  zipPut(&out, centralAt, 4);
  zipPut(&out, 0, 2);  // comment
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

}  // namespace vmtest

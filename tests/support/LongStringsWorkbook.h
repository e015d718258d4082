#pragma once
// A workbook of long texts as another program writes one: `strings` shared
// strings of `length` characters each (every one different), and a sheet
// of one row per string under the header "姓名,个人备注". The strings part
// is deflated as it is made, so a part of a gigabyte never lies in memory.
// With 30,000 strings of 32,767 characters the file has about 13 MB, within
// the reader's 1 GiB and 100× bounds.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zlib.h>

#include <functional>

namespace vmtest {

namespace longstrings {

inline void Put(QByteArray* b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->append(char((v >> (8 * i)) & 0xFF));
}

struct Entry {
  QByteArray name;
  quint32 crc = 0;
  quint32 packed = 0;
  quint32 size = 0;
  quint32 offset = 0;
  quint32 method = 8;
};

inline QByteArray LocalHeader(const Entry& e) {
  QByteArray b;
  Put(&b, 0x04034b50, 4);
  Put(&b, 20, 2);
  Put(&b, 0, 2);
  Put(&b, e.method, 2);
  Put(&b, 0, 4);
  Put(&b, e.crc, 4);
  Put(&b, e.packed, 4);
  Put(&b, e.size, 4);
  Put(&b, quint32(e.name.size()), 2);
  Put(&b, 0, 2);
  return b + e.name;
}

// Writes one entry whose text `next` hands out piece by piece (an empty
// piece ends it), deflated.
inline bool WriteEntry(QFile& f, Entry* e, const std::function<QByteArray()>& next) {
  e->offset = quint32(f.pos());
  if (f.write(LocalHeader(*e)) < 0) return false;
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  QByteArray out(1 << 20, '\0');
  uLong crc = crc32(0, nullptr, 0);
  quint64 size = 0, packed = 0;
  for (;;) {
    const QByteArray piece = next();
    const bool last = piece.isEmpty();
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.constData()), uInt(piece.size()));
    size += quint64(piece.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    z.avail_in = uInt(piece.size());
    int rc = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      const qint64 got = out.size() - z.avail_out;
      if (f.write(out.constData(), got) != got) return false;
      packed += quint64(got);
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    if (last) break;
  }
  deflateEnd(&z);
  e->crc = quint32(crc);
  e->size = quint32(size);
  e->packed = quint32(packed);
  const qint64 end = f.pos();
  return f.seek(e->offset) && f.write(LocalHeader(*e)) > 0 && f.seek(end);
}

// String `i`: its number, then a stretch of letters of its own repeated.
inline QByteArray Text(int i, int length) {
  QByteArray period;
  quint32 x = quint32(i) * 2654435761u + 12345u;
  for (int k = 0; k < 300; ++k) {
    x = x * 1103515245u + 12345u;
    period += char('a' + (x >> 16) % 26);
  }
  QByteArray text = "R" + QByteArray::number(i) + " ";
  while (text.size() < length) text += period;
  text.truncate(length);
  return text;
}

}  // namespace longstrings

inline bool WriteLongStringsWorkbook(const QString& path, int strings, int length) {
  using namespace longstrings;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QList<Entry> entries;
  const auto small = [&](const char* name, const QByteArray& text) {
    Entry e;
    e.name = name;
    bool given = false;
    const bool ok = WriteEntry(f, &e, [&] {
      if (given) return QByteArray();
      given = true;
      return text;
    });
    entries.append(e);
    return ok;
  };
  bool ok = small("[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>") &&
            small("xl/workbook.xml",
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                  "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>") &&
            small("xl/_rels/workbook.xml.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  // The strings: two header texts, then the long ones.
  Entry sst;
  sst.name = "xl/sharedStrings.xml";
  int at = -1;
  ok = ok && WriteEntry(f, &sst, [&]() -> QByteArray {
         if (at == -1) {
           ++at;
           return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                  "spreadsheetml/2006/main\" count=\"" +
                  QByteArray::number(strings + 2) + "\" uniqueCount=\"" + QByteArray::number(strings + 2) +
                  "\"><si><t>姓名</t></si><si><t>个人备注</t></si>";
         }
         if (at < strings) return "<si><t>" + Text(at++, length) + "</t></si>";
         if (at == strings) {
           ++at;
           return "</sst>";
         }
         return {};
       });
  entries.append(sst);
  Entry sheet;
  sheet.name = "xl/worksheets/sheet1.xml";
  int row = -1;
  ok = ok && WriteEntry(f, &sheet, [&]() -> QByteArray {
         if (row == -1) {
           ++row;
           return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
         }
         if (row < strings) {
           const QByteArray r = QByteArray::number(row + 2);
           const QByteArray line = "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>客户" +
                                   QByteArray::number(row) + "</t></is></c><c r=\"B" + r + "\" t=\"s\"><v>" +
                                   QByteArray::number(row + 2) + "</v></c></row>";
           ++row;
           return line;
         }
         if (row == strings) {
           ++row;
           return "</sheetData></worksheet>";
         }
         return {};
       });
  entries.append(sheet);
  if (!ok) return false;
  QByteArray central;
  for (const Entry& e : entries) {
    Put(&central, 0x02014b50, 4);
    Put(&central, 20, 2);
    Put(&central, 20, 2);
    Put(&central, 0, 2);
    Put(&central, e.method, 2);
    Put(&central, 0, 4);
    Put(&central, e.crc, 4);
    Put(&central, e.packed, 4);
    Put(&central, e.size, 4);
    Put(&central, quint32(e.name.size()), 2);
    Put(&central, 0, 2);
    Put(&central, 0, 2);
    Put(&central, 0, 2);
    Put(&central, 0, 2);
    Put(&central, 0, 4);
    Put(&central, e.offset, 4);
    central += e.name;
  }
  const quint32 centralAt = quint32(f.pos());
  const quint32 centralSize = quint32(central.size());
  Put(&central, 0x06054b50, 4);
  Put(&central, 0, 4);
  Put(&central, quint32(entries.size()), 2);
  Put(&central, quint32(entries.size()), 2);
  Put(&central, centralSize, 4);
  Put(&central, centralAt, 4);
  Put(&central, 0, 2);
  return f.write(central) == central.size();
}

}  // namespace vmtest

// Files from outside made to hurt: a cell at a huge row or column, cells
// scattered over the whole sheet, a zip bomb, a cut archive, an empty file,
// an .xls declaring too many columns and a comma-text file with an endless
// line. Each is refused with a message naming the file and the cell or part,
// quickly, and while it is read the process's peak memory stays bounded.
#include "platform/CommaTextReader.h"
#include "platform/SpreadsheetReader.h"
#include "platform/SpreadsheetWriter.h"
#include "tests/platform/ZipEntries.h"
#include "tests/support/PeakMemory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>

using namespace vm;
using vmtest::PeakMemory;
using vmtest::ResetPeakMemory;

namespace {

QByteArray Sheet(const QByteArray& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

QList<std::pair<QString, QByteArray>> WorkbookParts() {
  return {{QStringLiteral("xl/workbook.xml"),
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
          {QStringLiteral("xl/_rels/workbook.xml.rels"),
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"}};
}

bool WriteWorkbook(const QString& path, const QByteArray& rows) {
  auto parts = WorkbookParts();
  parts.append({QStringLiteral("xl/worksheets/sheet1.xml"), Sheet(rows)});
  return vmtest::WriteZipEntries(path, parts);
}

void Put(QByteArray* b, quint32 v, int bytes) { vmtest::zipPut(b, v, bytes); }

// A workbook whose sheet is `chunk` repeated `times` times, deflated: each
// copy of the chunk is packed once and its packed bytes repeated (a full
// flush makes them independent of what came before), so a few MB of file
// declare gigabytes. The CRC is the true one.
bool WriteZipBomb(const QString& path, const QByteArray& chunk, int times) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  QByteArray packed(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(chunk.size())) + 64), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
  z.avail_in = static_cast<uInt>(chunk.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FULL_FLUSH);
  packed.resize(packed.size() - z.avail_out);
  deflateEnd(&z);
  QByteArray stream;
  for (int i = 0; i < times; ++i) stream += packed;
  stream += QByteArray("\x03\x00", 2);  // the last block, empty
  const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), static_cast<uInt>(chunk.size()));
  uLong crc = 0;
  for (int i = 0; i < times; ++i) crc = crc32_combine(crc, chunkCrc, chunk.size());
  const quint32 size = static_cast<quint32>(qint64(chunk.size()) * times);

  QByteArray out, central;
  int count = 0;
  auto entry = [&](const QByteArray& name, const QByteArray& data, quint32 method, quint32 entryCrc, quint32 full) {
    const auto offset = static_cast<quint32>(out.size());
    for (const bool local : {true, false}) {
      QByteArray* b = local ? &out : &central;
      Put(b, local ? 0x04034b50 : 0x02014b50, 4);
      if (!local) Put(b, 20, 2);
      Put(b, 20, 2);
      Put(b, 0, 2);
      Put(b, method, 2);
      Put(b, 0, 4);
      Put(b, entryCrc, 4);
      Put(b, static_cast<quint32>(data.size()), 4);
      Put(b, full, 4);
      Put(b, static_cast<quint32>(name.size()), 2);
      Put(b, 0, 2);
      if (!local) {
        Put(b, 0, 2);
        Put(b, 0, 2);
        Put(b, 0, 2);
        Put(b, 0, 4);
        Put(b, offset, 4);
      }
      b->append(name);
      if (local) b->append(data);
    }
    ++count;
  };
  for (const auto& [name, data] : WorkbookParts())
    entry(name.toUtf8(), data, 0,
          static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), data.size())),
          static_cast<quint32>(data.size()));
  entry("xl/worksheets/sheet1.xml", stream, 8, static_cast<quint32>(crc), size);
  const auto centralAt = static_cast<quint32>(out.size());
  out += central;
  Put(&out, 0x06054b50, 4);
  Put(&out, 0, 4);
  Put(&out, count, 2);
  Put(&out, count, 2);
  Put(&out, static_cast<quint32>(central.size()), 4);
  Put(&out, centralAt, 4);
  Put(&out, 0, 2);
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// golden.xls with its sheet's DIMENSION record saying `rows` × `columns`.
bool WriteXlsDeclaring(const QString& path, quint32 rows, quint16 columns) {
  QFile golden(qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/tests/platform/data/golden.xls"));
  if (!golden.open(QIODevice::ReadOnly)) return false;
  QByteArray b = golden.readAll();
  const qsizetype at = b.indexOf(QByteArray("\x00\x02\x0e\x00", 4));
  if (at < 0) return false;
  for (int i = 0; i < 4; ++i) b[at + 4 + 4 + i] = char((rows >> (8 * i)) & 0xFF);  // last row + 1
  b[at + 4 + 10] = char(columns & 0xFF);                                           // last column + 1
  b[at + 4 + 11] = char(columns >> 8);
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

class HostileFiles : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

struct HostileCase {
  const char* name;
  const char* file;
  std::function<bool(const QString& path)> make;
  QStringList says;       // what the message holds besides the file's name
  qint64 megabytes = 64;  // the most the peak may grow by
};

TEST_F(HostileFiles, AreRefusedQuicklyWithinBoundedMemory) {
  const HostileCase cases[] = {
      {"a cell at row 2,000,000,000",
       "huge-row.xlsx",
       [](const QString& p) {
         return WriteWorkbook(p,
                              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                              "<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>");
       },
       {QStringLiteral("2000000000")}},
      {"a row at 2,000,000,000 whose cells name no place",
       "huge-row-tag.xlsx",
       [](const QString& p) { return WriteWorkbook(p, "<row r=\"2000000000\"><c><v>1</v></c></row>"); },
       {QStringLiteral("2000000000")}},
      {"a cell past the last column",
       "huge-column.xlsx",
       [](const QString& p) { return WriteWorkbook(p, "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"); },
       {QStringLiteral("XFE1")}},
      {"a cell with a column of seven letters",
       "huge-letters.xlsx",
       [](const QString& p) { return WriteWorkbook(p, "<row r=\"1\"><c r=\"ZZZZZZZ1\"><v>1</v></c></row>"); },
       {QStringLiteral("ZZZZZZZ1")}},
      {"a few cells scattered over the whole sheet",
       "scattered.xlsx",
       [](const QString& p) {
         QByteArray rows;
         for (int r = 1; r <= 1048576; r += 10000)
           rows +=
               "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
         return WriteWorkbook(p, rows);
       },
       {QStringLiteral("XFD")}},
      {"a zip bomb: a few MB unpacking to 1.9 GB",
       "bomb.xlsx",
       [](const QString& p) {
         QByteArray chunk;
         while (chunk.size() < (1 << 20)) chunk += "<row><c t=\"inlineStr\"><is><t>aaaaaaaa</t></is></c></row>";
         return WriteZipBomb(p, chunk, 1900);
       },
       {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("1900 MB")}},
      {"a zip bomb within the size limit: 3 MB unpacking to 900 MB",
       "bomb2.xlsx",
       [](const QString& p) {
         QByteArray chunk;
         while (chunk.size() < (1 << 20)) chunk += "<row><c t=\"inlineStr\"><is><t>aaaaaaaa</t></is></c></row>";
         return WriteZipBomb(p, chunk, 900);
       },
       {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("倍")}},
      {"a workbook cut in half",
       "cut.xlsx",
       [](const QString& p) {
         SpreadsheetWriter w;
         if (!w.open(p)) return false;
         for (int i = 0; i < 200; ++i) w.writeRow({QStringLiteral("行%1").arg(i), i});
         if (!w.close()) return false;
         QFile f(p);
         if (!f.open(QIODevice::ReadWrite)) return false;
         return f.resize(f.size() / 2);
       },
       {QStringLiteral("不完整")}},
      {"an empty file",
       "empty.xlsx",
       [](const QString& p) {
         QFile f(p);
         return f.open(QIODevice::WriteOnly);
       },
       {}},
      {"an .xls declaring 300 columns",
       "wide.xls",
       [](const QString& p) { return WriteXlsDeclaring(p, 5, 300); },
       {QStringLiteral("300"), QStringLiteral("256")}},
      {"an .xls of a few KB declaring the whole sheet",
       "whole.xls",
       [](const QString& p) { return WriteXlsDeclaring(p, 65536, 256); },
       {QStringLiteral("65536"), QStringLiteral("256")},
       // The .xls library sets aside every declared cell while it reads the
       // sheet's size (at most the format's 65,536 × 256); what follows
       // that is refused.
       320},
  };
  for (const HostileCase& c : cases) {
    const QString file = path(c.file);
    ASSERT_TRUE(c.make(file)) << c.name;
    ResetPeakMemory();
    const qint64 before = PeakMemory();
    SpreadsheetReader r;
    EXPECT_FALSE(r.open(file)) << c.name;
    const qint64 grew = PeakMemory() - before;
    EXPECT_TRUE(r.errorString().contains(file)) << c.name << ": " << r.errorString().toStdString();
    for (const QString& s : c.says)
      EXPECT_TRUE(r.errorString().contains(s)) << c.name << ": " << r.errorString().toStdString();
    EXPECT_EQ(r.rowCount(), 0) << c.name;
    // The old reader ran for minutes and took gigabytes on the first,
    // second and sixth of these; a hang is left to the test's time-out.
    EXPECT_LT(grew, c.megabytes << 20) << c.name << ": peak grew by " << (grew >> 20) << " MB";
  }
}

TEST_F(HostileFiles, AsparseButLegalSheetIsReadInBoundedMemory) {
  // One header and one cell in the last row and column the format has: the
  // rows between cost one empty entry each, the cells nothing.
  ASSERT_TRUE(WriteWorkbook(path("last-cell.xlsx"),
                            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>"
                            "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>末</t></is></c></row>"));
  ResetPeakMemory();
  const qint64 before = PeakMemory();
  SpreadsheetReader r;
  ASSERT_TRUE(r.open(path("last-cell.xlsx"))) << r.errorString().toStdString();
  const qint64 grew = PeakMemory() - before;
  EXPECT_EQ(r.rowCount(), SpreadsheetReader::kXlsxMaxRows);
  EXPECT_EQ(r.columnCount(), SpreadsheetReader::kXlsxMaxColumns);
  EXPECT_EQ(r.text(16383, 1048575), QStringLiteral("末"));
  EXPECT_EQ(r.text(0, 0), QStringLiteral("姓名"));
  EXPECT_LT(grew, qint64(96) << 20) << "peak grew by " << (grew >> 20) << " MB";
}

TEST_F(HostileFiles, ACommaTextLineNoRecordCouldFillIsRefusedWithItsNumber) {
  {
    QFile f(path("endless.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("姓名,手机\r\n张三,138\r\n");
    const QByteArray piece(1 << 20, 'x');
    for (qint64 written = 0; written <= CommaTextReader::kMaxLineBytes; written += piece.size()) f.write(piece);
    f.write("\r\n李四,139\r\n");
  }
  ResetPeakMemory();
  const qint64 before = PeakMemory();
  CommaTextReader r;
  EXPECT_FALSE(r.open(path("endless.csv")));
  const qint64 grew = PeakMemory() - before;
  EXPECT_TRUE(r.errorString().contains(QStringLiteral("第 3 行"))) << r.errorString().toStdString();
  EXPECT_TRUE(r.errorString().contains(path("endless.csv"))) << r.errorString().toStdString();
  EXPECT_TRUE(r.records().isEmpty());
  EXPECT_LT(grew, qint64(64) << 20) << "peak grew by " << (grew >> 20) << " MB";

  // Lines ending in \r alone count as lines too; a long but possible line
  // is read.
  {
    QFile f(path("long.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("姓名,备注\r张三,");
    f.write(QByteArray(1 << 20, 'y'));
    f.write("\r");
  }
  ASSERT_TRUE(r.open(path("long.csv"))) << r.errorString().toStdString();
  ASSERT_EQ(r.records().size(), 2);
  EXPECT_EQ(r.records()[1].value(1).size(), 1 << 20);
}

TEST_F(HostileFiles, ALargeReadShowsProgressAndCanBeStopped) {
  {
    SpreadsheetWriter w;
    ASSERT_TRUE(w.open(path("large.xlsx")));
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(w.writeRow({QStringLiteral("客户%1").arg(i), i, QString(40, u'x')}));
    ASSERT_TRUE(w.close());
    QFile f(path("large.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200000; ++i) f.write("\"客户\",\"13800000000\",\"" + QByteArray(40, 'x') + "\"\r\n");
  }
  struct Reader {
    const char* name;
    std::function<bool(const std::function<bool(int)>&, QString*)> read;
  } readers[] = {
      {"workbook",
       [this](const std::function<bool(int)>& progress, QString* error) {
         SpreadsheetReader r;
         r.setProgress(progress);
         const bool ok = r.open(path("large.xlsx"));
         *error = r.errorString();
         return ok && r.rowCount() == 20000;
       }},
      {"comma text",
       [this](const std::function<bool(int)>& progress, QString* error) {
         CommaTextReader r;
         r.setProgress(progress);
         const bool ok = r.open(path("large.csv"));
         *error = r.errorString();
         return ok && r.records().size() == 200000;
       }},
  };
  for (const Reader& reader : readers) {
    QList<int> seen;
    QString error;
    EXPECT_TRUE(reader.read(
        [&](int percent) {
          seen << percent;
          return true;
        },
        &error))
        << reader.name << ": " << error.toStdString();
    ASSERT_GE(seen.size(), 3) << reader.name;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << reader.name;
    EXPECT_GE(seen.last(), 90) << reader.name;
    EXPECT_LE(seen.last(), 100) << reader.name;

    int calls = 0;
    EXPECT_FALSE(reader.read([&](int) { return ++calls < 2; }, &error)) << reader.name;
    EXPECT_EQ(calls, 2) << reader.name << ": stops at the first refusal";
    EXPECT_TRUE(error.contains(QStringLiteral("中止"))) << reader.name << ": " << error.toStdString();
  }
}

}  // namespace

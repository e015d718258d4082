// Files from outside made to hurt: a cell at a huge row or column, cells
// scattered over the whole sheet, a zip bomb, a cut archive, an empty file,
// an .xls declaring too many columns and a comma-text file with an endless
// line. Each is refused with a message naming the file and the cell or part,
// quickly, and while it is read the process's peak memory stays bounded.
#include "platform/files/CommaTextReader.h"
#include "platform/files/SpreadsheetReader.h"
#include "platform/files/SpreadsheetWriter.h"
#include "tests/platform/ZipEntries.h"
#include "tests/support/LongStringsWorkbook.h"
#include "tests/support/PeakMemory.h"

#include <QFile>
#include <QRegularExpression>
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

// A workbook with `name` replaced (or added) as given.
bool WriteWorkbookWith(const QString& path, const QString& name, const QByteArray& data) {
  auto parts = WorkbookParts();
  parts.append(
      {QStringLiteral("xl/worksheets/sheet1.xml"), Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")});
  bool replaced = false;
  for (auto& part : parts) {
    if (part.first == name) {
      part.second = data;
      replaced = true;
    }
  }
  if (!replaced) parts.append({name, data});
  return vmtest::WriteZipEntries(path, parts);
}

const QByteArray kLaughs =
    "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";

// A compound file (as Office writes encrypted documents) holding one
// stream of `size` bytes named `name`: a FAT sector, a directory sector
// and the stream's sectors.
bool WriteCompoundFile(const QString& path, const QString& name, int size) {
  const auto put = [](QByteArray* b, qsizetype at, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) (*b)[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  const int dataSectors = (size + 511) / 512;
  QByteArray f(512 * (3 + dataSectors), '\0');
  f.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  put(&f, 0x18, 0x3E, 2);
  put(&f, 0x1A, 3, 2);
  put(&f, 0x1C, 0xFFFE, 2);
  put(&f, 0x1E, 9, 2);
  put(&f, 0x20, 6, 2);
  put(&f, 0x2C, 1, 4);           // one FAT sector
  put(&f, 0x30, 1, 4);           // the directory in sector 1
  put(&f, 0x38, 4096, 4);        // mini stream cutoff
  put(&f, 0x3C, 0xFFFFFFFE, 4);  // no mini FAT
  put(&f, 0x44, 0xFFFFFFFE, 4);  // no DIFAT sectors
  for (int i = 0; i < 109; ++i) put(&f, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF, 4);
  const qsizetype fat = 512;  // sector 0
  for (int i = 0; i < 128; ++i) put(&f, fat + 4 * i, 0xFFFFFFFF, 4);
  put(&f, fat + 0, 0xFFFFFFFD, 4);  // the FAT itself
  put(&f, fat + 4, 0xFFFFFFFE, 4);  // the directory
  for (int s = 0; s < dataSectors; ++s) put(&f, fat + 4 * (2 + s), s + 1 < dataSectors ? 3 + s : 0xFFFFFFFE, 4);
  const qsizetype dir = 1024;  // sector 1
  const auto entry = [&](int index, const QString& entryName, int type, quint32 start, quint32 length, quint32 child) {
    const qsizetype at = dir + 128 * index;
    for (int i = 0; i < entryName.size(); ++i) put(&f, at + 2 * i, entryName[i].unicode(), 2);
    put(&f, at + 0x40, 2 * (entryName.size() + 1), 2);
    f[at + 0x42] = char(type);
    f[at + 0x43] = 1;
    put(&f, at + 0x44, 0xFFFFFFFF, 4);
    put(&f, at + 0x48, 0xFFFFFFFF, 4);
    put(&f, at + 0x4C, child, 4);
    put(&f, at + 0x74, start, 4);
    put(&f, at + 0x78, length, 4);
  };
  entry(0, QStringLiteral("Root Entry"), 5, 0xFFFFFFFE, 0, 1);
  entry(1, name, 2, 2, quint32(size), 0xFFFFFFFF);
  QFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(f) == f.size();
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
      // The declared size is read before the .xls library sees the file:
      // the library sets aside every declared cell while it reads it.
      {"an .xls of a few KB declaring the whole sheet",
       "whole.xls",
       [](const QString& p) { return WriteXlsDeclaring(p, 65536, 256); },
       {QStringLiteral("65536"), QStringLiteral("256")}},
      {"an .xls declaring more rows than the format has",
       "tall.xls",
       [](const QString& p) { return WriteXlsDeclaring(p, 70000, 10); },
       {QStringLiteral("70000"), QStringLiteral("65536"), QStringLiteral("超出 .xls 格式")}},
      // Workbook parts with a document type definition: refused before an
      // entity is declared, let alone expanded, and said in Chinese.
      {"a billion laughs in workbook.xml",
       "laughs-workbook.xlsx",
       [](const QString& p) {
         return WriteWorkbookWith(p, QStringLiteral("xl/workbook.xml"),
                                  kLaughs + WorkbookParts()[0].second.replace("name=\"S\"", "name=\"&d;\""));
       },
       {QStringLiteral("xl/workbook.xml"), QStringLiteral("文档类型定义")}},
      {"a billion laughs in styles.xml",
       "laughs-styles.xlsx",
       [](const QString& p) {
         return WriteWorkbookWith(p, QStringLiteral("xl/styles.xml"),
                                  kLaughs +
                                      "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"&d;\"/>"
                                      "</numFmts></styleSheet>");
       },
       {QStringLiteral("xl/styles.xml"), QStringLiteral("文档类型定义")}},
      {"a document type definition in the shared strings",
       "doctype-strings.xlsx",
       [](const QString& p) {
         return WriteWorkbookWith(p, QStringLiteral("xl/sharedStrings.xml"),
                                  "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                  "<sst><si><t>&e;</t></si></sst>");
       },
       {QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("文档类型定义")}},
      {"a password-protected workbook",
       "secret.xlsx",
       [](const QString& p) { return WriteCompoundFile(p, QStringLiteral("EncryptedPackage"), 8192); },
       {QStringLiteral("密码保护")}},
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
    // Said in the user's words: no sentence of a library's in English.
    QString words = r.errorString();
    words.remove(file).remove(QRegularExpression(QStringLiteral("[A-Za-z0-9_/.]+\\.(xml|rels|xlsx|xls)")));
    for (const char* name : {"Excel", "DOCTYPE"}) words.remove(QLatin1String(name));
    for (const QString& said : c.says) words.remove(said);
    EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{5,}"))))
        << c.name << ": " << r.errorString().toStdString();
    EXPECT_EQ(r.rowCount(), 0) << c.name;
    // The old reader ran for minutes and took gigabytes on the first,
    // second and sixth of these; a hang is left to the test's time-out.
    EXPECT_LT(grew, c.megabytes << 20) << c.name << ": peak grew by " << (grew >> 20) << " MB";
  }
}

// A workbook of long texts: its shared strings are read as they are
// unpacked, so what the reader holds is the text it keeps (not the part's
// text beside it), and the window hears of the reading for every piece.
TEST_F(HostileFiles, LongSharedStringsAreReadAsTheyAreUnpacked) {
  constexpr int kStrings = 4000, kLength = 32767;
  const QString file = path("long-texts.xlsx");
  ASSERT_TRUE(vmtest::WriteLongStringsWorkbook(file, kStrings, kLength));
  ResetPeakMemory();
  const qint64 before = PeakMemory();
  SpreadsheetReader r;
  int reports = 0;
  int belowTheSheet = 0;  // while the strings are read
  r.setProgress([&](int percent) {
    ++reports;
    if (percent < 40) ++belowTheSheet;
    return true;
  });
  ASSERT_TRUE(r.open(file)) << r.errorString().toStdString();
  const qint64 grew = PeakMemory() - before;
  ASSERT_EQ(r.rowCount(), kStrings + 1);
  EXPECT_EQ(r.text(1, 0), QStringLiteral("个人备注"));
  EXPECT_EQ(r.text(0, 17), QStringLiteral("客户16"));
  EXPECT_EQ(r.text(1, 17), QString::fromLatin1(vmtest::longstrings::Text(16, kLength)));
  qint64 kept = 0;
  for (int row = 0; row < r.rowCount(); ++row) kept += r.text(1, row).size() * qint64(sizeof(QChar));
  // The part's own text (half the size of what is kept) never lies beside it.
  EXPECT_LT(grew, kept + (64 << 20)) << "peak grew by " << (grew >> 20) << " MB for " << (kept >> 20) << " MB kept";
  // A report for every megabyte unpacked at least.
  EXPECT_GE(belowTheSheet, int(qint64(kStrings) * kLength / (1 << 20)));
  EXPECT_GT(reports, belowTheSheet);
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

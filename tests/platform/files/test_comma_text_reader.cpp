// The comma-separated reader: the line rules the import keeps, quoting with
// commas, doubled quotes and line breaks, GBK and the UTF-8 byte-order mark.
#include "platform/files/CommaTextReader.h"

#include "platform/text/Gbk.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vm;

namespace {

// One row of the reading table. The expected records are compared whole, so an empty QStringList
// stands for a blank line read as a record with no fields.
struct ReadCase {
  const char* name;
  const char* text;  // UTF-8, written as GBK
  QList<QStringList> records;
};

// Builds the expected fields from UTF-8 literals, so the Chinese text compares as decoded
// characters, not bytes. An empty initializer list gives an empty record.
QStringList L(std::initializer_list<const char*> fields) {
  QStringList list;
  for (const char* f : fields) list << QString::fromUtf8(f);
  return list;
}

// Each case runs on a fresh reader, so no record or column count carries over from the case
// before. A case's column count is expected to equal the width of its first record. For example,
// "trailing comma" gives 3, because the header line itself ends with a comma. An empty record list
// gives 0.
TEST(CommaTextReader, ReadsRecordsByTheRules) {
  const ReadCase cases[] = {
      {"plain", "姓名,手机\n张三,13800138000\n", {L({"姓名", "手机"}), L({"张三", "13800138000"})}},
      {"fields are trimmed", "  姓名 ,\t手机\n 张三 ,  1 \n", {L({"姓名", "手机"}), L({"张三", "1"})}},
      {"trailing comma adds an empty column", "姓名,手机,\n张三,1,\n", {L({"姓名", "手机", ""}), L({"张三", "1", ""})}},
      {"empty header cell", "姓名,,手机\n", {L({"姓名", "", "手机"})}},
      {"a line without a comma is column 1", "姓名\n张三\n", {L({"姓名"}), L({"张三"})}},
      {"quoted comma", "\"张,三\",2\n", {L({"张,三", "2"})}},
      {"doubled quotes", "\"说\"\"好\"\"\",x\n", {L({"说\"好\"", "x"})}},
      {"three quotes each side", "\"\"\"词\"\"\",x\n", {L({"\"词\"", "x"})}},
      {"doubled quotes outside quotes", "a\"\"b,c\n", {L({"a\"b", "c"})}},
      {"line break inside quotes",
       "备注,名\n\"第一行\r\n第二行\",张三\n",
       {L({"备注", "名"}), L({"第一行\r\n第二行", "张三"})}},
      {"quoted field trimmed inside", "\" 张三 \",x\n", {L({"张三", "x"})}},
      {"CR line ends", "a,b\rc,d\r", {L({"a", "b"}), L({"c", "d"})}},
      {"no final line end", "a,b\nc,d", {L({"a", "b"}), L({"c", "d"})}},
      {"blank line is an empty record", "a,b\n\nc,d\n", {L({"a", "b"}), {}, L({"c", "d"})}},
      {"unclosed quote runs to the end", "a,\"b,c\nd\n", {L({"a", "b,c\nd"})}},
  };
  for (const auto& c : cases) {
    CommaTextReader r;
    // The reader is given GBK bytes with no byte-order mark, so each of these cases goes through
    // its GBK decoding.
    r.parse(ToGbk(QString::fromUtf8(c.text)));
    EXPECT_EQ(r.records(), c.records) << c.name;
    EXPECT_EQ(r.columnCount(), c.records.isEmpty() ? 0 : c.records.first().size()) << c.name;
  }
}

// Writes the byte-order mark for the chosen order, then each 16-bit unit as two bytes. QString
// iterates UTF-16 units, so a character outside the basic plane goes out as its surrogate pair,
// and a lone QChar(0xD800) goes out unpaired. For example, U+4E0A gives the bytes 0x0A 0x4E in
// little-endian order.
QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const char hi = char(u >> 8), lo = char(u & 0xFF);
    if (bigEndian)
      out.append(hi).append(lo);
    else
      out.append(lo).append(hi);
  }
  return out;
}

// Unlike ToGbk, this goes through Qt's GB18030 encoder, which also writes the four-byte sequences
// that the characters in `rare` need.
QByteArray Gb18030(const QString& text) {
  QStringEncoder encoder("GB18030");
  return encoder.encode(text);
}

// Files as other programs write them: each comes back as the text it holds,
// in the encoding it was written in.
TEST(CommaTextReader, ReadsTheEncodingTheFileWasWrittenIn) {
  const QString text = QStringLiteral("姓名,手机,备注\r\n张三,13800138000,€ 价格\r\n");
  const QString rare = QStringLiteral("姓名,备注\r\n𠀀𪚥,𠮷 € 䶮\r\n");
  const struct {
    const char* name;
    QByteArray bytes;
    QString expected;
    TextEncoding encoding;
  } cases[] = {
      {"UTF-16 LE with its mark", Utf16(text, false), text, TextEncoding::Utf16LE},
      {"UTF-16 BE with its mark", Utf16(text, true), text, TextEncoding::Utf16BE},
      {"UTF-16 LE, characters outside the basic plane", Utf16(rare, false), rare, TextEncoding::Utf16LE},
      {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text, TextEncoding::Utf8},
      {"UTF-8 without a mark", text.toUtf8(), text, TextEncoding::Utf8},
      {"GBK", ToGbk(QStringLiteral("姓名,公司\r\n张三,蓝栎\r\n")), QStringLiteral("姓名,公司\r\n张三,蓝栎\r\n"),
       TextEncoding::Gb18030},
      {"GB18030 four-byte characters and the euro", Gb18030(rare), rare, TextEncoding::Gb18030},
      {"the euro as the Chinese code page writes it", QByteArray("\xD0\xD5\xC3\xFB,\x80\r\n"),
       QStringLiteral("姓名,€\r\n"), TextEncoding::Gb18030},
      {"plain ASCII", QByteArray("Name,Mobile\r\nZhang,1\r\n"), QStringLiteral("Name,Mobile\r\nZhang,1\r\n"),
       TextEncoding::Gb18030},
  };
  // The expected records come from parsing the same text as marked UTF-8. The comparison therefore
  // tests each encoding's decoding against the reader's UTF-8 path, while the reported encoding is
  // checked on its own. Even plain ASCII is expected to be reported as Gb18030.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommaTextReader expected;
    expected.parse(c.expected.toUtf8().prepend("\xEF\xBB\xBF"));
    CommaTextReader r;
    r.parse(c.bytes);
    EXPECT_EQ(r.records(), expected.records());
    EXPECT_EQ(r.encoding(), c.encoding);
    EXPECT_TRUE(r.undecodableFields().isEmpty());
    // U+FFFD in a field would mean that bytes were replaced instead of decoded.
    for (const QStringList& record : r.records())
      for (const QString& field : record) EXPECT_FALSE(field.contains(QChar(0xFFFD))) << field.toStdString();
  }
}

// Bytes that are no character in the file's encoding are named by record
// and field, never passed on as if they were text.
TEST(CommaTextReader, FieldsThatCannotBeDecodedAreNamed) {
  // Field positions are (record, field), counted from 0 with the header as record 0. In the first
  // case, "李\xFF四,2" is the third line, so it gives {2, 0}. In the UTF-8 case, both broken
  // sequences sit in the second column of records 1 and 2.
  const struct {
    const char* name;
    QByteArray bytes;
    QList<QPair<int, int>> fields;
  } cases[] = {
      {"GB18030 with a byte that begins nothing",
       ToGbk(QStringLiteral("姓名,手机\r\n张三,1\r\n李")) + "\xFF" + ToGbk(QStringLiteral("四,2\r\n王五,3\r\n")),
       {{2, 0}}},
      {"GB18030 with a lead byte cut off at a comma", ToGbk(QStringLiteral("a,b\r\nc,")) + "\x81" + ",d\r\n", {{1, 1}}},
      {"UTF-8 with its mark and a broken sequence",
       QByteArray("\xEF\xBB\xBF") + "a,b\r\nc,\xE5\xBC" + "x,d\r\n" + "e,f\xC3\r\n",
       {{1, 1}, {2, 1}}},
      {"UTF-16 with a lone surrogate",
       Utf16(QStringLiteral("a,b\r\nc,") + QChar(0xD800) + QStringLiteral("x\r\n"), false),
       {{1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommaTextReader r;
    r.parse(c.bytes);
    EXPECT_EQ(r.undecodableFields(), c.fields);
  }
}

// In UTF-16 a line ends only at a whole line-break unit: the byte 0x0A in
// 上 (U+4E0A) is no line break, so a line of them is measured whole.
TEST(CommaTextReader, AUtf16LineIsMeasuredInItsOwnUnits) {
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("long.csv")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // This line is one UTF-16 character, i.e. 2 bytes, over kMaxLineBytes. The open fails only if
  // the reader measures the whole line. Splitting at each 0x0A byte would leave pieces of 2 bytes
  // each.
  const qint64 chars = CommaTextReader::kMaxLineBytes / 2 + 1;
  f.write(Utf16(QStringLiteral("姓名\r\n"), false));
  QByteArray shang;
  shang.reserve(qsizetype(chars) * 2);
  // Each unit is 上 in little-endian order, and no line end follows it, so the second line runs to
  // the end of the file.
  for (qint64 i = 0; i < chars; ++i) shang.append("\x0A\x4E", 2);
  f.write(shang);
  f.close();
  CommaTextReader r;
  EXPECT_FALSE(r.open(f.fileName()));
  EXPECT_TRUE(r.errorString().contains(QStringLiteral("第 2 行"))) << r.errorString().toStdString();
}

TEST(CommaTextReader, FileErrorsAreSaid) {
  QTemporaryDir dir;
  CommaTextReader r;
  // After this failure the same reader opens a good file, and its errorString must then be empty:
  // the earlier error must not linger.
  EXPECT_FALSE(r.open(dir.filePath(QStringLiteral("missing.csv"))));
  EXPECT_FALSE(r.errorString().isEmpty());
  QFile f(dir.filePath(QStringLiteral("ok.csv")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ToGbk(QStringLiteral("姓名\r\n张三\r\n")));
  f.close();
  ASSERT_TRUE(r.open(f.fileName()));
  EXPECT_TRUE(r.errorString().isEmpty());
  EXPECT_EQ(r.records(), (QList<QStringList>{L({"姓名"}), L({"张三"})}));
}

// The progress rises through the reading of the bytes and the parse of the
// records to 100; a stop asked in the parse ends the read with no records.
TEST(CommaTextReader, ProgressCoversTheParseAndStopsIt) {
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("many.csv")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray text = "name\r\n";
  // There are 20000 data lines after the header, which gives 20001 records.
  for (int i = 0; i < 20000; ++i) text += "r" + QByteArray::number(i) + "\r\n";
  f.write(text);
  f.close();
  for (int stopAt : {0, 3}) {
    SCOPED_TRACE(stopAt);
    CommaTextReader r;
    QList<int> reports;
    r.setProgress([&](int percent) {
      reports << percent;
      // reports.size() is at least 1 once appended, so with stopAt 0 this always returns true.
      // With 3, the third report returns false and asks for the stop.
      return reports.size() != stopAt;
    });
    if (stopAt == 0) {
      ASSERT_TRUE(r.open(f.fileName())) << r.errorString().toStdString();
      EXPECT_EQ(r.records().size(), 20001);
      ASSERT_GE(reports.size(), 3) << "the parse reports too";
      EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
      // The first report must fall below 50 and the last above it, so the figures above 50 belong
      // to the parse that follows the read.
      EXPECT_LT(reports.first(), 50);
      EXPECT_GT(reports.last(), 50);
      EXPECT_LE(reports.last(), 100);
    } else {
      EXPECT_FALSE(r.open(f.fileName()));
      // Exactly stopAt reports are expected: none may come after the one that returned false.
      EXPECT_EQ(reports.size(), stopAt) << "the read went on after the stop";
      EXPECT_EQ(r.errorString(), QStringLiteral("读取文件已中止"));
      EXPECT_TRUE(r.records().isEmpty());
    }
  }
}

}  // namespace

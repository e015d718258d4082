// The comma-separated reader: the line rules the import keeps, quoting with
// commas, doubled quotes and line breaks, GBK and the UTF-8 byte-order mark.
#include "platform/CommaTextReader.h"

#include "platform/Gbk.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// One case: its label, printed when an expectation fails, the text to parse and the records the
// reader must give back.
struct ReadCase {
  const char* name;
  const char* text;  // UTF-8, written as GBK
  QList<QStringList> records;
};

// Builds a field list from UTF-8 literals so that expected Chinese fields can be written as they
// read. A blank record is written as a bare {}, an empty list, which differs from L({""}), a list
// with one empty field.
QStringList L(std::initializer_list<const char*> fields) {
  QStringList list;
  for (const char* f : fields) list << QString::fromUtf8(f);
  return list;
}

TEST(CommaTextReader, ReadsRecordsByTheRules) {
  // Trace of "three quotes each side": the first quote opens the field, "" gives a literal quote,
  // then 词, then "" gives another literal quote, and the last quote closes the field, giving "词"
  // with its quotes.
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
    // parse takes raw bytes, so each UTF-8 literal is first turned into GBK, the encoding the
    // reader assumes when no UTF-8 mark leads.
    r.parse(ToGbk(QString::fromUtf8(c.text)));
    EXPECT_EQ(r.records(), c.records) << c.name;
    // The column count must equal the first record's field count, or 0 with no records. For
    // example, "trailing comma adds an empty column" gives 3.
    EXPECT_EQ(r.columnCount(), c.records.isEmpty() ? 0 : c.records.first().size()) << c.name;
  }
}

TEST(CommaTextReader, EncodingIsGbkUnlessMarkedUtf8) {
  // One reader parses twice. value(0) after the second parse is checked, so parse must replace the
  // earlier records, not add to them.
  CommaTextReader r;
  r.parse(ToGbk(QStringLiteral("姓名,公司\n")));
  EXPECT_EQ(r.records().value(0), L({"姓名", "公司"}));
  // With the three-byte UTF-8 byte-order mark in front, decoding switches to UTF-8, and the mark
  // must not end up in the first field.
  r.parse(QByteArray("\xEF\xBB\xBF") + QStringLiteral("姓名,€\n").toUtf8());
  EXPECT_EQ(r.records().value(0), L({"姓名", "€"}));
}

TEST(CommaTextReader, FileErrorsAreSaid) {
  QTemporaryDir dir;
  CommaTextReader r;
  // A failed open returns false and leaves a message. The later successful open must clear that
  // message.
  EXPECT_FALSE(r.open(dir.filePath(QStringLiteral("missing.csv"))));
  EXPECT_FALSE(r.errorString().isEmpty());
  QFile f(dir.filePath(QStringLiteral("ok.csv")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // CR LF line ends must give two records.
  f.write(ToGbk(QStringLiteral("姓名\r\n张三\r\n")));
  f.close();
  ASSERT_TRUE(r.open(f.fileName()));
  EXPECT_TRUE(r.errorString().isEmpty());
  EXPECT_EQ(r.records(), (QList<QStringList>{L({"姓名"}), L({"张三"})}));
}

}  // namespace

// The workbook reader: display texts of every kind of cell from a golden
// .xls (made by tests/platform/data/make_xls.py) and from an .xlsx the
// writer makes, the used size, and failures said instead of an empty sheet.
#include "platform/files/SpreadsheetReader.h"
#include "platform/files/SpreadsheetWriter.h"
#include "tests/platform/ZipEntries.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// One expected display text; column and row count from zero, so {2, 0, ""} is the third cell of
// the first row and {0, 3, ""} is the empty fourth row.
struct CellCase {
  int column;
  int row;
  const char* text;
};

// Builds the path of a checked-in test file from the VM_SOURCE_DIR environment variable, so the
// tests find their data whatever folder they run from.
QString Golden(const char* name) {
  return qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/tests/platform/data/") + QLatin1String(name);
}

// The golden file's first sheet has ten used columns and five rows. Each case checks one kind of
// cell. A cell past the used range, such as 40,40, reads as an empty text rather than failing.
TEST(SpreadsheetReaderXls, DisplayTextsOfTheFirstSheet) {
  SpreadsheetReader r;
  ASSERT_TRUE(r.open(Golden("golden.xls"))) << r.errorString().toStdString();
  EXPECT_EQ(r.columnCount(), 10);
  EXPECT_EQ(r.rowCount(), 5) << "up to the last row with a value, the empty row 3 included";
  const CellCase cases[] = {
      {0, 0, "姓名"},
      {2, 0, ""},              // empty header cell
      {3, 0, "  "},            // spaces stay as they are
      {1, 1, "13800138000"},   // a whole number without decimals or exponent
      {1, 2, "013800138000"},  // a number typed as text keeps its zero
      {4, 1, "3"},
      {4, 2, "-7"},
      {5, 1, "2.5"},
      {5, 2, "0.1"},                  // shortest decimal
      {6, 1, "1980-02-29"},           // date cell
      {7, 1, "2024-03-01 08:30:05"},  // date and time
      {6, 2, "2001-12-31"},           // a date-time at midnight shows the date
      {8, 1, "13:45:00"},             // time only
      {7, 2, "1234567.125"},
      {9, 1, "O'Neil, \"引号\""},
      {0, 3, ""},
      {0, 4, "王五"},
      {1, 4, ""},
      {40, 40, ""},  // outside the sheet
  };
  // Each mismatch names its cell, and EXPECT rather than ASSERT lets one bad case leave the others
  // checked.
  for (const auto& c : cases)
    EXPECT_EQ(r.text(c.column, c.row).toStdString(), c.text) << "cell " << c.column << "," << c.row;
}

// Gives each test its own temporary folder, removed with the fixture, so workbooks written by
// different tests never meet.
class SpreadsheetReaderXlsx : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Writes a sheet under the given name and reads it back. It holds a header row, typed values,
// nulls, an empty row and a one-cell row. The used size comes out as the widest row, eight
// columns, and all five rows, the empty fourth one included.
TEST_F(SpreadsheetReaderXlsx, ReadsWhatTheWriterWrites) {
  SpreadsheetWriter w;
  ASSERT_TRUE(w.open(path("out.xlsx"), QStringLiteral("客户")));
  ASSERT_TRUE(
      w.writeRow({QStringLiteral("姓名"), QString(), QStringLiteral("手机"), QStringLiteral("等级"),
                  QStringLiteral("金额"), QStringLiteral("生日"), QStringLiteral("登记时间"), QStringLiteral("备注")},
                 true));
  // The null is at column 1. 13800138000.0 is a whole number held as a double, and must read back
  // without decimals. The last text holds a CR LF and a bare "_x", and both must come back
  // unchanged.
  ASSERT_TRUE(w.writeRow({QStringLiteral("O'Neil & <张三>"), QVariant(), 13800138000.0, 3, 2.5, QDate(1980, 2, 29),
                          QDateTime(QDate(2024, 3, 1), QTime(8, 30, 5)), QStringLiteral("第一行\r\n第二_x行")}));
  // A text that looks like a number keeps its leading zero. A date-time at midnight must read back
  // as a date only. 1900-01-01 is the first day of Excel's serial dates. The bool lands in column
  // 7.
  ASSERT_TRUE(w.writeRow({QStringLiteral("李四"), QVariant(), QStringLiteral("013800138000"), -7, 0.1,
                          QDateTime(QDate(2001, 12, 31), QTime(0, 0)), QDate(1900, 1, 1), true}));
  // An empty row still takes a row number, which puts 王五 in row 4 when read back.
  ASSERT_TRUE(w.writeRow({}));
  ASSERT_TRUE(w.writeRow({QStringLiteral("王五")}));
  ASSERT_TRUE(w.close()) << w.errorString().toStdString();

  SpreadsheetReader r;
  ASSERT_TRUE(r.open(path("out.xlsx"))) << r.errorString().toStdString();
  EXPECT_EQ(r.columnCount(), 8);
  EXPECT_EQ(r.rowCount(), 5);
  const CellCase cases[] = {
      {0, 0, "姓名"},
      {1, 0, ""},
      {0, 1, "O'Neil & <张三>"},
      {2, 1, "13800138000"},
      {2, 2, "013800138000"},
      {3, 1, "3"},
      {3, 2, "-7"},
      {4, 1, "2.5"},
      {4, 2, "0.1"},
      {5, 1, "1980-02-29"},
      {6, 1, "2024-03-01 08:30:05"},
      {5, 2, "2001-12-31"},
      {6, 2, "1900-01-01"},
      {7, 1, "第一行\r\n第二_x行"},  // a CR is written escaped
      {0, 3, ""},
      {0, 4, "王五"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(r.text(c.column, c.row).toStdString(), c.text) << "cell " << c.column << "," << c.row;
  // Only the exact text of a written bool is left open; the test requires just that it is not
  // blank.
  EXPECT_FALSE(r.text(7, 2).isEmpty()) << "a flag shows as a number or word, not nothing";
}

// A workbook as spreadsheet programs write it: texts in the shared strings,
// numbers and indexes in the cells.
struct HandMadeWorkbook {
  // Five shared strings, addressed by index 0 to 4. They are two plain texts, a text built from
  // two runs plus a phonetic run, an empty entry, and a text using an XML entity.
  QByteArray sharedStrings =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"5\" uniqueCount=\"5\">"
      "<si><t>姓名</t></si><si><t>手机</t></si>"
      "<si><r><t>张</t></r><r><t xml:space=\"preserve\">三 &amp; 李</t></r><rPh sb=\"0\" "
      "eb=\"1\"><t>zhang</t></rPh></si>"
      "<si/><si><t>O&apos;Neil</t></si></sst>";
  // Three rows of cells. They hold shared-string indexes (t="s"), among them 99, which points past
  // the table. There are also a plain number, a number with style 1, a number spelled with a
  // character reference, an inline string (t="str") and a boolean (t="b").
  QByteArray sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>13800138000</v></c>"
      "<c r=\"C2\" s=\"1\"><v>45351</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>4</v></c><c r=\"B3\" t=\"s\"><v>3</v></c>"
      "<c r=\"C3\" t=\"s\"><v>99</v></c><c r=\"D3\"><v>1&#48;</v></c><c r=\"E3\" t=\"str\"><v>a&lt;b</v></c>"
      "<c r=\"F3\" t=\"b\"><v>1</v></c></row>"
      "</sheetData></worksheet>";

  // Packs the workbook, its relationship to the sheet, the styles and the two parts above into a
  // zip. No [Content_Types].xml is included, so the reader must open the workbook from these parts
  // alone. Style index 1 uses number format 14, a built-in date format; that is what makes C2 a
  // date.
  bool write(const QString& path) const {
    return vmtest::WriteZipEntries(
        path, {{QStringLiteral("xl/workbook.xml"),
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
               {QStringLiteral("xl/_rels/workbook.xml.rels"),
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
               {QStringLiteral("xl/styles.xml"),
                "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
               {QStringLiteral("xl/sharedStrings.xml"), sharedStrings},
               {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
  }
};

// Expected size: three rows, and six columns (A to F) from the widest row.
TEST_F(SpreadsheetReaderXlsx, SharedStringsAndCellValues) {
  ASSERT_TRUE(HandMadeWorkbook().write(path("shared.xlsx")));
  SpreadsheetReader r;
  ASSERT_TRUE(r.open(path("shared.xlsx"))) << r.errorString().toStdString();
  EXPECT_EQ(r.rowCount(), 3);
  EXPECT_EQ(r.columnCount(), 6);
  const CellCase cases[] = {
      {0, 0, "姓名"},
      {1, 0, "手机"},
      {0, 1, "张三 & 李"},  // the runs joined, the phonetic run left out
      {1, 1, "13800138000"},
      {2, 1, "2024-02-29"},  // a date style
      {0, 2, "O'Neil"},
      {1, 2, ""},    // an empty shared string
      {2, 2, ""},    // an index past the strings
      {3, 2, "10"},  // a number written with a character reference
      {4, 2, "a<b"},
      {5, 2, "TRUE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(r.text(c.column, c.row).toStdString(), c.text) << "cell " << c.column << "," << c.row;
}

// A part that is not well-formed XML makes open fail. The error starts with that part's name and
// no rows remain readable. When both parts are broken, the shared strings are the ones named.
TEST_F(SpreadsheetReaderXlsx, BrokenPartsAreSaidInTheirOrder) {
  // The sst element closes while its si and t are still open.
  const QByteArray brokenStrings = "<sst><si><t>x</sst>";
  // The sheet ends in the middle of a c start tag.
  const QByteArray brokenSheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"";
  struct BrokenCase {
    const char* name;
    bool strings, sheet;
    const char* message;  // how the error starts
  } cases[] = {
      {"strings", true, false, "xl/sharedStrings.xml"},
      {"sheet", false, true, "xl/worksheets/sheet1.xml"},
      {"both: the strings come first", true, true, "xl/sharedStrings.xml"},
  };
  for (const auto& c : cases) {
    // A fresh workbook each round, so only the parts a case names are broken; the same file name
    // is rewritten every time.
    HandMadeWorkbook book;
    if (c.strings) book.sharedStrings = brokenStrings;
    if (c.sheet) book.sheet = brokenSheet;
    ASSERT_TRUE(book.write(path("broken.xlsx")));
    SpreadsheetReader r;
    EXPECT_FALSE(r.open(path("broken.xlsx"))) << c.name;
    EXPECT_TRUE(r.errorString().startsWith(QLatin1String(c.message)))
        << c.name << ": " << r.errorString().toStdString();
    EXPECT_EQ(r.rowCount(), 0) << c.name;
  }
}

// Static helpers that turn raw cell values into display texts. Numbers take the shortest form with
// no exponent and no trailing zeros; serials count days in Excel's 1900 system.
TEST(SpreadsheetReaderTexts, NumbersAndSerialDates) {
  // 1/3 shows as 16 digits, the shortest text that reads back as the same double. 1e20 is written
  // out in full, twenty zeros.
  struct NumberCase {
    double value;
    const char* text;
  } numbers[] = {{0, "0"},     {13800138000.0, "13800138000"},  {-2, "-2"},
                 {0.5, "0.5"}, {1.0 / 3, "0.3333333333333333"}, {1e20, "100000000000000000000"}};
  for (const auto& c : numbers) EXPECT_EQ(SpreadsheetReader::numberText(c.value).toStdString(), c.text) << c.value;
  // Serial 60 is left out because Excel counts a 29 February 1900 that never existed, so 59 is
  // 1900-02-28 and 61 is 1900-03-01. 45352.5 adds half a day, which is noon. 0.75 alone is a time,
  // 18:00, with no date.
  struct DateCase {
    double serial;
    const char* text;
  } dates[] = {{1, "1900-01-01"},
               {59, "1900-02-28"},
               {61, "1900-03-01"},
               {45351, "2024-02-29"},
               {45352.5, "2024-03-01 12:00:00"},
               {0.75, "18:00:00"}};
  // Every case passes false as the second argument.
  for (const auto& c : dates) EXPECT_EQ(SpreadsheetReader::serialDateText(c.serial, false).toStdString(), c.text);
}

// The same reader goes through every failure below in turn, and each one must leave a non-empty
// error string.
TEST_F(SpreadsheetReaderXlsx, FailuresAreSaid) {
  SpreadsheetReader r;
  EXPECT_FALSE(r.open(path("missing.xls")));
  EXPECT_FALSE(r.errorString().isEmpty());

  // A comma-separated text file named .xls must be refused, not shown as an empty sheet.
  QFile text(path("plain.xls"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("姓名,手机\n");
  text.close();
  EXPECT_FALSE(r.open(path("plain.xls")));
  EXPECT_FALSE(r.errorString().isEmpty());
  EXPECT_EQ(r.rowCount(), 0);

  QFile zip(path("broken.xlsx"));
  ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
  // Starts with the four bytes of a zip local-file header, so only reading the archive itself can
  // show it is broken.
  zip.write("PK\x03\x04 not really a zip");
  zip.close();
  EXPECT_FALSE(r.open(path("broken.xlsx")));
  EXPECT_FALSE(r.errorString().isEmpty());

  // A workbook cut short: the start of a real .xls.
  QFile golden(Golden("golden.xls"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  QFile cut(path("cut.xls"));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  // The first 1024 bytes of the golden file keep its leading structure but lose the rest of the
  // workbook.
  cut.write(golden.read(1024));
  cut.close();
  EXPECT_FALSE(r.open(path("cut.xls")));
  EXPECT_FALSE(r.errorString().isEmpty());
}

}  // namespace

// The workbook writer: a valid .xlsx (zip) whose sheet holds the cells with
// their types, errors said instead of a broken file.
#include "platform/files/SaveFile.h"
#include "platform/files/SpreadsheetWriter.h"
#include "tests/platform/ZipEntries.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Gives each test its own temporary folder, removed with the fixture.
class SpreadsheetWriterTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Checks the zip's parts directly. workbook.xml must carry the sheet name. The sheet must hold
// texts with XML escaping, numbers as <v> values and dates as Excel serials. styles.xml must hold
// a yyyy-mm-dd date format.
TEST_F(SpreadsheetWriterTest, WritesAWorkbookWithTypedCells) {
  SpreadsheetWriter w;
  ASSERT_TRUE(w.open(path("out.xlsx"), QStringLiteral("客户"))) << w.errorString().toStdString();
  // Sets the width of the first column; here the call only has to succeed.
  EXPECT_TRUE(w.setColumnWidth(0, 120));
  ASSERT_TRUE(w.writeRow({QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("等级"),
                          QStringLiteral("登记日期"), QStringLiteral("时间")},
                         true));
  ASSERT_TRUE(w.writeRow({QStringLiteral("O'Neil & <张三>"), QStringLiteral("013800138000"), 3, QDate(2024, 2, 29),
                          QDateTime(QDate(2024, 3, 1), QTime(8, 30))}));
  // A null first cell, an empty string, a fraction and a bool. It also holds a date before 1900,
  // which has no Excel serial and is looked for in the sheet as its text.
  ASSERT_TRUE(w.writeRow({QVariant(), QString(), 2.5, QDate(1850, 1, 1), true}));
  EXPECT_EQ(w.rowCount(), 3);
  ASSERT_TRUE(w.close()) << w.errorString().toStdString();

  const auto entries = vmtest::ReadZipEntries(path("out.xlsx"));
  ASSERT_TRUE(entries.contains(QStringLiteral("[Content_Types].xml")));
  ASSERT_TRUE(entries.contains(QStringLiteral("xl/workbook.xml")));
  EXPECT_TRUE(
      QString::fromUtf8(entries.value(QStringLiteral("xl/workbook.xml"))).contains(QStringLiteral("name=\"客户\"")));
  const QString sheet = QString::fromUtf8(entries.value(QStringLiteral("xl/worksheets/sheet1.xml")));
  ASSERT_FALSE(sheet.isEmpty());
  for (const char* text : {"姓名", "登记日期", "O'Neil &amp; &lt;张三&gt;", "013800138000", "1850-01-01"})
    EXPECT_TRUE(sheet.contains(QString::fromUtf8(text))) << text;
  EXPECT_TRUE(sheet.contains(QStringLiteral("<v>3</v>")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("<v>2.5</v>")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("<v>45351</v>"))) << "2024-02-29 as an Excel date";
  // 08:30 is 8.5 of 24 hours, 0.3541666…, added to 45352, the serial of 2024-03-01.
  EXPECT_TRUE(sheet.contains(QStringLiteral("<v>45352.354166666")));  // 2024-03-01 08:30
  // Row 3's third cell (2.5) gets a reference. Its null first cell gets none, while an empty
  // QString is not checked here.
  EXPECT_TRUE(sheet.contains(QStringLiteral("r=\"C3\"")));
  EXPECT_FALSE(sheet.contains(QStringLiteral("r=\"A3\""))) << "a null cell is left empty";
  const QString styles = QString::fromUtf8(entries.value(QStringLiteral("xl/styles.xml")));
  EXPECT_TRUE(styles.contains(QStringLiteral("yyyy-mm-dd")));
}

// A 40000-character text is stored as exactly kMaxTextLength characters. The sheet must hold a run
// of that length and no run one longer.
TEST_F(SpreadsheetWriterTest, LongTextIsCutToExcelsLimit) {
  SpreadsheetWriter w;
  ASSERT_TRUE(w.open(path("long.xlsx")));
  ASSERT_TRUE(w.writeRow({QString(40000, QLatin1Char('x'))}));
  ASSERT_TRUE(w.close());
  const QString sheet =
      QString::fromUtf8(vmtest::ReadZipEntries(path("long.xlsx")).value(QStringLiteral("xl/worksheets/sheet1.xml")));
  EXPECT_TRUE(sheet.contains(QString(SpreadsheetWriter::kMaxTextLength, QLatin1Char('x'))));
  EXPECT_FALSE(sheet.contains(QString(SpreadsheetWriter::kMaxTextLength + 1, QLatin1Char('x'))));
}

TEST_F(SpreadsheetWriterTest, FailuresAreReported) {
  SpreadsheetWriter w;
  // writeRow before any open fails and leaves an error.
  EXPECT_FALSE(w.writeRow({1}));
  EXPECT_FALSE(w.errorString().isEmpty());
  // The new file is made beside the target at once, so a missing folder
  // shows before any row is written.
  EXPECT_FALSE(w.open(dir.filePath(QStringLiteral("missing/folder/x.xlsx"))));
  EXPECT_TRUE(w.errorString().contains(QStringLiteral("文件夹不存在"))) << w.errorString().toStdString();
  // After the failed open the writer is still closed. Nothing is created at the target, not even
  // the folder.
  EXPECT_FALSE(w.writeRow({1}));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/folder/x.xlsx"))));
}

// Counts this process's open file descriptors by listing /proc/self/fd, so this test relies on
// Linux.
int OpenDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size()); }

// A dropped workbook (explicitly or by the writer's end) leaves the folder as
// it was: no new file, an existing one untouched, and none of the
// library's own files still open.
TEST_F(SpreadsheetWriterTest, DiscardedWorkbookLeavesNoFile) {
  // Taken before any writer exists and compared at the end, to catch a descriptor the dropped
  // workbook left open.
  const int before = OpenDescriptors();
  {
    SpreadsheetWriter w;
    ASSERT_TRUE(w.open(path("dropped.xlsx")));
    // 2000 rows, so the writer holds real data when it is destroyed at the closing brace without
    // close.
    for (int r = 0; r < 2000; ++r) ASSERT_TRUE(w.writeRow({QStringLiteral("a"), r}));
  }
  EXPECT_FALSE(QFile::exists(path("dropped.xlsx")));

  // An existing file with known contents, to show that dropping a workbook written over it keeps
  // the old bytes.
  ASSERT_TRUE(SaveWholeFile(path("kept.xlsx"), QByteArrayLiteral("old"), nullptr));
  SpreadsheetWriter w;
  ASSERT_TRUE(w.open(path("kept.xlsx")));
  ASSERT_TRUE(w.writeRow({QStringLiteral("b")}));
  w.discard();
  EXPECT_FALSE(w.isOpen());
  QFile kept(path("kept.xlsx"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArrayLiteral("old"));
  kept.close();
  // Hidden entries are listed too, so a temporary file left beside the target would show here.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.xlsx")});
  EXPECT_EQ(OpenDescriptors(), before) << "a file of the dropped workbook is still open";
}

// After setTextMode(5), every value is stored as a text cell holding its formatted text: number,
// date, date-time or bool. The null cell is still written as a cell with text formatting.
TEST_F(SpreadsheetWriterTest, TextModeWritesEveryCellAsFormattedText) {
  SpreadsheetWriter w;
  ASSERT_TRUE(w.open(path("text.xlsx")));
  ASSERT_TRUE(w.setTextMode(5));
  ASSERT_TRUE(w.writeRow({QStringLiteral("110101199003074578"), 42, QDate(2024, 2, 29),
                          QDateTime(QDate(2024, 3, 1), QTime(8, 30)), QVariant()}));
  ASSERT_TRUE(w.writeRow({QDateTime(QDate(2024, 3, 1), QTime(0, 0)), 2.5, true}));
  ASSERT_TRUE(w.close()) << w.errorString().toStdString();
  const auto entries = vmtest::ReadZipEntries(path("text.xlsx"));
  const QString sheet = QString::fromUtf8(entries.value(QStringLiteral("xl/worksheets/sheet1.xml")));
  ASSERT_FALSE(sheet.isEmpty());
  EXPECT_FALSE(sheet.contains(QStringLiteral("<v>42</v>"))) << "no number cells";
  EXPECT_FALSE(sheet.contains(QStringLiteral("<v>2.5</v>")));
  // The date-time at midnight keeps no time, and the bool reads "true". Each text must stand as a
  // whole <t> element.
  for (const char* text :
       {"110101199003074578", "42", "2024-02-29", "2024-03-01 08:30:00", "2024-03-01", "2.5", "true"})
    EXPECT_TRUE(sheet.contains(QStringLiteral("<t>%1</t>").arg(QString::fromUtf8(text)))) << text;
  EXPECT_TRUE(sheet.contains(QStringLiteral("r=\"E1\""))) << "the NULL cell stays, formatted as text";
  // The column range 1 to 5 matches the count given to setTextMode.
  EXPECT_TRUE(sheet.contains(QStringLiteral("<col min=\"1\" max=\"5\"")));
  const QString styles = QString::fromUtf8(entries.value(QStringLiteral("xl/styles.xml")));
  // Either the built-in text format 49 or an explicit "@" format code counts as the text format.
  EXPECT_TRUE(styles.contains(QStringLiteral("numFmtId=\"49\"")) ||
              styles.contains(QStringLiteral("formatCode=\"@\"")));
}

}  // namespace

// Inputs exactly at their bounds, and one past: a comma-text line of the
// longest length a file may hold, an .xlsx part that holds fewer bytes than
// it declares, the latest date a date box allows, and a date box that is
// read only while keys reach it.
#include "platform/files/CommaTextReader.h"
#include "platform/files/SpreadsheetReader.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/ui/DateEdit.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace vm;

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ------------------------------------------------------------ comma text

TEST(InputBounds, ACommaTextLineAtItsBoundIsReadAndOneByteMoreIsRefused) {
  QTemporaryDir dir;
  const qint64 bound = CommaTextReader::kMaxLineBytes;
  const struct {
    const char* what;
    qint64 length;
    const char* ending;
    bool read;
  } cases[] = {
      {"at the bound", bound, "\n", true},
      {"at the bound, CR LF", bound, "\r\n", true},
      {"at the bound, the file's last line", bound, "", true},
      {"a byte past it", bound + 1, "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("long.csv"));
    // UTF-8 (its mark first): the long line need not go through GBK.
    QByteArray bytes = "\xEF\xBB\xBFname\n";
    bytes += QByteArray(c.length, 'x');
    bytes += c.ending;
    ASSERT_TRUE(WriteFile(path, bytes));
    CommaTextReader reader;
    EXPECT_EQ(reader.open(path), c.read) << reader.errorString().toStdString();
    if (c.read) {
      ASSERT_EQ(reader.records().size(), 2);
      EXPECT_EQ(reader.records()[1].value(0).size(), c.length);
    } else {
      // The message names the line.
      EXPECT_TRUE(reader.errorString().contains(QStringLiteral("第 2 行"))) << reader.errorString().toStdString();
    }
  }
}

// ------------------------------------------------------------------ .xlsx

// The little-endian 32-bit field at `at`.
quint32 Field32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
void SetField32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Declares the archive's entry `name` `more` bytes longer than it unpacks
// to, in its local header and in the central directory alike.
bool DeclareLonger(QByteArray& zip, const QByteArray& name, quint32 more) {
  int changed = 0;
  for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
    const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
    if (zip.mid(at + 46, nameLength) != name) continue;
    SetField32(zip, at + 24, Field32(zip, at + 24) + more);  // uncompressed size
    const qsizetype local = Field32(zip, at + 42);
    if (zip.mid(local, 4) != "PK\x03\x04") return false;
    SetField32(zip, local + 22, Field32(zip, local + 22) + more);
    ++changed;
  }
  return changed == 1;
}

TEST(InputBounds, AnXlsxPartShorterThanItDeclaresIsRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("short.xlsx"));
  {
    SpreadsheetWriter w;
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.writeRow({QStringLiteral("姓名"), QStringLiteral("手机")}));
    for (int i = 0; i < 50; ++i)
      ASSERT_TRUE(w.writeRow({QStringLiteral("张三%1").arg(i), QStringLiteral("139%1").arg(i)}));
    ASSERT_TRUE(w.close()) << w.errorString().toStdString();
  }
  {
    SpreadsheetReader whole;
    ASSERT_TRUE(whole.open(path)) << whole.errorString().toStdString();
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray zip = f.readAll();
  f.close();
  ASSERT_TRUE(DeclareLonger(zip, "xl/worksheets/sheet1.xml", 4096));
  ASSERT_TRUE(WriteFile(path, zip));
  SpreadsheetReader reader;
  EXPECT_FALSE(reader.open(path));
  EXPECT_TRUE(reader.errorString().contains(QStringLiteral("sheet1.xml"))) << reader.errorString().toStdString();
  EXPECT_TRUE(reader.errorString().contains(QStringLiteral("不完整"))) << reader.errorString().toStdString();
}

// ------------------------------------------------------------ date boxes

const QDate kBlank(1899, 12, 30);
const QDate kLatest(2030, 12, 31);

// The line a spin box's text is typed into.
QLineEdit* Line(QAbstractSpinBox& box) { return box.findChild<QLineEdit*>(); }

// Types `text` over the box's whole text.
void TypeOver(QAbstractSpinBox& box, const QString& text) {
  box.setFocus();
  Line(box)->selectAll();
  QTest::keyClick(&box, Qt::Key_Delete);
  QTest::keyClicks(&box, text);
}

TEST(InputBounds, TheLatestAllowedDateIsTakenAndTheDayAfterIsNot) {
  DateEdit box(kBlank);
  box.setMaximumDate(kLatest);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  TypeOver(box, QStringLiteral("2030-12-31"));
  EXPECT_EQ(box.date(), kLatest);
  // The day after is no date to take: the box keeps a date it allows (or
  // none, the blank), never the one typed.
  TypeOver(box, QStringLiteral("2031-01-01"));
  EXPECT_NE(box.date(), QDate(2031, 1, 1));
  EXPECT_TRUE(box.date() <= kLatest) << box.date().toString(Qt::ISODate).toStdString();

  DateTimeEdit moment(kBlank.startOfDay());
  const QDateTime latest(kLatest, QTime(23, 59));
  moment.setMaximumDateTime(latest);
  moment.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&moment));
  TypeOver(moment, QStringLiteral("2030-12-31 23:59"));
  EXPECT_EQ(moment.dateTime(), latest);
}

// A read-only box, filled or blank, takes no key: its text and date stay,
// and it says nothing changed.
TEST(InputBounds, AReadOnlyDateBoxTakesNoKeys) {
  for (const QDate& shown : {QDate(1980, 5, 6), kBlank}) {
    SCOPED_TRACE(shown == kBlank ? "blank" : "filled");
    DateEdit box(kBlank);
    box.setDate(shown);
    box.setReadOnly(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    const QString text = Line(box)->text();
    QSignalSpy changed(&box, &QDateEdit::dateChanged);
    QTest::keyClicks(&box, QStringLiteral("2024"));
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp})
      QTest::keyClick(&box, key);
    EXPECT_EQ(Line(box)->text(), text);
    EXPECT_EQ(box.date(), shown);
    EXPECT_EQ(changed.count(), 0);
  }
}

}  // namespace

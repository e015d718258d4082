// Report layout as a pure function, the painter on images and PDF files.

#include "platform/report/PdfTextMap.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportPainter.h"
#include "tests/support/QtPrinters.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm::report;

namespace {

// A fixed date so footers read 2026-12-13 whatever day the tests run.
const QDate kToday(2026, 12, 13);

// Coordinates are millimetres within the band; layout adds the page margin and the band's offset,
// so x 0 in a band lands at page x 10 here.
TextObject Text(double x, double y, double w, double h, const QString& text) {
  TextObject t;
  t.rect = QRectF(x, y, w, h);
  t.text = text;
  return t;
}

// Only MasterData bands get a dataset, frxDSPrint, the one Rows fills.
Band MakeBand(BandType type, double height, QList<TextObject> texts = {}) {
  Band b;
  b.type = type;
  b.height = height;
  b.texts = std::move(texts);
  if (type == BandType::MasterData) b.dataset = QStringLiteral("frxDSPrint");
  return b;
}

// Each row has two columns; the templates here print only the first, numbered from 1.
ReportData Rows(int count) {
  ReportData d;
  d.dataset = QStringLiteral("frxDSPrint");
  d.fields = QStringList{QStringLiteral("姓名"), QStringLiteral("手机")};
  for (int i = 1; i <= count; ++i)
    d.rows << QStringList{QStringLiteral("顾客%1").arg(i), QStringLiteral("139%1").arg(i)};
  return d;
}

// A page of 100 mm: 10 mm margins leave 80 mm; with a 10 mm header and a
// 10 mm footer, 60 mm of body: six 10 mm rows per page.
ReportTemplate ListTemplate() {
  ReportTemplate t;
  t.page.paper = QStringLiteral("Custom");
  t.page.size = QSizeF(100, 100);
  t.page.margins = QMarginsF(10, 10, 10, 10);
  // Bands are listed header, data, footer, and the tests below index them as bands[0], [1] and
  // [2].
  t.bands << MakeBand(BandType::PageHeader, 10, {Text(0, 0, 80, 10, QStringLiteral("名单"))})
          << MakeBand(BandType::MasterData, 10, {Text(0, 0, 40, 10, QStringLiteral("[frxDSPrint.\"姓名\"]"))})
          << MakeBand(BandType::PageFooter, 10, {Text(0, 0, 80, 10, QStringLiteral("[Page#]/[TotalPages#] [Date]"))});
  return t;
}

// Only text items, in the order layout placed them: header first, rows next, footer last, which
// the index checks below rely on.
QStringList Texts(const LaidPage& page) {
  QStringList out;
  for (const PlacedItem& item : page.items)
    if (item.kind == PlacedItem::Text) out << item.text;
  return out;
}

// Returns the first text item with exactly that text, or null when none.
const PlacedItem* Find(const LaidPage& page, const QString& text) {
  for (const PlacedItem& item : page.items)
    if (item.kind == PlacedItem::Text && item.text == text) return &item;
  return nullptr;
}

// rows is fed to Rows; perPage is the number of data rows expected on each page, and its size is
// the page count.
struct RowsPerPage {
  int rows;
  QList<int> perPage;
};

class ReportLayoutRows : public testing::TestWithParam<RowsPerPage> {};

TEST_P(ReportLayoutRows, FillPagesWithHeaderAndFooterOnEach) {
  const ReportPages pages = LayoutReport(ListTemplate(), Rows(GetParam().rows), kToday);
  ASSERT_EQ(pages.pages.size(), GetParam().perPage.size());
  EXPECT_EQ(pages.pageSize, QSizeF(100, 100));
  int row = 1;
  for (int p = 0; p < pages.pages.size(); ++p) {
    const QStringList texts = Texts(pages.pages[p]);
    // Each page holds its rows plus one header and one footer text, hence the +2.
    ASSERT_EQ(texts.size(), GetParam().perPage[p] + 2) << "page " << p + 1;
    EXPECT_EQ(texts.first(), QStringLiteral("名单"));
    // Page number and total of the laid pages: page 2 of 3 prints "2/3 2026-12-13".
    EXPECT_EQ(texts.last(), QStringLiteral("%1/%2 2026-12-13").arg(p + 1).arg(pages.pages.size()));
    const PlacedItem* footer = Find(pages.pages[p], texts.last());
    // A 100 mm page less the 10 mm bottom margin and the 10 mm footer puts the footer's top at 80.
    EXPECT_EQ(footer->rect, QRectF(10, 80, 80, 10)) << "footer at the bottom margin";
    for (int i = 1; i <= GetParam().perPage[p]; ++i, ++row) {
      EXPECT_EQ(texts[i], QStringLiteral("顾客%1").arg(row));
      // Rows start below the 10 mm margin and 10 mm header: row i at 20 + (i-1)*10, so the sixth
      // sits at 70 and ends at 80, where the footer begins.
      EXPECT_EQ(Find(pages.pages[p], texts[i])->rect, QRectF(10, 20 + (i - 1) * 10, 40, 10));
    }
  }
}

// No rows still gives one page, exactly six fill one, seven spill one row over, thirteen give 6, 6
// and 1.
INSTANTIATE_TEST_SUITE_P(Table, ReportLayoutRows,
                         testing::Values(RowsPerPage{0, {0}}, RowsPerPage{1, {1}}, RowsPerPage{6, {6}},
                                         RowsPerPage{7, {6, 1}}, RowsPerPage{13, {6, 6, 1}}));

TEST(ReportLayout, TitleOnTheFirstPageSummaryAfterTheLastRow) {
  ReportTemplate t = ListTemplate();
  t.bands.prepend(MakeBand(BandType::ReportTitle, 20, {Text(0, 0, 80, 20, QStringLiteral("标题"))}));
  t.bands << MakeBand(BandType::ReportSummary, 20, {Text(0, 0, 80, 20, QStringLiteral("合计"))});
  // Page 1: title 20 + header 10 leave 40 mm: four rows. Page 2: rows 5..6,
  // then the summary (20 mm) fits: 20 + 20 + 20 = 60.
  ReportPages pages = LayoutReport(t, Rows(6), kToday);
  ASSERT_EQ(pages.pages.size(), 2);
  EXPECT_EQ(Texts(pages.pages[0]), (QStringList{"标题", "名单", "顾客1", "顾客2", "顾客3", "顾客4", "1/2 2026-12-13"}));
  EXPECT_EQ(Texts(pages.pages[1]), (QStringList{"名单", "顾客5", "顾客6", "合计", "2/2 2026-12-13"}));
  // The title starts at the top margin, 10, and the header follows it at 30.
  EXPECT_EQ(Find(pages.pages[0], QStringLiteral("标题"))->rect.top(), 10);
  EXPECT_EQ(Find(pages.pages[0], QStringLiteral("名单"))->rect.top(), 30);
  // Page 2: header at 10, rows 5 and 6 at 20 and 30, then the summary at 40.
  EXPECT_EQ(Find(pages.pages[1], QStringLiteral("合计"))->rect.top(), 40);
  // One row more and the summary no longer fits: it opens page 3.
  pages = LayoutReport(t, Rows(9), kToday);
  ASSERT_EQ(pages.pages.size(), 3);
  EXPECT_EQ(Texts(pages.pages[2]), (QStringList{"名单", "合计", "3/3 2026-12-13"}));
  // Nine rows fill page 1 with four and page 2 with six, so page 3 holds only the header and the
  // summary right below it at 20.
  EXPECT_EQ(Find(pages.pages[2], QStringLiteral("合计"))->rect.top(), 20);
}

TEST(ReportLayout, NoRowsStillGivesOnePageWithItsBands) {
  ReportTemplate t = ListTemplate();
  t.bands << MakeBand(BandType::ReportSummary, 5, {Text(0, 0, 80, 5, QStringLiteral("共 0 位"))});
  // With no rows the header, summary and footer are still laid on one page, and the footer reads
  // 1/1.
  const ReportPages pages = LayoutReport(t, Rows(0), kToday);
  ASSERT_EQ(pages.pages.size(), 1);
  EXPECT_EQ(Texts(pages.pages[0]), (QStringList{"名单", "共 0 位", "1/1 2026-12-13"}));
}

TEST(ReportLayout, CardColumnsGoAcrossThenDown) {
  ReportTemplate t = ListTemplate();
  // Three cards share the 80 mm width, each 80/3 mm wide.
  t.bands[1].columns = 3;
  t.bands[1].height = 30;  // two lines of cards per page
  // 80 mm wide: columns at x 10, 36.67, 63.33.
  const ReportPages pages = LayoutReport(t, Rows(7), kToday);
  ASSERT_EQ(pages.pages.size(), 2);
  const double w = 80.0 / 3;
  for (int i = 1; i <= 6; ++i) {
    const PlacedItem* card = Find(pages.pages[0], QStringLiteral("顾客%1").arg(i));
    ASSERT_NE(card, nullptr) << i;
    EXPECT_NEAR(card->rect.left(), 10 + ((i - 1) % 3) * w, 1e-9) << i;
    // Each line of cards is one band height, 30 mm, below the last: tops at 20 and 50; two lines
    // fill the 60 mm body, so the seventh card opens page 2 at the top of its body.
    EXPECT_EQ(card->rect.top(), 20 + ((i - 1) / 3) * 30) << i;
  }
  const PlacedItem* seventh = Find(pages.pages[1], QStringLiteral("顾客7"));
  ASSERT_NE(seventh, nullptr);
  EXPECT_EQ(seventh->rect.topLeft(), QPointF(10, 20));
}

TEST(ReportLayout, ABandTallerThanAPageIsPlacedOnceNotLoopedOver) {
  ReportTemplate t = ListTemplate();
  t.bands[1].height = 70;  // more than the 60 mm body
  // A 70 mm band never fits the 60 mm body; each row is still placed once, one per page, so two
  // rows give two pages.
  const ReportPages pages = LayoutReport(t, Rows(2), kToday);
  ASSERT_EQ(pages.pages.size(), 2);
  EXPECT_TRUE(Find(pages.pages[0], QStringLiteral("顾客1")));
  EXPECT_TRUE(Find(pages.pages[1], QStringLiteral("顾客2")));
}

TEST(ReportLayout, LinesAndLandscapeAndUnknownFieldsPrintEmpty) {
  ReportTemplate t = ListTemplate();
  t.page.size = QSizeF(100, 150);
  // Landscape swaps the 100 x 150 size, which pageSize shows as 150 x 100.
  t.page.landscape = true;
  LineObject rule;
  rule.from = QPointF(0, 9);
  rule.to = QPointF(80, 9);
  t.bands[0].lines << rule;
  // 邮编 is not one of Rows' fields, so it prints empty and leaves only the angle brackets.
  t.bands[1].texts << Text(40, 0, 40, 10, QStringLiteral("<[frxDSPrint.\"邮编\"]>"));
  const ReportPages pages = LayoutReport(t, Rows(1), kToday);
  EXPECT_EQ(pages.pageSize, QSizeF(150, 100));
  ASSERT_EQ(pages.pages.size(), 1);
  EXPECT_TRUE(Find(pages.pages[0], QStringLiteral("<>")));
  bool line = false;
  for (const PlacedItem& item : pages.pages[0].items)
    if (item.kind == PlacedItem::Line) {
      line = true;
      // The rule's ends move by the margin: (0, 9) to (10, 19) and (80, 9) to (90, 19).
      EXPECT_EQ(item.line, QLineF(10, 19, 90, 19));
    }
  EXPECT_TRUE(line);
}

TEST(ReportLayout, IsAPureFunction) {
  const ReportTemplate t = ListTemplate();
  const ReportData rows = Rows(8);
  const ReportPages a = LayoutReport(t, rows, kToday);
  const ReportPages b = LayoutReport(t, rows, kToday);
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (int p = 0; p < a.pages.size(); ++p) EXPECT_EQ(Texts(a.pages[p]), Texts(b.pages[p]));
  // The template given in is unchanged after two layouts with the same inputs.
  EXPECT_EQ(t, ListTemplate());
}

// ------------------------------------------------------------ painting

// A page of 100 x 100 mm drawn at 2 px/mm.
QImage Render(const ReportTemplate& t, const LaidPage& page) {
  // The page's oriented size in millimetres is mapped onto the 200 px square, so mm x becomes px
  // 2x; the white fill leaves every pixel not painted white.
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  ReportPainter(t).paintPage(painter, page, t.page.orientedSize(), QRectF(0, 0, 200, 200));
  return image;
}

// Counts pixels darker than mid grey inside area; QRect's right and bottom are inclusive, so a 1 x
// 10 rect checks ten pixels.
int DarkPixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

TEST(ReportPainter, DrawsFillFrameLinesAndTextWhereTheyArePlaced) {
  ReportTemplate t = ListTemplate();
  t.bands[0].texts[0].fill = QColor(Qt::blue);
  t.bands[0].texts[0].text.clear();
  TextObject framed = Text(50, 0, 30, 10, {});
  framed.frameLines = FrameLeft | FrameTop;
  framed.frameWidth = 1;  // 2 px
  t.bands[1].texts << framed;
  LineObject rule;
  rule.from = QPointF(0, 5);
  rule.to = QPointF(40, 5);
  rule.width = 2;  // 4 px
  rule.color = Qt::red;
  t.bands[2].lines << rule;
  t.bands[2].texts.clear();
  // A large font so the row's name leaves enough ink to count.
  t.bands[1].texts[0].fontSize = 20;
  const ReportPages pages = LayoutReport(t, Rows(1), kToday);
  const QImage image = Render(t, pages.pages[0]);
  // Header fill: mm (10..90, 10..20) is px (20..180, 20..40).
  EXPECT_EQ(image.pixelColor(100, 30), QColor(Qt::blue));
  // Pixel 10 lies in the 20 px left margin, where nothing is drawn.
  EXPECT_EQ(image.pixelColor(10, 30), QColor(Qt::white)) << "margin left blank";
  // The row's name: dark pixels inside its box (px 20..100, 40..60), none
  // in the empty stretch to its right before the framed box.
  EXPECT_GT(DarkPixels(image, QRect(20, 40, 80, 20)), 20);
  // The framed box (px 120..180, 40..60): left and top edges only.
  EXPECT_EQ(DarkPixels(image, QRect(120, 45, 1, 10)), 10);
  // The framed box starts at mm x 60, px 120; its 2 px top edge on px row 40 darkens all 50 pixels
  // checked along it.
  EXPECT_EQ(DarkPixels(image, QRect(125, 40, 50, 1)), 50);
  // Inside the box away from its left and top edges nothing is drawn: the text is empty and only
  // two edges are set.
  EXPECT_EQ(DarkPixels(image, QRect(125, 45, 50, 10)), 0) << "no text, no right or bottom edge";
  // The footer's red rule at mm y 85: px y 170.
  EXPECT_EQ(image.pixelColor(60, 170), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(110, 170), QColor(Qt::white)) << "the rule ends at 40 mm into the band";
}

TEST(ReportPainter, AlignmentPutsTheTextOnItsSide) {
  ReportTemplate t = ListTemplate();
  t.bands[1].texts[0].rect = QRectF(0, 0, 80, 10);
  t.bands[1].texts[0].fontSize = 16;
  const ReportPages pages = LayoutReport(t, Rows(1), kToday);
  auto ink = [&](Qt::Alignment a) {
    // The page was laid once before; only the template handed to ReportPainter changes, so
    // alignment takes effect at paint time.
    t.bands[1].texts[0].alignment = a | Qt::AlignVCenter;
    const QImage image = Render(t, pages.pages[0]);
    // The 80 mm box spans px 20..180: the first count covers its left part, px 20..79, the second
    // its right, px 120..179; left alignment inks only the first, right only the second.
    return QPair<int, int>(DarkPixels(image, QRect(20, 40, 60, 20)), DarkPixels(image, QRect(120, 40, 60, 20)));
  };
  const auto left = ink(Qt::AlignLeft);
  const auto right = ink(Qt::AlignRight);
  EXPECT_GT(left.first, 10);
  EXPECT_EQ(left.second, 0);
  EXPECT_EQ(right.first, 0);
  EXPECT_GT(right.second, 10);
}

// ------------------------------------------------------------ PDF

QString PdfText(const QString& path, const QStringList& extra = {}) {
  // Runs pdftotext with -layout plus any extra options, writing to standard output through "-"; a
  // timeout or a non-zero exit is recorded, but whatever was read is still returned.
  QProcess p;
  p.start(QStringLiteral("pdftotext"), QStringList{QStringLiteral("-layout")} + extra + QStringList{path, "-"});
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ReportPdf, HasOnePdfPagePerPageWithTheTexts) {
  // The PDF checks read the file back with pdftotext, which must be installed.
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      << "pdftotext (poppler-utils) is needed";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("名单.pdf"));
  const ReportTemplate t = ListTemplate();
  const ReportPages pages = LayoutReport(t, Rows(13), kToday);
  QString error;
  ASSERT_TRUE(WriteReportPdf(t, pages, path, &error, QStringLiteral("名单"))) << error.toStdString();
  const QString all = PdfText(path);
  // pdftotext ends each page with a form feed: thirteen rows at six a page give three pages.
  EXPECT_EQ(all.count(QChar(0x0c)), 3) << "a form feed ends each page";
  // -f 2 -l 2 limit the text to page 2, which holds rows 7 to 12.
  const QString page2 = PdfText(path, {"-f", "2", "-l", "2"});
  EXPECT_TRUE(page2.contains(QStringLiteral("名单")));
  EXPECT_TRUE(page2.contains(QStringLiteral("顾客7")));
  EXPECT_TRUE(page2.contains(QStringLiteral("顾客12")));
  EXPECT_FALSE(page2.contains(QStringLiteral("顾客13")));
  EXPECT_TRUE(page2.contains(QStringLiteral("2/3 2026-12-13")));
}

// Every character the program prints, once, in order: the non-ASCII
// characters of its sources (captions, messages, field names) and report
// templates, and the 3,500 commonly used characters.
QString CharactersToPrint() {
  // Characters are kept in first-seen order, each once, so the lines printed below have a fixed
  // content for a given source tree.
  const QString source = qEnvironmentVariable("VM_SOURCE_DIR");
  QString all;
  QSet<char32_t> seen;
  const auto take = [&](const QString& text) {
    for (const char32_t c : text.toUcs4()) {
      // ASCII, repeats, whitespace and the replacement character are skipped.
      if (c < 0x80 || seen.contains(c) || QChar::isSpace(c) || c == 0xFFFD) continue;
      const auto category = QChar::category(c);
      // Control, format, private-use, unassigned and surrogate categories are dropped, so only
      // printable characters are collected.
      if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_PrivateUse ||
          category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate)
        continue;
      seen.insert(c);
      all += QString::fromUcs4(&c, 1);
    }
  };
  const auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  // The caption the fault was seen in goes first, whole, so that the check
  // below finds it side by side whatever order the folders are walked in.
  take(QStringLiteral("客户"));
  for (const char* folder :
       {"core", "dialogs", "mainwindow", "platform", "controls", "sms", "querytool", "initdb", "data/report"}) {
    // Each folder is walked with its subfolders for .cpp, .h and .fr3 files.
    QDirIterator it(source + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.h", "*.fr3"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) take(read(it.next()));
  }
  const QString common = read(source + QStringLiteral("/tests/platform/report/data/common-hanzi.txt"));
  // The list file must hold 3500 non-empty lines.
  EXPECT_EQ(common.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 3500);
  take(common);
  return all;
}

// A PDF reader gives back every character printed as itself: the CJK
// fonts draw several characters with one glyph (户 and 戶, 页 and ⻚, 手
// and ⼿), and each glyph names the character drawn with it.
TEST(ReportPdf, EveryCharacterComesBackAsItself) {
  const QString printed = CharactersToPrint();
  // The common list alone gives 3500 at most, so the sources must add at least one character of
  // their own.
  ASSERT_GT(printed.size(), 3500);
  const QList<uint> codes = printed.toUcs4();
  ReportTemplate t;
  t.page.paper = QStringLiteral("Custom");
  // A 420 x 594 mm page with 5 mm margins leaves 584 mm; the one 580 mm header band holds 128
  // lines of 4.5 mm, up to 10240 characters at 80 a line.
  t.page.size = QSizeF(420, 594);
  t.page.margins = QMarginsF(5, 5, 5, 5);
  Band band = MakeBand(BandType::PageHeader, 580);
  constexpr int kPerLine = 80;
  for (int from = 0, line = 0; from < codes.size(); from += kPerLine, ++line) {
    // QList<uint> is reused as char32_t data, both 32 bits, to take 80 characters at a time; the
    // last line takes whatever remains.
    TextObject text = Text(0, line * 4.5, 410, 4.5,
                           QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()) + from,
                                             std::min<int>(kPerLine, codes.size() - from)));
    text.fontSize = 8;
    text.bold = line % 5 == 4;  // the bold face names its glyphs too
    band.texts << text;
  }
  t.bands << band;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("all.pdf"));
  QString error;
  // No data band and no rows: the single page comes from the header band alone.
  ASSERT_TRUE(WriteReportPdf(t, LayoutReport(t, Rows(0), kToday), path, &error)) << error.toStdString();
  const QString text = PdfText(path);
  QSet<char32_t> back;
  // back is the set of every character pdftotext returned.
  for (const char32_t c : text.toUcs4()) back.insert(c);
  QString missing, strangers;
  QSet<char32_t> wanted;
  for (const uint c : codes) {
    wanted.insert(c);
    if (!back.contains(c)) missing += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
  }
  // A non-ASCII, non-space character that came back without being printed counts as a stranger,
  // such as a look-alike form returned in place of the one drawn.
  for (const char32_t c : back)
    if (c >= 0x80 && !wanted.contains(c) && !QChar::isSpace(c)) strangers += QString::fromUcs4(&c, 1);
  EXPECT_TRUE(missing.isEmpty()) << missing.size() << " missing: " << missing.left(200).toStdString();
  EXPECT_TRUE(strangers.isEmpty()) << "came back instead: " << strangers.left(200).toStdString();
  // The faults seen: a customer list's caption and its page numbers.
  EXPECT_TRUE(text.contains(QStringLiteral("客户"))) << "户 is not 戶 (U+6236)";
  EXPECT_FALSE(text.contains(QChar(0x6236)));
  EXPECT_FALSE(text.contains(QChar(0x2EDA))) << "页 is not ⻚";
}

// Only the maps' targets change; a change of length moves the objects
// after it, and the cross-reference table and its pointer follow.
TEST(ReportPdf, MendedMapsKeepTheFileWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("t.pdf"));
  ReportTemplate t = ListTemplate();
  t.bands[0].texts[0].text = QStringLiteral("客户列表 第1页 手机 隶属");
  QString error;
  ASSERT_TRUE(WriteReportPdf(t, LayoutReport(t, Rows(2), kToday), path, &error)) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  // Every object stands where the table says.
  const qsizetype xref = pdf.mid(pdf.lastIndexOf("startxref") + 9).trimmed().split('\n').first().toLongLong();
  ASSERT_EQ(pdf.mid(xref, 4), "xref");
  const QList<QByteArray> lines = pdf.mid(xref).split('\n');
  // The table's second line is its subsection header, start and count; value(1) is the count.
  const int count = lines[1].split(' ').value(1).toInt();
  for (int i = 1; i < count; ++i) {
    const QByteArray entry = lines[2 + i];
    if (!entry.contains(" n")) continue;
    const qint64 at = entry.left(10).toLongLong();
    EXPECT_TRUE(pdf.mid(at).startsWith(QByteArray::number(i) + " 0 obj")) << "object " << i;
  }
  // And a stream's length is its bytes.
  for (qsizetype at = pdf.indexOf("begincmap"); at >= 0; at = pdf.indexOf("begincmap", at + 1)) {
    const qsizetype start = pdf.lastIndexOf("stream\n", at) + 7;
    const qsizetype end = pdf.indexOf("endstream", at);
    const qsizetype dict = pdf.lastIndexOf("/Length", start);
    // The number after "/Length " is cut at the first space, newline or '>'.
    const QByteArray number = pdf.mid(dict + 8, 12).split(' ').first().split('\n').first().split('>').first();
    EXPECT_NEAR(number.toLongLong(), end - start, 1);
  }
  EXPECT_TRUE(PdfText(path).contains(QStringLiteral("客户列表 第1页 手机 隶属")));
}

TEST(ReportPdf, AnUnwritablePathFails) {
  const ReportTemplate t = ListTemplate();
  QString error;
  EXPECT_FALSE(WriteReportPdf(t, LayoutReport(t, Rows(1), kToday), QStringLiteral("/nonexistent/x.pdf"), &error));
  // The error names the path that could not be written.
  EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/x.pdf")));
}

}  // namespace

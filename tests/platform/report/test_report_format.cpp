// Report templates: the file format (golden file, round trip, refusals)
// and the expressions inside texts.

#include "core/export/PrintBinding.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportFiles.h"
#include "platform/report/ReportTemplateFormat.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm::report;

namespace {

// The catalog every read and compile in this file is checked against: one dataset with three
// fields, whose order gives the column a field reads from a row, so the third, Name, prints the
// third value.
const FieldCatalog kCatalog{QStringLiteral("frxDSPrint"),
                            {QStringLiteral("姓名"), QStringLiteral("单位名称"), QStringLiteral("Name")}};

// Paths are built from VM_SOURCE_DIR; if it is unset, qEnvironmentVariable gives an empty string
// and the path starts at "/tests", so reads of golden.fr3 fail.
QString DataFile(const QString& name) {
  return qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/tests/platform/report/data/") + name;
}

// A failed open is recorded as a test failure but still returns readAll's empty result, so the
// comparing test fails on content instead of stopping.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// The template golden.fr3 holds.
ReportTemplate GoldenTemplate() {
  // Every value here must match golden.fr3 both ways: one test compares it with what is read,
  // another with what is written byte for byte, so a change here needs the data file changed in
  // step.
  ReportTemplate t;
  t.page.paper = QStringLiteral("A5");
  t.page.size = QSizeF(148, 210);
  // A portrait size with landscape set: orientedSize swaps it to 210 x 148, as the read test
  // checks.
  t.page.landscape = true;
  t.page.margins = QMarginsF(12, 8, 12, 9.5);
  Band header;
  header.type = BandType::PageHeader;
  header.height = 12;
  TextObject title;
  title.rect = QRectF(0, 0, 100, 10);
  // The title holds an ampersand, quotes and spaces, which must be escaped on writing and restored
  // on reading for the comparisons to hold.
  title.text = QStringLiteral("客户 & 名单 \"甲\"");
  title.fontSize = 14;
  title.bold = true;
  title.underline = true;
  title.color = QColor(0x12, 0x34, 0x56);
  title.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  title.frameLines = FrameLeft | FrameBottom;
  title.frameWidth = 0.3;
  title.frameColor = Qt::red;
  title.fill = QColor(0xee, 0xee, 0xee);
  header.texts << title;
  LineObject rule;
  rule.from = QPointF(0, 11);
  rule.to = QPointF(186, 11);
  rule.width = 0.5;
  header.lines << rule;
  Band data;
  data.type = BandType::MasterData;
  data.height = 7.5;
  data.dataset = QStringLiteral("frxDSPrint");
  data.columns = 2;
  TextObject name;
  name.rect = QRectF(1, 0.5, 40, 6);
  // A literal, one field and the three built-ins in one text, so reading the golden file compiles
  // each expression kind against kCatalog.
  name.text = QStringLiteral("姓名: [frxDSPrint.\"姓名\"] [Page#]/[TotalPages#] [Date]");
  name.fontSize = 9;
  name.italic = true;
  name.alignment = Qt::AlignRight | Qt::AlignTop;
  name.wordWrap = true;
  data.texts << name;
  t.bands << header << data;
  return t;
}

TEST(ReportTemplateFormat, ReadsTheGoldenFile) {
  ReportTemplateFormat format(kCatalog);
  ReportTemplate t;
  // read fills t only when it succeeds; errorString is streamed so a failure shows why.
  ASSERT_TRUE(format.read(DataFile(QStringLiteral("golden.fr3")), &t)) << format.errorString().toStdString();
  EXPECT_EQ(t.page, GoldenTemplate().page);
  ASSERT_EQ(t.bands.size(), 2);
  // Each comparison builds a fresh GoldenTemplate; comparing band by band makes a failure point at
  // the band that differs.
  EXPECT_EQ(t.bands[0], GoldenTemplate().bands[0]);
  EXPECT_EQ(t.bands[1], GoldenTemplate().bands[1]);
  EXPECT_EQ(t.page.orientedSize(), QSizeF(210, 148));
}

TEST(ReportTemplateFormat, WritesTheGoldenFileByteForByte) {
  ReportTemplateFormat format(kCatalog);
  EXPECT_EQ(QString::fromUtf8(format.toBytes(GoldenTemplate())),
            QString::fromUtf8(ReadBytes(DataFile(QStringLiteral("golden.fr3")))));
}

TEST(ReportTemplateFormat, RoundTripsThroughAFile) {
  QTemporaryDir dir;
  ReportTemplate t = GoldenTemplate();
  // A custom paper with a fractional size and an invalid fill are values the golden file lacks, so
  // the round trip also covers a custom size and an absent fill.
  t.page.paper = QStringLiteral("Custom");
  t.page.size = QSizeF(100.5, 150);
  t.bands[1].texts[0].fill = QColor();
  ReportTemplateFormat format(kCatalog);
  const QString path = dir.filePath(QStringLiteral("新模板.fr3"));
  ASSERT_TRUE(format.write(path, t)) << format.errorString().toStdString();
  ReportTemplate back;
  ASSERT_TRUE(format.read(path, &back)) << format.errorString().toStdString();
  EXPECT_EQ(back, t);
  // Both calls succeeded, so errorString must be empty afterwards.
  EXPECT_TRUE(format.errorString().isEmpty());
}

TEST(ReportTemplateFormat, WriteIntoAMissingFolderFails) {
  ReportTemplateFormat format(kCatalog);
  // The folder does not exist: write must fail and give a message rather than create it.
  EXPECT_FALSE(format.write(QStringLiteral("/nonexistent-folder/x.fr3"), GoldenTemplate()));
  EXPECT_FALSE(format.errorString().isEmpty());
}

// One row of the refusal table: name becomes the test's name, xml is fed to readBytes, and message
// need only appear somewhere in errorString.
struct BadTemplate {
  const char* name;
  QByteArray xml;
  const char* message;  // part of errorString()
};

// Wraps band XML in a minimal valid report, version 1 with an A4 portrait page, so a row's refusal
// comes from the bands alone.
QByteArray Wrap(const char* bands) {
  return QByteArray(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\">\n"
             "<page paper=\"A4\" orientation=\"portrait\"/>\n") +
         bands + "</report>\n";
}
// Puts the given text inside one text object of a MasterData band over frxDSPrint, so expression
// and markup errors within a text can be tried; the temporary built here lives until Wrap has
// copied it.
QByteArray DataBand(const char* text) {
  return Wrap((QByteArray("<band type=\"MasterData\" height=\"7\" dataset=\"frxDSPrint\">"
                          "<text x=\"0\" y=\"0\" width=\"10\" height=\"5\">") +
               text + "</text></band>")
                  .constData());
}

class ReportTemplateErrors : public testing::TestWithParam<BadTemplate> {};

TEST_P(ReportTemplateErrors, RefusesWithAMessage) {
  const BadTemplate& c = GetParam();
  ReportTemplateFormat format(kCatalog);
  ReportTemplate t;
  t.bands << Band{};  // left untouched by a failed read
  EXPECT_FALSE(format.readBytes(c.xml, &t));
  EXPECT_TRUE(format.errorString().contains(QString::fromUtf8(c.message)))
      << "error: " << format.errorString().toStdString();
  EXPECT_EQ(t.bands.size(), 1);
}

// Rows cover malformed XML, a wrong root, version or missing page, unknown elements, attributes
// and scripts, DTD entities, expressions that do not compile against kCatalog, and out-of-range
// numbers, colours, alignments, paper and margins; the name lambda makes each row's name its test
// name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportTemplateErrors,
    testing::Values(
        BadTemplate{"Empty", "", "不是报表模板"}, BadTemplate{"NotXml", "这不是 XML", "XML"},
        BadTemplate{"Truncated", "<report version=\"1\"><page paper=\"A4\"/><band type=\"PageHeader\" height=\"3\">",
                    "XML"},
        BadTemplate{"Mismatched", "<report version=\"1\"><page paper=\"A4\"></report>", "XML"},
        BadTemplate{"OtherRoot", "<html/>", "<report>"},
        BadTemplate{"NoVersion", "<report><page paper=\"A4\"/></report>", "版本"},
        BadTemplate{"NewerVersion", "<report version=\"2\"><page paper=\"A4\"/></report>", "比本程序新"},
        BadTemplate{"NoPage", "<report version=\"1\"></report>", "缺少 <page>"},
        BadTemplate{"UnknownElement", Wrap("<picture/>"), "未知的元素 <picture>"},
        BadTemplate{"UnknownAttribute", Wrap("<band type=\"PageHeader\" height=\"5\" onprint=\"x\"/>"),
                    "未知属性 onprint"},
        BadTemplate{"Script", Wrap("<script>ShowMessage('x');</script>"), "脚本"},
        BadTemplate{"ScriptInBand", Wrap("<band type=\"PageHeader\" height=\"5\"><script/></band>"), "脚本"},
        BadTemplate{"Doctype",
                    "<?xml version=\"1.0\"?><!DOCTYPE report [<!ENTITY x \"y\">]><report version=\"1\">"
                    "<page paper=\"A4\"/></report>",
                    "实体"},
        BadTemplate{"ExternalEntity",
                    "<?xml version=\"1.0\"?><!DOCTYPE report [<!ENTITY x SYSTEM \"/etc/passwd\">]>"
                    "<report version=\"1\"><page paper=\"A4\"/></report>",
                    "实体"},
        BadTemplate{"UnknownAlias", DataBand("[frxDSPrint.\"工资\"]"), "未知的字段 \"工资\""},
        BadTemplate{"OtherDataset", DataBand("[frxDSOther.\"姓名\"]"), "未知的数据集"},
        BadTemplate{"CodeInBrackets", DataBand("[IIF(1,2,3)]"), "不支持的表达式"},
        BadTemplate{"UnclosedBracket", DataBand("[Page#"), "缺少 \"]\""},
        BadTemplate{"BandOverOtherDataset", Wrap("<band type=\"MasterData\" height=\"7\" dataset=\"x\"/>"),
                    "未知的数据集 \"x\""},
        BadTemplate{"UnknownBandType", Wrap("<band type=\"GroupHeader\" height=\"7\"/>"), "区域类型"},
        BadTemplate{"BadNumber", Wrap("<band type=\"PageHeader\" height=\"abc\"/>"), "height"},
        BadTemplate{"NegativeHeight", Wrap("<band type=\"PageHeader\" height=\"-3\"/>"), "height"},
        BadTemplate{"BadColor",
                    Wrap("<band type=\"PageHeader\" height=\"3\"><line x1=\"0\" y1=\"0\" x2=\"1\" "
                         "y2=\"1\" color=\"red\"/></band>"),
                    "颜色"},
        BadTemplate{"BadAlign", DataBand("").replace("<text ", "<text align=\"middle\" "), "对齐"},
        BadTemplate{"UnknownPaper", "<report version=\"1\"><page paper=\"A0\"/></report>", "纸张"},
        BadTemplate{"MarginsWiderThanPaper",
                    "<report version=\"1\"><page paper=\"A5\" left=\"80\" right=\"80\"/></report>", "页边距"},
        BadTemplate{"ElementInText", DataBand("<b>粗</b>"), "未知的元素 <b>"}),
    [](const testing::TestParamInfo<BadTemplate>& info) { return std::string(info.param.name); });

TEST(ReportTemplateFormat, AMissingFileSaysSo) {
  ReportTemplateFormat format(kCatalog);
  ReportTemplate t;
  EXPECT_FALSE(format.read(QStringLiteral("/nonexistent/none.fr3"), &t));
  // A missing file gets a message of its own, compared whole rather than as a part.
  EXPECT_EQ(format.errorString(), QStringLiteral("文件不存在"));
}

TEST(ReportTemplateFormat, TheShippedTemplatesLoadWithThePrintAliases) {
  const QString folder = qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/data/report");
  const QStringList names = ListTemplateFiles(folder);
  ASSERT_EQ(names, (QStringList{QStringLiteral("01客户列表.fr3"), QStringLiteral("02客户卡片.fr3")}));
  // The shipped templates are read with PrintCatalog, not kCatalog, so every field they name must
  // be one the program prints with.
  ReportTemplateFormat format(vm::PrintCatalog());
  for (const QString& name : names) {
    ReportTemplate t;
    EXPECT_TRUE(format.read(folder + QLatin1Char('/') + name, &t))
        << name.toStdString() << ": " << format.errorString().toStdString();
    EXPECT_EQ(t.page.paper, QStringLiteral("A4"));
    // ASSERT inside the loop stops at the first template without a MasterData band.
    ASSERT_NE(t.band(BandType::MasterData), nullptr);
  }
}

// ------------------------------------------------------------ expressions

struct ExpressionCase {
  const char* name;
  const char* text;
  const char* printed;  // with row {张三, 蓝栎公司, 李经理}, page 2 of 5, 2026-12-13
};

class ReportExpressions : public testing::TestWithParam<ExpressionCase> {};

TEST_P(ReportExpressions, Print) {
  CompiledText compiled;
  QString error;
  // CompileText checks the text against kCatalog and splits it into parts; EvaluateText fills them
  // from the row, page 2 of 5 and the date string, taking each field's value by its catalog
  // column.
  ASSERT_TRUE(CompileText(QString::fromUtf8(GetParam().text), kCatalog, &compiled, &error)) << error.toStdString();
  const QStringList row{QStringLiteral("张三"), QStringLiteral("蓝栎公司"), QStringLiteral("李经理")};
  EXPECT_EQ(EvaluateText(compiled, &row, 2, 5, QStringLiteral("2026-12-13")), QString::fromUtf8(GetParam().printed));
}

// Text outside brackets is kept as is, dataset and field names match without regard to case,
// blanks inside brackets are ignored and a field may appear twice.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportExpressions,
    testing::Values(ExpressionCase{"Literal", "客户名单", "客户名单"}, ExpressionCase{"Empty", "", ""},
                    ExpressionCase{"Field", "[frxDSPrint.\"姓名\"]", "张三"},
                    ExpressionCase{"FieldInText", "单位:[frxDSPrint.\"单位名称\"]。", "单位:蓝栎公司。"},
                    ExpressionCase{"FieldOwnName", "[frxDSPrint.\"Name\"]", "李经理"},
                    ExpressionCase{"FieldNameCaseInsensitive", "[frxdsprint.\"name\"]", "李经理"},
                    ExpressionCase{"Blanks", "[ Page# ]", "2"},
                    ExpressionCase{"Pages", "第[Page#]页/共[TotalPages#]页", "第2页/共5页"},
                    ExpressionCase{"Date", "日期 [Date]", "日期 2026-12-13"},
                    ExpressionCase{"TwoFields", "[frxDSPrint.\"姓名\"][frxDSPrint.\"姓名\"]", "张三张三"}),
    [](const testing::TestParamInfo<ExpressionCase>& info) { return std::string(info.param.name); });

TEST(ReportExpressions, WithoutARowFieldsPrintEmpty) {
  CompiledText compiled;
  QString error;
  ASSERT_TRUE(CompileText(QStringLiteral("<[frxDSPrint.\"姓名\"]>"), kCatalog, &compiled, &error));
  // With no row a field prints as nothing, so the text keeps only its literal brackets; page 1 of
  // 1 and the empty date are unused.
  EXPECT_EQ(EvaluateText(compiled, nullptr, 1, 1, {}), QStringLiteral("<>"));
  // A text with only a field uses no page numbers; once TotalPages# appears it does. compiled is
  // reused for the second text.
  EXPECT_FALSE(UsesPageNumbers(compiled));
  ASSERT_TRUE(CompileText(QStringLiteral("[TotalPages#]"), kCatalog, &compiled, &error));
  EXPECT_TRUE(UsesPageNumbers(compiled));
}

TEST(ReportExpressions, AStrayClosingBracketIsAnError) {
  CompiledText compiled;
  QString error;
  // A closing bracket with no opening one fails to compile, and the error names the bracket.
  EXPECT_FALSE(CompileText(QStringLiteral("a]b"), kCatalog, &compiled, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("]")));
}

TEST(ReportExpressions, FieldExpressionReadsBack) {
  CompiledText compiled;
  QString error;
  ASSERT_TRUE(CompileText(FieldExpression(QStringLiteral("frxDSPrint"), QStringLiteral("单位名称")), kCatalog,
                          &compiled, &error));
  // FieldExpression writes the bracket text for a dataset and field; compiling it back gives
  // exactly one Field part.
  ASSERT_EQ(compiled.size(), 1);
  EXPECT_EQ(compiled[0].kind, ExprPart::Field);
  // The column is the field's index in kCatalog: the second field, so 1.
  EXPECT_EQ(compiled[0].column, 1);
}

// ------------------------------------------------------------ template files

TEST(ReportFiles, ListsTemplatesSortedAndChecksNames) {
  QTemporaryDir dir;
  // Two plain templates, a non-template extension, a name starting with a digit and an upper-case
  // extension followed by .bak.
  for (const char* name : {"b.fr3", "a.fr3", "c.txt", "10.fr3", "x.FR3.bak"}) {
    QFile f(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // A folder named like a template must not be listed.
  QDir(dir.path()).mkdir(QStringLiteral("d.fr3"));
  // Only files ending exactly in .fr3, sorted by name, so "10" comes before "a".
  EXPECT_EQ(ListTemplateFiles(dir.path()),
            (QStringList{QStringLiteral("10.fr3"), QStringLiteral("a.fr3"), QStringLiteral("b.fr3")}));
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(ListTemplateFiles(dir.filePath(QStringLiteral("missing"))).isEmpty());

  EXPECT_TRUE(IsTemplateFileName(QStringLiteral("客户.fr3")));
  // Refused: an empty name, a bare extension, any separator of either kind or parent part, another
  // extension, and an absolute path.
  for (const char* bad : {"", ".fr3", "../a.fr3", "sub/a.fr3", "a\\b.fr3", "a.txt", "/tmp/a.fr3"})
    EXPECT_FALSE(IsTemplateFileName(QString::fromUtf8(bad))) << bad;
}

}  // namespace

// Mapping the columns of an imported file onto customer fields, the value
// rules of each kind of field and MergeValue.
#include "core/app/PersonName.h"
#include "core/import/ImportDuplicates.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportRun.h"
#include "core/import/ImportTable.h"
#include "tests/support/InstalledDatabase.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// columnCount is taken from the widest row, so rows of different lengths are allowed.
ImportTable Table(ImportFileKind kind, const QList<QStringList>& rows) {
  ImportTable t;
  t.kind = kind;
  t.rows = rows;
  for (const QStringList& r : rows) t.columnCount = std::max(t.columnCount, int(r.size()));
  return t;
}

// Each field starts unmapped with column -1, the value columnOf reports for an unmapped field. "
// 单位名称 " carries spaces to test trimming of display names.
QList<LocalField> Locals() {
  return {{QStringLiteral("姓名"), QStringLiteral("ClientName"), {}, -1},
          {QStringLiteral("手机"), QStringLiteral("MobileTel"), {}, -1},
          {QStringLiteral(" 单位名称 "), QStringLiteral("COName"), {}, -1},
          {QStringLiteral("电子邮件"), QStringLiteral("Email"), {}, -1}};
}

// HeaderFields trims header text, skips blank and whitespace-only cells, and keeps each remaining
// cell's column number.
TEST(ImportMapping, HeaderFieldsSkipBlankCellsAndKeepColumnNumbers) {
  const ImportTable sheet =
      Table(ImportFileKind::Spreadsheet,
            {{QStringLiteral(" 姓名 "), QString(), QStringLiteral("  "), QStringLiteral("手机")}});
  EXPECT_EQ(HeaderFields(sheet), (QList<ExternalField>{{QStringLiteral("姓名"), 0}, {QStringLiteral("手机"), 3}}));
  // A comma-separated file's columns count from 1; its column 0 is empty.
  const ImportTable csv =
      Table(ImportFileKind::CommaText, {{QString(), QStringLiteral("姓名"), QString(), QStringLiteral("手机")}});
  EXPECT_EQ(HeaderFields(csv), (QList<ExternalField>{{QStringLiteral("姓名"), 1}, {QStringLiteral("手机"), 3}}));
}

// autoMap maps a header only on an exact, case-sensitive match of trimmed text. Mapped headers
// leave external(); unmatched ones stay in their order.
TEST(ImportMapping, AutoMapMatchesTrimmedNamesExactly) {
  ImportMapping m;
  m.reset({{QStringLiteral("手机"), 0},
           {QStringLiteral("姓 名"), 1},  // a space inside: no match
           {QStringLiteral("单位名称"), 2},
           {QStringLiteral("EMail"), 3},
           {QStringLiteral("姓名"), 4},
           {QStringLiteral("姓名"), 5}},  // the first of two equal headers maps
          Locals());
  m.autoMap();
  EXPECT_EQ(m.columnOf(QStringLiteral("ClientName")), 4);
  EXPECT_EQ(m.columnOf(QStringLiteral("MobileTel")), 0);
  EXPECT_EQ(m.columnOf(QStringLiteral("COName")), 2) << "the display name is trimmed too";
  EXPECT_EQ(m.columnOf(QStringLiteral("Email")), -1) << "letter case differs";
  EXPECT_EQ(
      m.external(),
      (QList<ExternalField>{{QStringLiteral("姓 名"), 1}, {QStringLiteral("EMail"), 3}, {QStringLiteral("姓名"), 5}}));
}

// map and unmap take positions in the current external() list, which shrinks as columns are
// mapped. After A is mapped the list is B, C, so map(1, 1) picks C. A field that is replaced or
// unmapped returns to the end of the list.
TEST(ImportMapping, DropSwapsUnmapGivesBackClearUndoesAll) {
  ImportMapping m;
  m.reset({{QStringLiteral("A"), 0}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 2}}, Locals());
  ASSERT_TRUE(m.map(0, 1));  // A onto 手机
  EXPECT_EQ(m.local()[1].mappedCaption, QStringLiteral("A"));
  EXPECT_EQ(m.external().size(), 2);
  ASSERT_TRUE(m.map(1, 1));  // C onto 手机: A goes back to the end
  EXPECT_EQ(m.columnOf(QStringLiteral("MobileTel")), 2);
  EXPECT_EQ(m.external(), (QList<ExternalField>{{QStringLiteral("B"), 1}, {QStringLiteral("A"), 0}}));
  // External position 5 and local position 9 are out of range, so both calls are refused.
  EXPECT_FALSE(m.map(5, 0));
  EXPECT_FALSE(m.map(0, 9));
  EXPECT_FALSE(m.unmap(0)) << "not mapped";
  ASSERT_TRUE(m.map(0, 0));  // B onto 姓名
  ASSERT_TRUE(m.unmap(1));
  EXPECT_EQ(m.columnOf(QStringLiteral("MobileTel")), -1);
  EXPECT_EQ(m.external(), (QList<ExternalField>{{QStringLiteral("A"), 0}, {QStringLiteral("C"), 2}}));
  m.clear();
  // clear returns the still-mapped B to the end: A, C, then B.
  EXPECT_EQ(m.external(),
            (QList<ExternalField>{{QStringLiteral("A"), 0}, {QStringLiteral("C"), 2}, {QStringLiteral("B"), 1}}));
  for (const LocalField& f : m.local()) EXPECT_FALSE(f.mapped());
}

// MergeValue appends each non-empty comma piece of the incoming text that is not already a
// substring of the stored text. An empty stored text takes the incoming text, and an empty
// incoming text changes nothing.
TEST(ImportMapping, MergeValue) {
  struct Case {
    const char* stored;
    const char* incoming;
    const char* merged;
  } cases[] = {
      {"A,B", "A,C", "A,B,C"}, {"0571,6666", "0571,8888", "0571,6666,8888"},
      {"A,B", "A,B", "A,B"},   {"", "X", "X"},
      {"X", "", "X"},          {"abc", "b,d", "abc,d"},  // a piece inside the stored text counts as there
      {"abc", "B", "abc,B"},                             // case-sensitive
      {"A", "C,,D", "A,C,D"},                            // an empty piece adds nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(MergeValue(QString::fromUtf8(c.stored), QString::fromUtf8(c.incoming)).toStdString(), c.merged)
        << c.stored << " + " << c.incoming;
}

// Rules for a new record. set says whether the value is written; refused holds a message when the
// cell cannot be used. The traced cases: an empty ClassView gets "未分组记录"; dates accept "-" or "/"
// and drop a time part; an empty date stores a typed NULL, except InputDate from a comma-separated
// file, which gets today; \x06 in Remark becomes CRLF; an empty RangeEdit gives 0.
TEST(ImportFieldRules, NewRecordValues) {
  // A fixed "today" makes the InputDate fallback predictable.
  const QDate today(2026, 12, 13);
  // A QDate-typed null, which is what an empty date cell stores.
  const QVariant null = QVariant(QMetaType::fromType<QDate>());
  const QString notADate = QStringLiteral("“%1”不是日期（应为 yyyy-mm-dd）");
  struct Case {
    const char* field;
    const char* cell;
    ImportFileKind kind;
    QVariant value;
    bool set;
    QString refused;  // why the cell cannot be stored as it stands
  } cases[] = {
      {"ClassView", "", ImportFileKind::Spreadsheet, QStringLiteral("未分组记录"), true, {}},
      {"ClassView", "客户/北京", ImportFileKind::CommaText, QStringLiteral("客户/北京"), true, {}},
      {"Birthday", "1980-02-29", ImportFileKind::CommaText, QDate(1980, 2, 29), true, {}},
      {"Birthday", "1980/2/9", ImportFileKind::CommaText, QDate(1980, 2, 9), true, {}},
      {"Birthday", "2024-03-01 08:30:05", ImportFileKind::Spreadsheet, QDate(2024, 3, 1), true, {}},
      {"Birthday", "昨天", ImportFileKind::Spreadsheet, {}, false, notADate.arg(QStringLiteral("昨天"))},
      {"Birthday", "1985-13-45", ImportFileKind::CommaText, {}, false, notADate.arg(QStringLiteral("1985-13-45"))},
      {"ComDay", "", ImportFileKind::CommaText, null, true, {}},
      {"InputDate", "", ImportFileKind::Spreadsheet, null, true, {}},  // an empty cell stores NULL
      {"InputDate", "", ImportFileKind::CommaText, today, true, {}},
      {"InputDate", "1999-13-01", ImportFileKind::Spreadsheet, {}, false, notADate.arg(QStringLiteral("1999-13-01"))},
      {"Remark", "a\x06z", ImportFileKind::Spreadsheet, QStringLiteral("a\r\nz"), true, {}},
      {"CORemark", "x", ImportFileKind::CommaText, QStringLiteral("x"), true, {}},
      {"RangeEdit", "3", ImportFileKind::Spreadsheet, 3, true, {}},
      {"RangeEdit", "", ImportFileKind::CommaText, 0, true, {}},
      {"RangeEdit", "高", ImportFileKind::CommaText, {}, false, QStringLiteral("“高”不是整数")},
      {"TextColor", "255", ImportFileKind::Spreadsheet, 255, true, {}},
      {"TextColor", "", ImportFileKind::Spreadsheet, {}, false, {}},
      {"TextColor", "red", ImportFileKind::Spreadsheet, {}, false, QStringLiteral("“red”不是整数")},
      {"MobileTel", "13800138000", ImportFileKind::Spreadsheet, QStringLiteral("13800138000"), true, {}},
  };
  for (const auto& c : cases) {
    bool set = false;
    QString refused;
    const QVariant v =
        NewRecordValue(QString::fromLatin1(c.field), QString::fromUtf8(c.cell), c.kind, today, &set, &refused);
    EXPECT_EQ(set, c.set) << c.field << " " << c.cell;
    EXPECT_EQ(refused, c.refused) << c.field << " " << c.cell;
    // The value is compared only when the rule writes one.
    if (c.set) EXPECT_EQ(v, c.value) << c.field << " " << c.cell;
  }
}

// Rules for an existing record. Update replaces the stored value, even with an empty text
// (COName), while Append merges in the MergeValue way. Append with nothing new is not written
// (Remark "旧" or ""). Numbers are replaced even under Append, and an empty RangeEdit still gives
// 0.
TEST(ImportFieldRules, DuplicateValues) {
  const QVariant null = QVariant(QMetaType::fromType<QDate>());
  const auto U = DuplicateMode::Update;
  const auto A = DuplicateMode::Append;
  const QString notADate = QStringLiteral("“无”不是日期（应为 yyyy-mm-dd）");
  struct Case {
    const char* field;
    const char* cell;
    QVariant stored;
    ImportFileKind kind;
    DuplicateMode mode;
    QVariant value;
    bool set;
    QString refused;
  } cases[] = {
      {"MobileTel",
       "0571,8888",
       QStringLiteral("0571,6666"),
       ImportFileKind::Spreadsheet,
       U,
       QStringLiteral("0571,8888"),
       true,
       {}},
      {"MobileTel",
       "0571,8888",
       QStringLiteral("0571,6666"),
       ImportFileKind::Spreadsheet,
       A,
       QStringLiteral("0571,6666,8888"),
       true,
       {}},
      {"ClassView", "乙", QStringLiteral("甲"), ImportFileKind::CommaText, A, QStringLiteral("甲,乙"), true, {}},
      {"COName", "", QStringLiteral("甲"), ImportFileKind::CommaText, U, QString(), true, {}},  // update writes it
      {"COName", "", QStringLiteral("甲"), ImportFileKind::CommaText, A, QStringLiteral("甲"), true, {}},
      {"Remark",
       "新\x06行",
       QStringLiteral("旧"),
       ImportFileKind::Spreadsheet,
       A,
       QStringLiteral("旧,新\r\n行"),
       true,
       {}},
      {"Remark", "旧", QStringLiteral("旧"), ImportFileKind::Spreadsheet, A, QVariant(), false, {}},
      {"Remark", "", QStringLiteral("旧"), ImportFileKind::Spreadsheet, A, QVariant(), false, {}},
      {"Remark", "新", QVariant(), ImportFileKind::CommaText, A, QStringLiteral("新"), true, {}},
      {"Remark", "新", QStringLiteral("旧"), ImportFileKind::CommaText, U, QStringLiteral("新"), true, {}},
      {"InputDate", "无", QDate(2020, 1, 1), ImportFileKind::CommaText, U, QVariant(), false, notADate},
      {"InputDate", "", QDate(2020, 1, 1), ImportFileKind::CommaText, U, QVariant(), false, {}},
      {"InputDate", "", QDate(2020, 1, 1), ImportFileKind::Spreadsheet, U, null, true, {}},
      {"Birthday", "无", QDate(2020, 1, 1), ImportFileKind::CommaText, A, QVariant(), false, notADate},
      {"Birthday", "2001-02-03", QVariant(), ImportFileKind::CommaText, A, QDate(2001, 2, 3), true, {}},
      {"RangeEdit", "", 4, ImportFileKind::CommaText, A, 0, true, {}},
      {"TextColor", "12", 4, ImportFileKind::CommaText, A, 12, true, {}},
      {"TextColor", "十二", 4, ImportFileKind::CommaText, U, QVariant(), false, QStringLiteral("“十二”不是整数")},
  };
  for (const auto& c : cases) {
    bool set = false;
    QString refused;
    const QVariant v = DuplicateValue(QString::fromLatin1(c.field), QString::fromUtf8(c.cell), c.stored, c.kind, c.mode,
                                      &set, &refused);
    EXPECT_EQ(set, c.set) << c.field << " " << c.cell;
    EXPECT_EQ(refused, c.refused) << c.field << " " << c.cell;
    if (c.set) EXPECT_EQ(v, c.value) << c.field << " " << c.cell;
  }
}

// Runs against an installed database, once per engine.
class ImportFieldsTest : public vmtest::InstalledEngineTest {};

TEST_P(ImportFieldsTest, OfferedFieldsAndRuleCaptions) {
  const QList<LocalField> fields = LoadImportFields(db());
  QStringList names;
  // Names are compared in lower case, so the checks do not depend on the letter case the field
  // list uses.
  for (const LocalField& f : fields) names << f.oldFieldName.toLower();
  EXPECT_TRUE(names.contains(QStringLiteral("clientname")));
  EXPECT_TRUE(names.contains(QStringLiteral("mobiletel")));
  // These fields are never offered for import.
  for (const char* held : {"clientid", "rangeedit", "ispublic"})
    EXPECT_FALSE(names.contains(QLatin1String(held))) << held;
  // The input date of an exported file comes back with its records.
  EXPECT_EQ(names.count(QStringLiteral("inputdate")), 1);
  const auto name = std::find_if(fields.begin(), fields.end(), [](const LocalField& f) {
    return f.oldFieldName.compare(QLatin1String("ClientName"), Qt::CaseInsensitive) == 0;
  });
  ASSERT_NE(name, fields.end());
  EXPECT_EQ(name->displayName, QStringLiteral("姓名"));
  // One caption per rule, each padded with PadPersonName.
  const QStringList captions = RuleCaptions(db());
  ASSERT_EQ(captions.size(), RuleCount);
  EXPECT_EQ(captions[RuleName], PadPersonName(QStringLiteral("姓名")));
  EXPECT_EQ(captions[RuleMobile], PadPersonName(QStringLiteral("手机")));
  EXPECT_EQ(captions[RuleCoAddress], PadPersonName(QStringLiteral("单位地址")));
}

// Instantiates the fixture for each engine.
VM_INSTANTIATE_ENGINE_TEST(ImportFieldsTest);

}  // namespace

// The drop-down lists: DICT seeded from dat/boxcfg.ini (the shipped file and
// small fixtures), combos filled from DICT and from the file; on each engine.
#include "core/app/AppState.h"
#include "core/database/Schema.h"
#include "core/fields/Dictionary.h"
#include "dialogs/options/DictionaryCombos.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "platform/files/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace vm;

namespace {

QString shippedBoxCfg() { return qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/data/dat/boxcfg.ini"); }

QStringList comboItems(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  return items;
}

// A program folder of its own, with or without dat/boxcfg.ini.
class ProgramFolder {
 public:
  // Creates dat inside the temporary folder but no boxcfg.ini, then saves the global AppFolder and
  // points it at the temporary folder with a trailing slash. Code that builds paths from AppFolder
  // then reaches this folder's dat/boxcfg.ini. A test that wants the file missing calls neither
  // copyShipped nor write.
  ProgramFolder() {
    QDir(m_dir.path()).mkpath(QStringLiteral("dat"));
    m_saved = AppFolder;
    AppFolder = m_dir.path() + QLatin1Char('/');
  }
  // Puts the saved AppFolder back before the members are destroyed, so the temporary folder is
  // removed only after the global no longer names it.
  ~ProgramFolder() { AppFolder = m_saved; }
  QString boxCfg() const { return m_dir.path() + QStringLiteral("/dat/boxcfg.ini"); }
  // Copies from the source tree named by VM_SOURCE_DIR. An ASSERT inside a void helper returns
  // from the helper only, so the calling test carries on after a failed copy.
  void copyShipped() const { ASSERT_TRUE(QFile::copy(shippedBoxCfg(), boxCfg())); }
  // Encodes the text as GBK rather than UTF-8, so the import runs on GBK bytes. WriteOnly
  // truncates any earlier content.
  void write(const QString& text) const {
    QFile f(boxCfg());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder gbk("GBK");
    f.write(gbk(text));
  }

 private:
  QTemporaryDir m_dir;
  QString m_saved;
};

class DictionaryTest : public vmtest::EngineTest {
 protected:
  // Installs the tables and then creates any that are still missing, so DICT exists on every
  // engine before a test imports into it.
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    CreateMissingTables(db());
  }
  // Counts the rows of every list together. Tests compare this with the expected total to show
  // that no extra rows were added.
  int dictRows() { return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM DICT")).toInt(); }
};

// The contact editor's built-in lists: the shipped file offers the same.
struct ContactList {
  const char* section;
  QStringList items;
};
// Section names with their expected items in file order. The file test and the combo test both use
// these lists.
const QList<ContactList> kContactLists = {
    {"联系性质", {"定期关怀", "客户开发", "销售促进"}},
    {"客户性质", {"新客户", "潜在客户", "老客户", "丢失的客户"}},
    {"联系进程", {"客户成交", "继续联系", "联系失败"}},
    {"联系方式", {"电话", "邮件", "网络聊天工具", "拜访"}},
};

TEST(ShippedBoxCfg, HoldsEveryListTheProgramReads) {
  const IniFile ini(shippedBoxCfg());
  ASSERT_TRUE(QFile::exists(shippedBoxCfg()));
  // Exactly 20 list definitions are expected, and each one must have a section in the shipped
  // file.
  ASSERT_EQ(DictSections().size(), 20);
  for (const DictSectionDef& d : DictSections()) {
    const QStringList keys = ini.readSection(QString::fromUtf8(d.section));
    // Each section must offer at least two entries.
    EXPECT_GE(keys.size(), 2) << d.section;
    for (const QString& k : keys) EXPECT_LE(k.size(), 50) << d.section;  // DICT.Content is 50 wide
  }
  for (const ContactList& l : kContactLists)
    EXPECT_EQ(ini.readSection(QString::fromUtf8(l.section)), l.items) << l.section;
  EXPECT_EQ(ini.readSection(QStringLiteral("性别")), (QStringList{"男", "女"}));
}

// Imports the shipped copy and compares each list, as read back through its group and field name,
// with the section's keys in file order. The row count must equal the sum of the section sizes, so
// no list gains extra or duplicate rows.
TEST_P(DictionaryTest, ImportsTheShippedFileListByList) {
  ProgramFolder folder;
  folder.copyShipped();
  ASSERT_TRUE(ImportDictionary(db()));
  const IniFile ini(folder.boxCfg());
  int total = 0;
  for (const DictSectionDef& d : DictSections()) {
    const QString section = QString::fromUtf8(d.section);
    const QStringList keys = ini.readSection(section);
    total += keys.size();
    EXPECT_EQ(DictEntries(db(), QString::fromUtf8(d.sortName), QString::fromUtf8(d.sortSmOldName)), keys) << d.section;
  }
  EXPECT_EQ(dictRows(), total);

  // A sample of lists whose group (SortName) and caption (SortSmName) are checked directly in
  // DICT.
  struct Row {
    const char* sortSmOldName;
    const char* sortName;
    const char* sortSmName;
  };
  // Each list's group and caption, including the field spelled "COOPeration".
  const Row rows[] = {{"ClientSex", "联系人信息", "性别"},     {"COOPeration", "联系人信息", "主营业务"},
                      {"ContactMode", "联系记录", "联系方式"}, {"ContactCourse", "联系记录", "联系进程"},
                      {"DiaryType", "其它", "日记类型"},       {"TradeMark", "其它", "收支种类"}};
  for (const Row& r : rows) {
    Query q(db());
    q.open(
        QStringLiteral("SELECT SortName, SortSmName, Taxis, Content FROM DICT WHERE SortSmOldName = ? ORDER BY Taxis"),
        {QString::fromUtf8(r.sortSmOldName)});
    // Rows are ordered by Taxis, and the first row must have Taxis 0, so each list is numbered
    // from zero.
    ASSERT_TRUE(q.next()) << r.sortSmOldName;
    EXPECT_EQ(q.text(QStringLiteral("SortName")), QString::fromUtf8(r.sortName));
    EXPECT_EQ(q.text(QStringLiteral("SortSmName")), QString::fromUtf8(r.sortSmName));
    EXPECT_EQ(q.integer(QStringLiteral("Taxis")), 0);
  }
}

TEST_P(DictionaryTest, EmptySectionsAddNothingAndQuotesAreKept) {
  ProgramFolder folder;
  // The fixture holds an empty [性别], then [等级] with a key with no value, a key with a quote and
  // the value x, a ';' comment line and a literal "%1" key, then [部门] with one key. "%1" is never
  // passed to arg, so the text reaches the file as written.
  folder.write(QStringLiteral("[性别]\r\n[等级]\r\nA级=\r\nO'Neil级=x\r\n; 注释=\r\n%1=\r\n[部门]\r\n销售部=\r\n"));
  ASSERT_TRUE(ImportDictionary(db()));
  EXPECT_TRUE(DictEntries(db(), QStringLiteral("联系人信息"), QStringLiteral("ClientSex")).isEmpty());
  // Only keys are stored: the value x is dropped, the comment line is skipped, and both the quote
  // and "%1" are kept as typed. Together with the single 部门 entry that makes 4 rows.
  EXPECT_EQ(DictEntries(db(), QStringLiteral("联系人信息"), QStringLiteral("ClientGrade")),
            (QStringList{"A级", "O'Neil级", "%1"}));
  EXPECT_EQ(DictEntries(db(), QStringLiteral("联系人信息"), QStringLiteral("CODepartment")), QStringList{"销售部"});
  EXPECT_EQ(dictRows(), 4);
  // The field name compares without regard to case.
  EXPECT_EQ(DictEntries(db(), QStringLiteral("联系人信息"), QStringLiteral("codepartment")), QStringList{"销售部"});
}

// With no boxcfg.ini the import returns false, adds no rows and shows no message box, which
// MessageBoxHook records.
TEST_P(DictionaryTest, MissingFileImportsNothingAndSaysNothing) {
  ProgramFolder folder;
  MessageBoxHook boxes;
  EXPECT_FALSE(ImportDictionary(db()));
  EXPECT_EQ(dictRows(), 0);
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(DictionaryTest, SectionImportSkipsFailedInserts) {
  // On PostgreSQL the middle insert fails and on SQLite it succeeds. Only the first and last
  // entries are therefore checked, since the list length differs by engine.
  const QString tooLong(60, QLatin1Char('x'));  // wider than Content on PostgreSQL; SQLite keeps it
  ImportDictSection(db(), {QStringLiteral("a"), tooLong, QStringLiteral("b")}, QStringLiteral("其它"),
                    QStringLiteral("DiaryType"), QStringLiteral("日记类型"));
  const QStringList entries = DictEntries(db(), QStringLiteral("其它"), QStringLiteral("DiaryType"));
  EXPECT_EQ(entries.first(), QStringLiteral("a"));
  EXPECT_EQ(entries.last(), QStringLiteral("b"));
  // "b" gets Taxis 2, its index in the input list, so a failed or kept middle entry still uses up
  // its position.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Taxis FROM DICT WHERE Content = 'b'")).toInt(), 2);
}

// The ClientSex list is also present, to show that only the requested list reaches the combo.
TEST_P(DictionaryTest, CombosAreReplacedFromDict) {
  ImportDictSection(db(), {QStringLiteral("电话"), QStringLiteral("拜访")}, QStringLiteral("联系记录"),
                    QStringLiteral("ContactMode"), QStringLiteral("联系方式"));
  ImportDictSection(db(), {QStringLiteral("男")}, QStringLiteral("联系人信息"), QStringLiteral("ClientSex"),
                    QStringLiteral("性别"));
  QComboBox combo;
  // The old items must be replaced, not appended to.
  combo.addItems({QStringLiteral("old1"), QStringLiteral("old2"), QStringLiteral("old3")});
  LoadComboFromDict(db(), QStringLiteral("联系记录"), QStringLiteral("ContactMode"), &combo);
  EXPECT_EQ(comboItems(combo), (QStringList{"电话", "拜访"}));
  // A field name with a quote matches no list and leaves the combo empty rather than keeping the
  // previous items.
  LoadComboFromDict(db(), QStringLiteral("联系记录"), QStringLiteral("No'Such"), &combo);
  EXPECT_EQ(combo.count(), 0);
}

// Not an engine test: it reads only the file. The first block's folder is destroyed at its closing
// brace, which restores AppFolder before the second folder is made.
TEST(BoxCfgCombo, FillsFromTheFileOrSaysItIsMissing) {
  QComboBox combo;
  combo.addItems({QStringLiteral("定期关怀"), QStringLiteral("客户开发")});
  {
    ProgramFolder folder;
    MessageBoxHook boxes;
    LoadComboFromBoxCfg(&combo, QStringLiteral("联系性质"));
    // A missing file gives exactly one message box with this text and leaves the combo's earlier
    // items untouched.
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records()[0].text, QStringLiteral("没有找到配置文件"));
    EXPECT_EQ(comboItems(combo), (QStringList{"定期关怀", "客户开发"}));
  }
  ProgramFolder folder;
  folder.copyShipped();
  MessageBoxHook boxes;
  // Each call replaces the combo with that section's keys in file order.
  for (const ContactList& l : kContactLists) {
    LoadComboFromBoxCfg(&combo, QString::fromUtf8(l.section));
    EXPECT_EQ(comboItems(combo), l.items) << l.section;
  }
  // A section that does not exist clears the combo. No message box appears at any point while the
  // file exists.
  LoadComboFromBoxCfg(&combo, QStringLiteral("没有这一节"));
  EXPECT_EQ(combo.count(), 0);
  EXPECT_TRUE(boxes.records().isEmpty());
}

VM_INSTANTIATE_ENGINE_TEST(DictionaryTest);

}  // namespace

// Card layout files: the exact GBK bytes a layout reads and writes back, the
// defaults of the designer and of the card page, names kept inside Cards/,
// the picture copy, the preset list and the lines of the details page.
#include "core/app/AppState.h"
#include "core/fields/CardFields.h"
#include "core/fields/CardLayout.h"
#include "platform/files/IniFile.h"
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Builds a QString from UTF-8 source literals, so the Chinese heads and names in these tests
// compare as text rather than as raw bytes.
QString S(const char* text) { return QString::fromUtf8(text); }

// Encodes with the GBK codec, giving the exact bytes a layout file holds on disk; the golden test
// compares against these bytes.
QByteArray Gbk(const QString& text) {
  QStringEncoder enc("GBK");
  return enc(text);
}

// Returns an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison rather than an error here.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A layout as the designer writes one: a bold-underlined red head on line 1,
// a system colour and a hidden line 2, nine lines left to the defaults.
const char* const kGolden =
    "[item1]\r\nEnabled=1\r\nHead=姓名:\r\nFieldName=ClientName\r\nX=40\r\nY=16\r\nColor=255\r\nHeight=-16\r\n"
    "Name=黑体\r\nStyle=5\r\n\r\n"
    "[item2]\r\nEnabled=0\r\nHead=\r\nFieldName=COName\r\nX=212\r\nY=61\r\nColor=-16777201\r\nHeight=-12\r\n"
    "Name=宋体\r\nStyle=0\r\n\r\n"
    "[Image]\r\nValue=名片.jpg\r\n";

// Reads two item sections and the image section, writes the same values back through one IniFile,
// and demands byte-for-byte equality with the GBK original, including CRLF line ends and the blank
// lines between sections.
TEST(CardLayout, ReadingAndWritingAGoldenFileKeepsItsBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("golden.ini"));
  const QByteArray golden = Gbk(S(kGolden));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(golden);
  }
  IniFile ini(path);
  // DesignerCardDefault is passed as the fallback, but every key is present, so each field must
  // come from the file.
  const CardItem first = ReadCardItem(ini, CardItemSection(0), DesignerCardDefault());
  EXPECT_TRUE(first.enabled);
  EXPECT_EQ(first.head, S("姓名:"));
  EXPECT_EQ(first.fieldName, QStringLiteral("ClientName"));
  EXPECT_EQ(first.x, 40);
  EXPECT_EQ(first.y, 16);
  EXPECT_EQ(first.color, 255);
  EXPECT_EQ(first.height, -16);
  EXPECT_EQ(first.name, S("黑体"));
  EXPECT_EQ(first.style, 5);
  const CardItem second = ReadCardItem(ini, CardItemSection(1), DesignerCardDefault());
  EXPECT_FALSE(second.enabled);
  EXPECT_EQ(second.color, -16777201);
  EXPECT_EQ(ReadCardImage(ini, DefaultCardImage()), S("名片.jpg"));

  // With write-through off, the three writes stay in memory and updateFile stores them at once;
  // the check after it shows that this single flush reproduces the file exactly.
  ini.setWriteThrough(false);
  ASSERT_TRUE(WriteCardItem(ini, CardItemSection(0), first));
  ASSERT_TRUE(WriteCardItem(ini, CardItemSection(1), second));
  // Reading the image with an empty fallback shows the value written back comes from the file, not
  // from a default.
  ASSERT_TRUE(WriteCardImage(ini, ReadCardImage(ini, QString())));
  ASSERT_TRUE(ini.updateFile());
  EXPECT_EQ(ReadBytes(path), golden);
}

// No updateFile is called, yet the file already holds both sections when read back. The expected
// text gives the fixed key order Enabled, Head, FieldName, X, Y, Color, Height, Name, Style, and
// shows that index 2 becomes section item3.
TEST(CardLayout, WritingANewFileGivesTheKeysInTheirOrderAsGbk) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("new.ini"));
  IniFile ini(path);
  CardItem item = DesignerCardDefault();
  item.head = S("电话:");
  item.fieldName = QStringLiteral("COTel");
  item.x = 100;
  ASSERT_TRUE(WriteCardItem(ini, CardItemSection(2), item));
  ASSERT_TRUE(WriteCardImage(ini, DefaultCardImage()));
  QStringDecoder dec("GBK");
  // Decoding the bytes back from GBK lets the expectation be written as a UTF-8 literal; comparing
  // as std::string makes a failure print readable text.
  const QString text = dec(ReadBytes(path));
  EXPECT_EQ(
      text.toStdString(),
      QString::fromUtf8("[item3]\r\nEnabled=1\r\nHead=电话:\r\nFieldName=COTel\r\nX=100\r\nY=10\r\nColor=-16777208\r\n"
                        "Height=-12\r\nName=宋体\r\nStyle=0\r\n[Image]\r\nValue=default.jpg\r\n")
          .toStdString());
}

// For every item index, missing keys fall back to whichever default is passed: the designer
// default equals a value-initialised CardItem, and the card-page default for index i comes back
// unchanged.
TEST(CardLayout, AnEmptyFileReadsAsTheDefaults) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("empty.ini"));
  // The temporary QFile creates a zero-byte file and closes at the end of the statement.
  QFile(path).open(QIODevice::WriteOnly);
  const IniFile ini(path);
  for (int i = 0; i < kCardItemCount; ++i) {
    SCOPED_TRACE(i);
    const CardItem designer = ReadCardItem(ini, CardItemSection(i), DesignerCardDefault());
    // The field checks that follow spell out what CardItem{} holds: enabled, empty texts, x and y
    // of 10, height -12, style 0.
    EXPECT_EQ(designer, CardItem{});
    EXPECT_TRUE(designer.enabled);
    EXPECT_TRUE(designer.head.isEmpty());
    EXPECT_TRUE(designer.fieldName.isEmpty());
    EXPECT_EQ(designer.x, 10);
    EXPECT_EQ(designer.y, 10);
    EXPECT_EQ(designer.color, -16777208);
    EXPECT_EQ(designer.height, -12);
    EXPECT_EQ(designer.name, S("宋体"));
    EXPECT_EQ(designer.style, 0);
    EXPECT_EQ(ReadCardItem(ini, CardItemSection(i), CardPageDefaults()[i]), CardPageDefaults()[i]);
  }
  EXPECT_EQ(ReadCardImage(ini, DefaultCardImage()), QStringLiteral("default.jpg"));
}

// Each table row gives, for the item index of its position, the field name, head and position that
// the card page default must carry.
TEST(CardLayout, TheCardPageDefaultsFollowTheCardTable) {
  const struct {
    const char* field;
    const char* head;
    int x, y;
  } table[] = {{"COName", "", 40, 16},           {"ClientName", "姓名", 212, 61},     {"CODepartment", "", 336, 59},
               {"COHeadship", "", 336, 79},      {"COAddress", "单位地址:", 40, 124}, {"COTel", "办公电话:", 40, 144},
               {"COFax", "办公传真:", 272, 144}, {"MobileTel", "移动电话:", 40, 164}, {"COPost", "单位邮编:", 272, 164},
               {"Email", "电子邮箱:", 40, 184},  {"COWeb", "单位主页:", 40, 204}};
  for (int i = 0; i < kCardItemCount; ++i) {
    const CardItem& d = CardPageDefaults()[i];
    EXPECT_EQ(d.fieldName, QString::fromLatin1(table[i].field));
    EXPECT_EQ(d.head, S(table[i].head));
    EXPECT_EQ(QPoint(d.x, d.y), QPoint(table[i].x, table[i].y));
  }
  // Section names count from one: index 10 gives item11, as index 2 gave item3 above.
  EXPECT_EQ(CardItemSection(10), QStringLiteral("item11"));
}

// Reading default.ini from Cards with the designer default as fallback must yield exactly the card
// page defaults, so the layout file and the table agree on every item.
TEST(CardLayout, TheShippedLayoutIsTheCardTable) {
  vmtest::TempProgramFolder folder({QStringLiteral("Cards")});
  QString path;
  ASSERT_TRUE(ResolveCardFile(QStringLiteral("default.ini"), &path));
  const IniFile ini(path);
  for (int i = 0; i < kCardItemCount; ++i)
    EXPECT_EQ(ReadCardItem(ini, CardItemSection(i), DesignerCardDefault()), CardPageDefaults()[i]) << i;
  EXPECT_EQ(ReadCardImage(ini, QString()), QStringLiteral("default.jpg"));
  // A bare image name resolves to the file of that name under the program folder's Cards
  // directory.
  EXPECT_EQ(CardImagePath(QStringLiteral("default.jpg")), folder.filePath(QStringLiteral("Cards/default.jpg")));
}

// Only a bare, non-blank file name is accepted: empty or all-space names, either kind of path
// separator, a parent reference and a drive path all make ResolveCardFile return false, while a
// leading space inside a name is allowed.
TEST(CardLayout, NamesAreResolvedInsideCards) {
  vmtest::TempProgramFolder folder;
  QDir().mkpath(folder.filePath(QStringLiteral("Cards")));
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"my.ini", true},       {" spaced name.ini", true}, {"", false},
               {"  ", false},          {"../Config.ini", false},   {"..\\Config.ini", false},
               {"/etc/passwd", false}, {"sub/a.ini", false},       {"..", false},
               {"C:\\x.ini", false}};
  for (const auto& c : cases) {
    QString path;
    EXPECT_EQ(ResolveCardFile(QString::fromLatin1(c.name), &path), c.ok) << c.name;
    if (c.ok) {
      // Accepted names must land directly in the Cards folder; the folder taken from CardsFolder()
      // plus a file name is compared with the resolved file's folder, each with a trailing slash.
      EXPECT_EQ(QFileInfo(path).absolutePath() + '/', QFileInfo(CardsFolder() + "x").absolutePath() + '/');
    }
  }
}

// Only Default.jpg and own.jpg exist: a present name resolves as given, default.jpg finds the file
// under the other capitalisation, a name that leaves Cards/ falls back to the default picture, and
// an absent ordinary name gives an empty path.
TEST(CardLayout, ThePictureOfALayoutFallsBackToTheDefaultEitherSpelling) {
  vmtest::TempProgramFolder folder;
  folder.write(QStringLiteral("Cards/Default.jpg"), "jpeg");
  folder.write(QStringLiteral("Cards/own.jpg"), "jpeg");
  const QString alt = folder.filePath(QStringLiteral("Cards/Default.jpg"));
  EXPECT_EQ(CardImagePath(QStringLiteral("own.jpg")), folder.filePath(QStringLiteral("Cards/own.jpg")));
  EXPECT_EQ(CardImagePath(QStringLiteral("default.jpg")), alt);         // the other spelling
  EXPECT_EQ(CardImagePath(QStringLiteral("../secret.jpg")), alt);       // leaves Cards/: the default
  EXPECT_TRUE(CardImagePath(QStringLiteral("missing.jpg")).isEmpty());  // the picture shown stays
}

// Only regular files ending in .ini are listed, sorted so A.ini comes before b.ini; the directory
// folder.ini, the .txt file and the name without extension are left out, and default.ini stays in.
TEST(CardLayout, PresetsAreTheSortedIniFilesOfTheFolder) {
  QTemporaryDir dir;
  for (const char* name : {"b.ini", "A.ini", "c.txt", "default.ini", "noext"})
    QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
  QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
  EXPECT_EQ(ListCardFiles(dir.path()), (QStringList{"A.ini", "b.ini", "default.ini"}));
}

// Each test gets a fresh program folder plus a separate temporary directory that holds the source
// pictures outside it.
class CardPictureTest : public ::testing::Test {
 protected:
  vmtest::TempProgramFolder folder;
  QTemporaryDir elsewhere;
  // Writes the bytes to a file in the outside directory and returns its path; a failed open is
  // recorded without stopping the test.
  QString outside(const char* name, const QByteArray& bytes) {
    const QString path = elsewhere.filePath(QString::fromUtf8(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
};

// A picture from outside Cards is copied there under its own file name, and that name is what
// StoreCardPicture reports.
TEST_F(CardPictureTest, APictureFromElsewhereIsCopiedUnderItsName) {
  QString name, error;
  ASSERT_TRUE(StoreCardPicture(outside("logo.jpg", "one"), &name, &error)) << error.toStdString();
  EXPECT_EQ(name, QStringLiteral("logo.jpg"));
  EXPECT_EQ(ReadBytes(folder.filePath(QStringLiteral("Cards/logo.jpg"))), QByteArray("one"));
}

// When Cards already holds a file of the same name, identical content is reused with no copy made,
// while different content is stored as logo(1).jpg and the original stays untouched.
TEST_F(CardPictureTest, AnIdenticalFileInCardsIsReusedAndADifferentOneKept) {
  folder.write(QStringLiteral("Cards/logo.jpg"), "one");
  QString name, error;
  ASSERT_TRUE(StoreCardPicture(outside("logo.jpg", "one"), &name, &error));
  EXPECT_EQ(name, QStringLiteral("logo.jpg"));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Cards/logo(1).jpg"))));

  ASSERT_TRUE(StoreCardPicture(outside("logo.jpg", "two"), &name, &error));
  EXPECT_EQ(name, QStringLiteral("logo(1).jpg"));
  EXPECT_EQ(ReadBytes(folder.filePath(QStringLiteral("Cards/logo.jpg"))), QByteArray("one"));
  EXPECT_EQ(ReadBytes(folder.filePath(QStringLiteral("Cards/logo(1).jpg"))), QByteArray("two"));
}

// A source that already lies in Cards is neither copied nor renamed, so Cards still holds only
// that one file.
TEST_F(CardPictureTest, APictureAlreadyInCardsStaysWhereItIs) {
  folder.write(QStringLiteral("Cards/in.jpg"), "x");
  QString name, error;
  ASSERT_TRUE(StoreCardPicture(folder.filePath(QStringLiteral("Cards/in.jpg")), &name, &error));
  EXPECT_EQ(name, QStringLiteral("in.jpg"));
  EXPECT_EQ(QDir(folder.filePath(QStringLiteral("Cards"))).entryList(QDir::Files), QStringList{"in.jpg"});
}

// A source that does not exist makes the call return false and fill in the error text.
TEST_F(CardPictureTest, AMissingPictureFailsWithAReason) {
  QString name, error;
  EXPECT_FALSE(StoreCardPicture(elsewhere.filePath(QStringLiteral("gone.jpg")), &name, &error));
  EXPECT_FALSE(error.isEmpty());
}

// ---------------------------------------------------------------- details

TEST(DetailLines, FilledFieldsGiveCaptionColonAndValue) {
  // DetailLines walks this list in order, pairing each field name with its caption.
  const QList<CardField> fields = {{"ClientName", S("姓名")}, {"InputDate", S("登记日期")}, {"Birthday", S("生日")},
                                   {"ComDay", S("纪念日")},   {"COName", S("单位名称")},    {"Email", S("邮箱")},
                                   {"Remark", S("备注")}};
  // Three of the seven values give no line: a null variant, a null QString and an empty string.
  const QHash<QString, QVariant> record = {
      {"ClientName", S("张三")},
      {"InputDate", QDateTime(QDate(2024, 3, 5), QTime(10, 20))},
      {"Birthday", QVariant()},                           // null date: no line
      {"ComDay", QStringLiteral("2001-02-03 00:00:00")},  // a date as SQLite gives it
      {"COName", QString()},                              // empty text: no line
      {"Email", S("a@b.cn")},
      {"Remark", QStringLiteral("")}};
  // DetailLines reads each field through two accessors, one returning the raw QVariant and one its
  // text.
  const auto value = [&](const QString& f) { return record.value(f); };
  const auto text = [&](const QString& f) { return record.value(f).toString(); };
  const QStringList lines = DetailLines(fields, value, text);
  // Four lines remain, in list order; both dates lose their time part, whether given as a
  // QDateTime or as text, and each line ends with " : " and the value.
  ASSERT_EQ(lines.size(), 4);
  // Only the start and the end are checked, so whatever lies between caption and colon is left
  // free.
  EXPECT_TRUE(lines[0].startsWith(S("姓"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(S(" : 张三"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" : 2024-03-05")));
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" : 2001-02-03")));
  EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" : a@b.cn")));
}

}  // namespace

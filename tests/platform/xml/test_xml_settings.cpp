// The XML settings store: the file layout byte for byte, name matching,
// number reading, and what happens to missing and foreign files.

#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/xml/XmlSettings.h"
#include "platform/xml/XmlTree.h"

using vm::XmlSettings;

namespace {

QByteArray Golden(const QString& name) {
  QFile file(qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/tests/platform/xml/data/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class XmlIniTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("smsConfig.xml")); }
  QTemporaryDir dir;
};

TEST_F(XmlIniTest, WritesTheLayoutByteForByte) {
  {
    XmlSettings ini(path());
    ini.WriteString(QStringLiteral("sms_config"), QStringLiteral("sms_name"), QStringLiteral("旧"));
    ini.WriteBool(QStringLiteral("sms_config"), QStringLiteral("sms_rem"), true);
    ini.WriteString(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number"), QStringLiteral("133,153"));
    // Rewriting a key keeps its place.
    ini.WriteString(QStringLiteral("sms_config"), QStringLiteral("sms_name"), QStringLiteral("张三&<李\""));
  }
  EXPECT_EQ(ReadAll(path()), Golden(QStringLiteral("smsConfig-golden.xml")));
}

TEST_F(XmlIniTest, ReadsTheGoldenFileBack) {
  WriteAll(path(), Golden(QStringLiteral("smsConfig-golden.xml")));
  XmlSettings ini(path());
  EXPECT_EQ(ini.ReadString(QStringLiteral("sms_config"), QStringLiteral("sms_name"), QStringLiteral("x")),
            QStringLiteral("张三&<李\""));
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("sms_config"), QStringLiteral("sms_rem"), false));
  EXPECT_EQ(ini.ReadString(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number"), {}),
            QStringLiteral("133,153"));
}

TEST_F(XmlIniTest, MissingFileGivesDefaultsAndIsWrittenWhenOnlyRead) {
  {
    XmlSettings ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("sms_config"), QStringLiteral("sms_name"), QStringLiteral("默认")),
              QStringLiteral("默认"));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("sms_config"), QStringLiteral("sms_rem"), false));
    EXPECT_FALSE(QFile::exists(path()));
  }
  EXPECT_EQ(ReadAll(path()), Golden(QStringLiteral("xmlini-empty.xml")));
}

TEST_F(XmlIniTest, EmptyValueIsNotTheDefault) {
  XmlSettings ini(path());
  ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QString());
  EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QString());
}

TEST_F(XmlIniTest, NamesAreCaseSensitive) {
  {
    XmlSettings ini(path());
    ini.WriteString(QStringLiteral("sec"), QStringLiteral("key"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("SEC"), QStringLiteral("key"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("sec"), QStringLiteral("KEY"), QStringLiteral("3"));
  }
  XmlSettings ini(path());
  EXPECT_EQ(ini.ReadString(QStringLiteral("sec"), QStringLiteral("key"), {}), QStringLiteral("1"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("SEC"), QStringLiteral("key"), {}), QStringLiteral("2"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("sec"), QStringLiteral("KEY"), {}), QStringLiteral("3"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Sec"), QStringLiteral("key"), QStringLiteral("none")),
            QStringLiteral("none"));
  ASSERT_TRUE(ini.Document().hasRoot());
  EXPECT_EQ(ini.Document().root().children.size(), 2u);
}

TEST_F(XmlIniTest, ForeignRootReadsAsDefaultsAndIsReplacedAtTheFirstWrite) {
  WriteAll(path(),
           "<?xml version=\"1.0\"?><Other><Section SectionName=\"s\"><Key KeyName=\"k\" KeyValue=\"v\"/>"
           "</Section></Other>");
  {
    XmlSettings ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("1"));
  }
  EXPECT_EQ(ReadAll(path()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Xmlini>\r\n"
                                        "  <Section SectionName=\"s\">\r\n    <Key KeyName=\"n\" KeyValue=\"1\"/>\r\n"
                                        "  </Section>\r\n</Xmlini>\r\n"));
}

TEST_F(XmlIniTest, ForeignRootOnlyReadIsSavedAsAnEmptyStore) {
  WriteAll(path(), "<Other/>");
  { XmlSettings ini(path()); }
  EXPECT_EQ(ReadAll(path()), Golden(QStringLiteral("xmlini-empty.xml")));
}

// A store that cannot be parsed still holds the account, the signature and
// the prefix lists: it is moved aside whole, never written over, and the
// user hears of it once.
TEST_F(XmlIniTest, DamagedFilesAreKeptAsideAndNeverOverwritten) {
  QByteArray good;
  {
    XmlSettings ini(path());
    ini.WriteString(QStringLiteral("sms_config"), QStringLiteral("sms_name"), QStringLiteral("demo"));
    ini.WriteString(QStringLiteral("sms_filter1"), QStringLiteral("sms_filter_number"), QStringLiteral("133,153"));
  }
  good = ReadAll(path());
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"a stray ampersand typed by hand", QByteArray(good).replace("demo", "de&mo")},
      {"cut short", good.left(good.size() / 2)},
      {"a raw control character", QByteArray(good).replace("demo", "de\x0Bmo")},
      {"no root closed", "<Xmlini><Section SectionName=\"s\">"},
      {"a document type definition",
       QByteArray(good).replace("<Xmlini>",
                                "<!DOCTYPE Xmlini [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\r\n<Xmlini>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    WriteAll(path(), c.bytes);
    QStringList told;
    XmlSettings::SetDamagedNotice(
        [&](const QString& file, const QString& keptAs, const QString& reason) { told << file << keptAs << reason; });
    QString keptAs;
    {
      XmlSettings ini(path());
      EXPECT_EQ(ini.ReadString(QStringLiteral("sms_config"), QStringLiteral("sms_name"), QStringLiteral("d")),
                QStringLiteral("d"));
      keptAs = ini.KeptAs();
      ini.WriteString(QStringLiteral("sms_config"), QStringLiteral("sms_sign"), QStringLiteral("新"));
    }
    XmlSettings::SetDamagedNotice(nullptr);
    ASSERT_FALSE(keptAs.isEmpty());
    EXPECT_EQ(QFileInfo(keptAs).absolutePath(), QFileInfo(path()).absolutePath());
    EXPECT_EQ(ReadAll(keptAs), c.bytes);  // every byte of the damaged file kept
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(told[0], path());
    EXPECT_EQ(told[1], keptAs);
    EXPECT_FALSE(told[2].isEmpty());
    // Said in Chinese: the reader's own sentence is English.
    EXPECT_FALSE(
        QString(told[2]).remove(QStringLiteral("DOCTYPE")).contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))))
        << told[2].toStdString();
    // The store goes on in a fresh file beside it.
    EXPECT_EQ(XmlSettings(path()).ReadString(QStringLiteral("sms_config"), QStringLiteral("sms_sign"), {}),
              QStringLiteral("新"));
  }
}

TEST_F(XmlIniTest, AnEmptyFileIsAnEmptyStoreAndNothingIsMovedAside) {
  WriteAll(path(), "");
  {
    XmlSettings ini(path());
    EXPECT_TRUE(ini.KeptAs().isEmpty());
  }
  EXPECT_EQ(ReadAll(path()), Golden(QStringLiteral("xmlini-empty.xml")));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Something there that cannot be read (here a folder by the file's name)
// cannot be moved aside as a file would; it is left as it is.
TEST_F(XmlIniTest, AnUnreadableFileIsLeftAloneAndToldOnce) {
  ASSERT_TRUE(QDir().mkpath(path()));
  WriteAll(path() + QStringLiteral("/inside"), "<Xmlini/>");
  int told = 0;
  XmlSettings::SetDamagedNotice([&](const QString&, const QString& keptAs, const QString&) {
    ++told;
    EXPECT_TRUE(keptAs.isEmpty());
  });
  for (int i = 0; i < 2; ++i) {
    XmlSettings ini(path());
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
    QString error;
    EXPECT_FALSE(ini.Save(&error));
    EXPECT_FALSE(error.isEmpty());
  }
  XmlSettings::SetDamagedNotice(nullptr);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(QFileInfo(path()).isDir());
  EXPECT_TRUE(QFile::exists(path() + QStringLiteral("/inside")));
}

// Characters XML 1.0 cannot carry would make the file unreadable for good.
TEST_F(XmlIniTest, ControlCharactersAreDroppedSoTheFileStaysReadable) {
  {
    XmlSettings ini(path());
    ini.WriteString(QStringLiteral("s"), QStringLiteral("sign"),
                    QStringLiteral("【甲\x0B乙\x01】\t") + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("丙😀"));
  }
  int told = 0;
  XmlSettings::SetDamagedNotice([&](const QString&, const QString&, const QString&) { ++told; });
  XmlSettings ini(path());
  XmlSettings::SetDamagedNotice(nullptr);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("sign"), {}), QStringLiteral("【甲乙】\t丙😀"));
}

TEST(XmlAllowedText, CountsWhatItDrops) {
  int removed = -1;
  EXPECT_EQ(vm::XmlAllowedText(QStringLiteral("a\r\nb\tc"), &removed), QStringLiteral("a\r\nb\tc"));
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(vm::XmlAllowedText(QStringLiteral("\x01"
                                              "a"
                                              "\x1F") +
                                   QChar(0xDC00) + QChar(0xFFFF),
                               &removed),
            QStringLiteral("a"));
  EXPECT_EQ(removed, 4);
}

// Element text keeps quotes, line feeds and tabs as they are; attribute
// values turn them into references so a reader's normalisation keeps them.
TEST(XmlEscaped, TextAndAttributesEscapeWhatTheirPlaceNeeds) {
  struct Case {
    QString raw;
    const char* text;
    const char* attribute;
  };
  const Case cases[] = {
      {QStringLiteral("a&b<c>d"), "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {QStringLiteral("\"q\" 'a'"), "\"q\" 'a'", "&quot;q&quot; 'a'"},
      {QStringLiteral("1\r\n2\t3"), "1&#13;\n2\t3", "1&#13;&#10;2&#9;3"},
      {QStringLiteral("甲\x01乙") + QChar(0xD800) + QStringLiteral("😀"), "甲乙😀", "甲乙😀"},
      {QString(), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vm::XmlEscaped(c.raw, false), QString::fromUtf8(c.text)) << c.raw.toStdString();
    EXPECT_EQ(vm::XmlEscaped(c.raw, true), QString::fromUtf8(c.attribute)) << c.raw.toStdString();
  }
  // The SMS requests write what GBK cannot hold as references.
  const auto notAscii = [](char32_t code) { return code >= 0x80; };
  EXPECT_EQ(vm::XmlEscaped(QStringLiteral("a&甲😀"), false, notAscii), QStringLiteral("a&amp;&#30002;&#128512;"));
}

TEST_F(XmlIniTest, ForeignLineEndsAndIndentAreRead) {
  WriteAll(path(),
           "<Xmlini>\n\t<Section SectionName=\"s\">\n\t\t<Key KeyName=\"k\" KeyValue=\" a b \"/>\n"
           "\t</Section>\n</Xmlini>");
  XmlSettings ini(path());
  EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral(" a b "));
}

struct IntegerCase {
  const char* stored;
  int defaultValue;
  int expected;
};

TEST_F(XmlIniTest, ReadIntegerAndReadBool) {
  const IntegerCase cases[] = {
      {"0x1F", 7, 31}, {"0X1f", 7, 31}, {"$1F", 7, 31}, {"42", 7, 42}, {"-3", 7, -3},
      {"0x", 7, 7},    {"abc", 7, 7},   {"", 7, 7},     {"1.5", 7, 7}, {"0xZZ", 7, 7},
  };
  XmlSettings ini(path());
  for (const IntegerCase& c : cases) {
    ini.WriteString(QStringLiteral("n"), QStringLiteral("v"), QString::fromUtf8(c.stored));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("n"), QStringLiteral("v"), c.defaultValue), c.expected) << c.stored;
  }
  const struct {
    const char* stored;
    bool defaultValue;
    bool expected;
  } bools[] = {{"2", false, true}, {"0", true, false}, {"1", false, true}, {"abc", true, true}, {"abc", false, false}};
  for (const auto& c : bools) {
    ini.WriteString(QStringLiteral("b"), QStringLiteral("v"), QString::fromUtf8(c.stored));
    EXPECT_EQ(ini.ReadBool(QStringLiteral("b"), QStringLiteral("v"), c.defaultValue), c.expected) << c.stored;
  }
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("b"), QStringLiteral("missing"), true));
}

TEST_F(XmlIniTest, TextSurvivesAWriteAndARead) {
  const QString values[] = {QStringLiteral("蓝栎短信 签名"), QStringLiteral("a\r\nb\tc"), QStringLiteral("'\"&<>")};
  {
    XmlSettings ini(path());
    for (int i = 0; i < 3; ++i) ini.WriteString(QStringLiteral("t"), QString::number(i), values[i]);
  }
  XmlSettings ini(path());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ini.ReadString(QStringLiteral("t"), QString::number(i), {}), values[i]);
}

TEST_F(XmlIniTest, ASectionHoldingAnotherElementWithTheKeyNameGetsNoSecondKey) {
  WriteAll(path(), "<Xmlini><Section SectionName=\"s\"><Note KeyName=\"k\"/></Section></Xmlini>");
  XmlSettings ini(path());
  ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
}

}  // namespace

#include "tests/support/FailingWrites.h"

namespace {
TEST_F(XmlIniTest, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
  {
    XmlSettings ini(path());
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("old"));
  }
  const QByteArray before = ReadAll(path());
  XmlSettings ini(path());
  ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("new"));
  QString error;
  bool saved = true;
  {
    vmtest::FailingWrites full;
    ASSERT_TRUE(full.active());
    saved = ini.Save(&error);
  }
  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadAll(path()), before);
}
}  // namespace

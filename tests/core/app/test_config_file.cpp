// Config.ini: defaults, odd stored values, a save that leaves other windows'
// keys alone, and the first-run step.
#include "core/app/ConfigFile.h"
#include "platform/files/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/SystemHelpers.h"
#include "platform/text/Gbk.h"
#include "tests/support/FailingWrites.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

// This sits in the global namespace beside QString, so argument lookup finds it and failure
// messages print QString values as quoted text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Each test gets a fresh temporary folder. ConfigFilePath derives the file's path from that
// folder, which is given with a trailing slash.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  QString folder() const { return m_dir.path() + '/'; }
  QString path() const { return ConfigFilePath(folder()); }
  // The bytes are written unchanged, so a test controls the encoding, line endings and spacing
  // exactly.
  void writeRaw(const QByteArray& bytes) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A missing file reads as an empty array.
  QByteArray readRaw() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The folder is passed separately because defaults are built from it; the default BakPath is
  // expected to be folder() + "DatBak".
  void load(MainWindowSettings* layout, ProgramOptionsRecord* options) {
    LoadConfigFile(path(), folder(), layout, options);
  }
  QTemporaryDir m_dir;
};

// Both structs are pre-set to 99 to show that a missing file still overwrites the fields with
// defaults instead of leaving them.
TEST_F(ConfigFileTest, MissingFileGivesEveryDefault) {
  MainWindowSettings l;
  ProgramOptionsRecord o;
  o.PromptSeconds = 99;
  l.Top = 99;
  load(&l, &o);

  EXPECT_FALSE(l.Maximized);
  EXPECT_EQ(l.Top, 10);
  EXPECT_EQ(l.Left, 10);
  EXPECT_EQ(l.Width, 792);
  EXPECT_EQ(l.Height, 554);
  EXPECT_TRUE(l.ToolEnable && l.StateEnable && l.FindEnable && l.TreeEnable && l.GridEnable && l.DisplayEnable &&
              l.FilterEnable && l.ToolCaption && l.FloatForm && l.GridPosition);
  EXPECT_FALSE(l.CalendarBar);
  EXPECT_EQ(PageStyleName(*l.PageStyle), QStringLiteral("UltraFlat"));
  EXPECT_EQ(SkinName(*l.Skin), QStringLiteral("Office11Adaptive"));
  EXPECT_EQ(l.SortTerms, QStringLiteral("ClientSName"));
  EXPECT_EQ(l.Edit1 + l.Edit2 + l.Edit3 + l.Edit4, QStringLiteral("MobileTel") + "MobileTel2" + "COTel" + "COFax");
  EXPECT_EQ(l.CardModel, QStringLiteral("Com"));
  EXPECT_EQ(l.CardStyle, QStringLiteral("default.ini"));
  EXPECT_EQ(l.ImagePosition, 168);
  EXPECT_EQ(l.TreeWidth, 160);
  EXPECT_EQ(l.iCalHeigh, 136);
  EXPECT_TRUE(l.First);
  EXPECT_TRUE(l.EditState);
  // The default backup list holds one empty name, not zero entries.
  EXPECT_EQ(l.BakFiles, QStringList{QString()});

  EXPECT_EQ(o.BirthdayRemindDays, 7);
  EXPECT_EQ(o.PMinute, 5);
  EXPECT_EQ(o.PromptSeconds, 10);
  EXPECT_EQ(o.WavPath, QStringLiteral("sound\\remind.wav"));
  EXPECT_EQ(o.AutoIDFormat, QStringLiteral("A%.4d"));
  EXPECT_EQ(o.AutoIDCount, 0);
  EXPECT_EQ(o.MinIconType, 6);
  EXPECT_EQ(o.BakNumber, 1);
  EXPECT_EQ(o.BakPath, folder() + "DatBak");
  EXPECT_TRUE(o.IsVMessage && o.IsRemind && o.IsCheckUpdate && o.CheckSameNumber && o.CheckMobileValid && o.IsWav &&
              o.IsViewSplash && o.IsShowMinIcon && o.IsShowMsgSort && o.cnBirthdayRemind && o.IsViewSysNode &&
              o.RemindViewCnday && o.IsMinIcon && o.isConColor);
  EXPECT_FALSE(o.IsStartLoad || o.IsSortSeach || o.IsShowMsgMob || o.UDiskSave || o.Compact || o.IsShowLogin);
  EXPECT_TRUE(o.MainCaption.isEmpty());
}

// ---- stored values, odd and ordinary ----

struct ValueCase {
  // The name becomes part of the generated test name, so it must be a valid identifier.
  const char* name;
  const char* file;  // Config.ini text
  std::function<void(const MainWindowSettings&, const ProgramOptionsRecord&)> check;
};
// This lets gtest show the case name instead of the struct's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class StoredValues : public ConfigFileTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(StoredValues, ReadAsTheProgramExpects) {
  // The case text is a UTF-8 literal re-encoded to GBK, so non-ASCII values reach the loader in
  // the encoding it reads.
  writeRaw(ToGbk(QString::fromUtf8(GetParam().file)));  // INI files are GBK
  MainWindowSettings l;
  ProgramOptionsRecord o;
  load(&l, &o);
  GetParam().check(l, o);
}

// The body may hold several statements separated by semicolons; a comma outside parentheses would
// split the macro argument. The void casts keep cases that check only one struct free of
// unused-parameter warnings.
#define CHECK(body)                                                \
  [](const MainWindowSettings& l, const ProgramOptionsRecord& o) { \
    (void)l;                                                       \
    (void)o;                                                       \
    body;                                                          \
  }

// Examples: BakNumber 11 falls back to 1, so only bakfile1 is read. Skin 7 loads as 10 and
// PageStyle 7 as 6. DlgAutoCloseTime fills PromptSeconds: blank or non-numeric text gives the
// default, negative gives 0 and a huge value is clamped. Names match in any letter case and values
// lose their surrounding spaces. IsVMessage defaults to true, so "yes" shows only that non-numeric
// text does not turn it off.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValues,
    ::testing::Values(
        ValueCase {
          "BakNumberAboveTenReadsAsOne", "[DBAct]\r\nBakNumber=11\r\n[DBfiles]\r\nbakfile1=a.bak\r\nbakfile2=b.bak\r\n",
              CHECK(EXPECT_EQ(o.BakNumber, 1); EXPECT_EQ(l.BakFiles, QStringList{"a.bak"}))
        },
        ValueCase {
          "BakNumberTenReadsTenFiles", "[DBAct]\r\nBakNumber=10\r\n[DBfiles]\r\nbakfile10=j.bak\r\n",
              CHECK(EXPECT_EQ(o.BakNumber, 10); ASSERT_EQ(l.BakFiles.size(), 10);
                    EXPECT_EQ(l.BakFiles[9], QStringLiteral("j.bak")))
        },
        ValueCase {
          "UnknownSkinIsNoSkin", "[View]\r\nSkin=7\r\n",
              CHECK(EXPECT_EQ(*l.Skin, 10); EXPECT_EQ(SkinName(*l.Skin), QStringLiteral("Default")))
        },
        ValueCase{"KnownSkin", "[View]\r\nSkin=3\r\n", CHECK(EXPECT_EQ(SkinName(*l.Skin), QStringLiteral("Dream")))},
        ValueCase{"UnknownPageStyleIsUltraFlat", "[View]\r\nPageStyle=7\r\n", CHECK(EXPECT_EQ(*l.PageStyle, 6))},
        ValueCase{"OneNotePageStyle", "[View]\r\nPageStyle=10\r\n",
                  CHECK(EXPECT_EQ(PageStyleName(*l.PageStyle), QStringLiteral("OneNote")))},
        ValueCase {
          "NotANumberGivesDefault", "[Others]\r\nDlgAutoCloseTime=abc\r\nPMinute=\r\n",
              CHECK(EXPECT_EQ(o.PromptSeconds, 10); EXPECT_EQ(o.PMinute, 5))
        },
        ValueCase{"ZeroPromptSecondsKept", "[Others]\r\nDlgAutoCloseTime=0\r\n", CHECK(EXPECT_EQ(o.PromptSeconds, 0))},
        ValueCase{"HugePromptSecondsClamped", "[Others]\r\nDlgAutoCloseTime=2147483647\r\n",
                  CHECK(EXPECT_EQ(o.PromptSeconds, kMaxPromptSeconds))},
        ValueCase{"NegativePromptSecondsNeverClose", "[Others]\r\nDlgAutoCloseTime=-5\r\n",
                  CHECK(EXPECT_EQ(o.PromptSeconds, 0))},
        ValueCase{"RemindPageOutOfRange", "[Others]\r\nRemindPageIndex=5\r\n", CHECK(EXPECT_EQ(o.RemindPageIndex, 0))},
        ValueCase{"RemindPageInRange", "[Others]\r\nRemindPageIndex=4\r\n", CHECK(EXPECT_EQ(o.RemindPageIndex, 4))},
        ValueCase{"BackupOptionOutOfRange", "[DBAct]\r\nOption=-1\r\n", CHECK(EXPECT_EQ(o.BackupOption, 0))},
        ValueCase {
          "BooleanAnyNonZero", "[Others]\r\nIsWav=2\r\nIsRemind=0\r\nIsShowLogin=1\r\nIsVMessage=yes\r\n",
              CHECK(EXPECT_TRUE(o.IsWav); EXPECT_FALSE(o.IsRemind); EXPECT_TRUE(o.IsShowLogin);
                    EXPECT_TRUE(o.IsVMessage))
        },
        ValueCase {
          "Maximized", "[Path]\r\nWindowState=wsMaximized\r\nTop=3\r\nWidth=1200\r\n",
              CHECK(EXPECT_TRUE(l.Maximized); EXPECT_EQ(l.Top, 3); EXPECT_EQ(l.Width, 1200))
        },
        ValueCase{"OtherWindowStateIsNormal", "[Path]\r\nWindowState=wsMinimized\r\n",
                  CHECK(EXPECT_FALSE(l.Maximized))},
        ValueCase {
          "CaseOfNamesIgnored", "[others]\r\nmaincaption= 总部 \r\n[VIEW]\r\ntabcard=0\r\n",
              CHECK(EXPECT_EQ(o.MainCaption, QStringLiteral("总部")); EXPECT_FALSE(l.TabCard))
        },
        ValueCase {
          "PanelsAndStrings",
              "[CalendarBar]\r\nEnable=1\r\n[FloatForm]\r\nEnable=0\r\n[Line]\r\nRank=ClientName DESC\r\n"
              "[Custom]\r\nEdit3=HomeTel\r\n[Remind]\r\nBirthday=30\r\n[Others]\r\nAutoIDFormat=K%.6d\r\n",
              CHECK(EXPECT_TRUE(l.CalendarBar); EXPECT_FALSE(l.FloatForm);
                    EXPECT_EQ(l.SortTerms, QStringLiteral("ClientName DESC"));
                    EXPECT_EQ(l.Edit3, QStringLiteral("HomeTel")); EXPECT_EQ(o.BirthdayRemindDays, 30);
                    EXPECT_EQ(o.AutoIDFormat, QStringLiteral("K%.6d")))
        }),
    [](const auto& info) { return std::string(info.param.name); });

// The expected caption is the first kMaxMainCaptionLength QString characters of the decoded text,
// so the cut is counted after GBK decoding.
TEST_F(ConfigFileTest, HugeMainCaptionIsCut) {
  const QString caption = QStringLiteral("分公司").repeated(2 * 1024 * 1024);  // 6 M characters, 12 MB of GBK
  writeRaw("[Others]\r\nMainCaption=" + ToGbk(caption) + "\r\n");
  MainWindowSettings l;
  ProgramOptionsRecord o;
  load(&l, &o);
  EXPECT_EQ(o.MainCaption, caption.left(kMaxMainCaptionLength));
}

// Worked cases: 2000 in a window of 1000 falls back to 160 and 120 in 100 does too. 200 in 1000 is
// kept, and 1000 in 1000 is kept because a width equal to the window's is not too wide.
TEST(TreeWidth, NarrowWindowFallsBackTo160) {
  struct Case {
    int stored, window, expected;
  };
  for (const Case& c : {Case{2000, 1000, 160}, Case{200, 1000, 200}, Case{1000, 1000, 1000}, Case{120, 100, 160}})
    EXPECT_EQ(EffectiveTreeWidth(c.stored, c.window), c.expected) << c.stored << " in " << c.window;
}

// ---- saving ----

TEST_F(ConfigFileTest, SaveKeepsKeysOfOtherWindowsByteForByte) {
  // These bytes use spaces around a value and contain a comment line, a section with non-ASCII
  // names in GBK, and an Others key the program does not own.
  const QByteArray fpath = "[FPath]\r\nTop = 200 \r\nLeft=7\r\n; placed by hand\r\n";
  const QByteArray foreign = ToGbk(QStringLiteral("[我的设置]\r\n名字=张三\r\n\r\n"));
  const QByteArray others = "[Others]\r\nPluginKey=keep me\r\nIsWav=0\r\n";
  writeRaw(fpath + foreign + others);

  MainWindowSettings l;
  ProgramOptionsRecord o;
  load(&l, &o);
  EXPECT_FALSE(o.IsWav);
  o.IsWav = true;
  o.PromptSeconds = 3;
  ASSERT_TRUE(SaveConfigFile(path(), l, o));

  const QByteArray saved = readRaw();
  // Everything before the sections being saved must come back byte for byte, so the save rewrites
  // only the keys it owns.
  EXPECT_TRUE(saved.startsWith(fpath + foreign)) << saved.left(200).toStdString();
  EXPECT_TRUE(saved.contains("PluginKey=keep me\r\n"));
  const IniFile ini(path());
  // The boolean is written as "1", and PromptSeconds is written under the DlgAutoCloseTime key.
  EXPECT_EQ(ini.readString("Others", "IsWav"), QStringLiteral("1"));
  EXPECT_EQ(ini.readInteger("Others", "DlgAutoCloseTime", -1), 3);
  // IniFile trims the stored " 200 " and reads it as the integer 200.
  EXPECT_EQ(ini.readInteger("FPath", "Top", -1), 200);
}

TEST_F(ConfigFileTest, SaveThenLoadGivesTheSameValues) {
  MainWindowSettings l;
  ProgramOptionsRecord o;
  l.Maximized = true;
  l.Top = 33;
  l.Width = 1111;
  l.TreeWidth = 222;
  l.CalendarBar = true;
  l.FindPosition = true;
  l.TabDetail = false;
  l.SortTerms = QStringLiteral("ClientName ASC /AutoID DESC");
  l.BakFiles = {QStringLiteral("一.bak"), QStringLiteral("二.bak")};
  // PageStyle and Skin are dereferenced and reset elsewhere in this file, yet plain integers can
  // be assigned to them.
  l.PageStyle = 9;
  l.Skin = 5;
  o.BakNumber = 2;
  o.MainCaption = QStringLiteral("北京分公司");
  o.WavPath = QStringLiteral("D:\\声音\\叮.wav");
  o.PMinute = 30;
  o.AutoIDCount = 1001;
  o.IsSortSeach = true;
  o.UDiskSave = true;
  ASSERT_TRUE(SaveConfigFile(path(), l, o));

  MainWindowSettings l2;
  ProgramOptionsRecord o2;
  load(&l2, &o2);
  EXPECT_TRUE(l2.Maximized);
  EXPECT_EQ(l2.Top, 33);
  EXPECT_EQ(l2.Width, 1111);
  EXPECT_EQ(l2.TreeWidth, 222);
  EXPECT_TRUE(l2.CalendarBar);
  EXPECT_TRUE(l2.FindPosition);
  EXPECT_FALSE(l2.TabDetail);
  EXPECT_EQ(l2.SortTerms, l.SortTerms);
  EXPECT_EQ(l2.BakFiles, l.BakFiles);
  EXPECT_EQ(l2.PageStyle, 9);
  EXPECT_EQ(l2.Skin, 5);
  EXPECT_EQ(o2.MainCaption, o.MainCaption);
  EXPECT_EQ(o2.WavPath, o.WavPath);
  EXPECT_EQ(o2.PMinute, 30);
  EXPECT_EQ(o2.AutoIDCount, 1001);
  EXPECT_TRUE(o2.IsSortSeach);
  EXPECT_TRUE(o2.UDiskSave);
  // Stored as GBK like every INI file of the program.
  EXPECT_TRUE(readRaw().contains(ToGbk(QStringLiteral("MainCaption=北京分公司"))));
}

// Saving default structs into a folder with no file must produce Custom as the first section and
// leave out the View First key.
TEST_F(ConfigFileTest, NewFileStartsWithCustomAndWritesNoFirstKey) {
  ASSERT_TRUE(SaveConfigFile(path(), MainWindowSettings{}, ProgramOptionsRecord{}));
  const IniFile ini(path());
  EXPECT_EQ(ini.readSections().value(0), QStringLiteral("Custom"));
  EXPECT_FALSE(ini.valueExists("View", "First"));
  EXPECT_EQ(ini.readString("View", "Skin"), QStringLiteral("1"));
  EXPECT_EQ(ini.readString("Others", "DlgAutoCloseTime"), QStringLiteral("10"));
  // The "missing" fallback is not returned, so bakfile1 exists with an empty value, written from
  // the one empty default name.
  EXPECT_EQ(ini.readString("DBfiles", "bakfile1", "missing"), QString());
}

// Skin 7 is loaded as 10 and saved as 10. PageStyle 8 is loaded and then cleared.
TEST_F(ConfigFileTest, UnknownSkinIsSavedAsNoSkinAndUntickedGroupsAreNotWritten) {
  writeRaw("[View]\r\nSkin=7\r\nPageStyle=8\r\n");
  MainWindowSettings l;
  ProgramOptionsRecord o;
  load(&l, &o);
  l.PageStyle.reset();  // no style item ticked
  ASSERT_TRUE(SaveConfigFile(path(), l, o));
  const IniFile ini(path());
  EXPECT_EQ(ini.readString("View", "Skin"), QStringLiteral("10"));
  // The cleared style writes nothing, so the 8 already in the file stays.
  EXPECT_EQ(ini.readString("View", "PageStyle"), QStringLiteral("8"));
}

TEST_F(ConfigFileTest, UnwritableFileReportsFailure) {
  // The folders in this path do not exist, so the save must fail and fill the error text.
  const QString badPath = folder() + "no/such/folder/Config.ini";
  QString error;
  EXPECT_FALSE(SaveConfigFile(badPath, MainWindowSettings{}, ProgramOptionsRecord{}, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ConfigFileTest, FullDiskKeepsTheOldFileAndReportsFailure) {
  MainWindowSettings l;
  ProgramOptionsRecord o;
  o.MainCaption = QStringLiteral("旧标题");
  ASSERT_TRUE(SaveConfigFile(path(), l, o));
  const QByteArray before = readRaw();
  l.Top = 300;
  o.MainCaption = QStringLiteral("新标题");
  QString error;
  // saved starts true, so the EXPECT_FALSE below proves the call itself returned false.
  bool saved = true;
  {
    // full lives only inside this block, so the byte limit ends before the file is read back and
    // compared.
    vmtest::FailingWrites full(before.size() / 2);  // part of the new text fits
    ASSERT_TRUE(full.active());
    saved = SaveConfigFile(path(), l, o, &error);
  }
  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.isEmpty());
  // The file must match the earlier save byte for byte, so a failed write never replaces the old
  // file.
  EXPECT_EQ(readRaw(), before);
}

// A caption with a character GBK lacks would come back with '?' in it: it
// is not stored, the old caption stays, the rest of the save goes ahead and
// the caller hears which key was refused.
TEST_F(ConfigFileTest, ValueGbkCannotHoldIsRefusedTheRestIsSaved) {
  // The first save stores a caption GBK can hold, so there is an old value to keep.
  MainWindowSettings l;
  ProgramOptionsRecord o;
  o.MainCaption = QStringLiteral("北京分公司");
  ASSERT_TRUE(SaveConfigFile(path(), l, o));
  o.MainCaption = QStringLiteral("Straße 1");
  l.Top = 321;
  QString error;
  // The call reports failure even though other keys, such as Top = 321, are still written.
  EXPECT_FALSE(SaveConfigFile(path(), l, o, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("MainCaption"))) << error.toStdString();
  MainWindowSettings l2;
  ProgramOptionsRecord o2;
  load(&l2, &o2);
  EXPECT_EQ(o2.MainCaption, QStringLiteral("北京分公司"));
  EXPECT_EQ(l2.Top, 321);
}

// ---- first run ----

struct FirstRunCase {
  // file is written as raw ASCII with no GBK step, and firstAfter is compared as Latin-1 text.
  const char* name;
  const char* file;
  bool online;
  const char* opened;      // the address handed to the desktop, nullptr when none
  const char* firstAfter;  // [View] First afterwards, "" when absent
};
void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.name; }

class FirstRun : public ConfigFileTest, public ::testing::WithParamInterface<FirstRunCase> {
 protected:
  // The internet override is cleared after each case so that later tests see the real connection
  // state.
  void TearDown() override { SetInternetConnectedOverride(std::nullopt); }
};

TEST_P(FirstRun, OpensTheConfiguredUsagePageOnceWhenOnline) {
  const FirstRunCase& c = GetParam();
  writeRaw(c.file);
  SetInternetConnectedOverride(c.online);
  // ShellHook records what would be handed to the desktop, so nothing is actually opened.
  ShellHook shell;
  IniFile ini(path());
  // The step returns true only when it opened the page.
  EXPECT_EQ(RunFirstRunStep(ini), c.opened != nullptr);
  ASSERT_EQ(shell.calls().size(), c.opened ? 1 : 0);
  if (c.opened) {
    EXPECT_EQ(shell.calls()[0].target, QString::fromLatin1(c.opened));
  }
  EXPECT_EQ(IniFile(path()).readString("View", "First"), QString::fromLatin1(c.firstAfter));
}

// PAGE is pasted into the case texts by adjacent-literal concatenation and is undefined after the
// table.
#define PAGE "https://crm.vendor-site.cn/products/vomarkcrm/count.html"
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRun,
    ::testing::Values(
        // Nothing is opened by default: the page is a setting, empty until set.
        FirstRunCase{"NoPageSetOpensNothing", "[Path]\r\nTop=1\r\n", true, nullptr, ""},
        FirstRunCase{"EmptyPageOpensNothing", "[View]\r\nFirst=1\r\nUsagePage=\r\n", true, nullptr, "1"},
        FirstRunCase{"PlaceholderPageOpensNothing",
                     "[View]\r\nFirst=1\r\nUsagePage=https://vomarkcrm.example.org/products/vomarkcrm/count.html\r\n",
                     true, nullptr, "1"},
        FirstRunCase{"NotAWebAddressOpensNothing", "[View]\r\nFirst=1\r\nUsagePage=file:///etc/passwd\r\n", true,
                     nullptr, "1"},
        FirstRunCase{"OnlineWithPageNoFirstKey", "[View]\r\nUsagePage=" PAGE "\r\n", true, PAGE, "0"},
        FirstRunCase{"OnlineFirstOn", "[View]\r\nFirst=1\r\nUsagePage= " PAGE " \r\n", true, PAGE, "0"},
        FirstRunCase{"OfflineKeyStays", "[View]\r\nFirst=1\r\nUsagePage=" PAGE "\r\n", false, nullptr, "1"},
        FirstRunCase{"AlreadyDone", "[View]\r\nFirst=0\r\nUsagePage=" PAGE "\r\n", true, nullptr, "0"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef PAGE

// Placeholder addresses are empty text, the reserved example, test and invalid names in any letter
// case, localhost, non-web schemes and a missing host. A numeric host and a name that only
// contains "example" are real addresses.
TEST(UsagePage, PlaceholderAddresses) {
  const struct {
    const char* url;
    bool placeholder;
  } cases[] = {
      {"", true},
      {"https://vomarkcrm.example.org/products/vomarkcrm/count.html", true},
      {"http://example.com/", true},
      {"https://www.EXAMPLE.net/x", true},
      {"https://crm.test/count.html", true},
      {"https://count.invalid/", true},
      {"https://site.example/", true},
      {"http://localhost/count.html", true},
      {"mailto:crm@vendor-site.cn", true},
      {"javascript:alert(1)", true},
      {"https:///count.html", true},
      {"https://crm.vendor-site.cn/products/vomarkcrm/count.html", false},
      {"http://192.0.2.7/count.html", false},
      {"https://notexample.org/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlaceholderAddress(QString::fromLatin1(c.url)), c.placeholder) << c.url;
}

}  // namespace

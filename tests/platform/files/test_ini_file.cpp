/*
 * Tests vm::IniFile against real files: each test writes raw bytes into its own temporary folder,
 * opens an IniFile on that path, and checks both what the read methods return and the exact bytes
 * left on disk. The byte-level comparisons require a write to change only its own line and to keep
 * comments, blank separators and the file's line endings. Several tests put two objects on one
 * path, or turn write-through off so changes wait for updateFile. The failure tests require the
 * old file to stay whole, and no temporary file to remain, when a save cannot complete.
 */
#include "platform/files/IniFile.h"

#include "platform/text/Gbk.h"
#include "tests/support/FailingWrites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh QTemporaryDir, which is removed with its contents when the fixture is
// destroyed, so no file from one test reaches another.
class IniFileTest : public ::testing::Test {
 protected:
  // Absolute path of a file inside the test's temporary folder; most tests use the default name.
  QString path(const QString& name = QStringLiteral("Config.ini")) const { return m_dir.filePath(name); }

  // ASSERT_TRUE inside a void helper returns from the helper only, so a failed open records a
  // failure but the test itself goes on.
  void writeBytes(const QByteArray& bytes, const QString& name = QStringLiteral("Config.ini")) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile is closed when it leaves scope, so the bytes are on disk before the IniFile under
    // test opens the path.
    file.write(bytes);
  }

  QByteArray readBytes(const QString& name = QStringLiteral("Config.ini")) const {
    QFile file(path(name));
    // A file that cannot be opened yields an empty array, so a missing file compares equal to
    // empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Lives as long as the fixture, so every path handed out stays valid for the whole test.
  QTemporaryDir m_dir;
};

// A file as another program (or an older version) may have left it.
const QByteArray kSample =
    "; settings of the main window\r\n"
    "[Main]\r\n"
    "Width = 800 \r\n"
    "Caption=\xC0\xB6\xE8\xDD\xBF\xCD\xBB\xA7\r\n"  // 蓝栎客户
    "Empty=\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Flag=1\r\n"
    "Two=2\r\n"
    "Text=abc\r\n"
    "Hex=0x1F\r\n"
    "Dollar=$1f\r\n"
    "Neg=-12\r\n"
    "Huge=99999999999\r\n"
    "Float=2.5\r\n"
    "\r\n"
    "[\xD6\xD0\xCE\xC4]\r\n"  // [中文]
    "\xD3\x5B=\xB6\xFE\r\n"   // 覽=二 (GBK trail byte 0x5B)
    "\r\n"
    "[Unknown]\r\n"
    "; kept as it is\r\n"
    "Other=x\r\n";

// All cases read through one object opened on kSample, and each passes "<def>" as the default, so
// a wrong lookup shows up as "<def>" rather than as some other value.
TEST_F(IniFileTest, ReadsFollowTheRulesOfTheFormat) {
  writeBytes(kSample);
  const vm::IniFile ini(path());
  struct Case {
    const char* section;
    const char* key;
    QString expected;
  };
  const Case cases[] = {
      {"Main", "Width", QStringLiteral("800")},         // trimmed
      {"MAIN", "width", QStringLiteral("800")},         // names ignore case
      {"Main", "Caption", QStringLiteral("蓝栎客户")},  // GBK
      {"Main", "Empty", QString()},                     // present but empty: not the default
      {"Main", "Dup", QStringLiteral("first")},         // first of duplicates wins
      {"Main", "Missing", QStringLiteral("<def>")},
      {"Nowhere", "Width", QStringLiteral("<def>")},
      {"中文", "覽", QStringLiteral("二")},
      {"Unknown", "Other", QStringLiteral("x")},
      {"Unknown", "; kept as it is", QStringLiteral("<def>")},  // comments are no keys
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT, so the trace names the section and key that failed.
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<def>")),
              c.expected);
  }
}

// Integers accept decimal, 0x and $ hex, so 0x1F and $1f both give 31. Text, empty, missing and
// out-of-range values such as 99999999999 give the default 7. readBool is checked with both
// defaults: a value that is no integer returns the default given, while any nonzero integer, e.g.
// 2 or -12, reads as true.
TEST_F(IniFileTest, NumbersAndBooleansReadLikeTheClassLibrary) {
  writeBytes(kSample);
  const vm::IniFile ini(path());
  struct Case {
    const char* key;
    int integer;  // default 7
    bool flagDefFalse;
    bool flagDefTrue;
  };
  const Case cases[] = {
      {"Flag", 1, true, true},     {"Two", 2, true, true},     {"Text", 7, false, true},   {"Empty", 7, false, true},
      {"Missing", 7, false, true}, {"Hex", 31, true, true},    {"Dollar", 31, true, true}, {"Neg", -12, true, true},
      {"Huge", 7, false, true},    {"Width", 800, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.readInteger("Main", c.key, 7), c.integer);
    EXPECT_EQ(ini.readBool("Main", c.key, false), c.flagDefFalse);
    EXPECT_EQ(ini.readBool("Main", c.key, true), c.flagDefTrue);
  }
  // A float value is parsed; text that is no number gives back the default 1.25.
  EXPECT_DOUBLE_EQ(ini.readFloat("Main", "Float", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.readFloat("Main", "Text", 1.25), 1.25);
}

// Names come back in file order, once each: Dup and dup collapse to the spelling met first, and
// comment lines are never listed. readSectionValues gives raw name=value lines, and a missing
// section gives an empty list.
TEST_F(IniFileTest, ListsKeepFileOrderAndSkipDuplicates) {
  writeBytes(kSample);
  const vm::IniFile ini(path());
  EXPECT_EQ(ini.readSections(), QStringList({"Main", QStringLiteral("中文"), "Unknown"}));
  EXPECT_EQ(ini.readSection("main"), QStringList({"Width", "Caption", "Empty", "Dup", "Flag", "Two", "Text", "Hex",
                                                  "Dollar", "Neg", "Huge", "Float"}));
  EXPECT_EQ(ini.readSectionValues("Unknown"), QStringList({"Other=x"}));
  EXPECT_TRUE(ini.sectionExists("UNKNOWN"));
  EXPECT_FALSE(ini.sectionExists("Nowhere"));
  EXPECT_TRUE(ini.valueExists("Main", "EMPTY"));
  EXPECT_FALSE(ini.valueExists("Main", "Missing"));
  EXPECT_TRUE(ini.readSection("Nowhere").isEmpty());
}

// Writing through another spelling (MAIN/dup) rewrites the first matching line in place. The
// expected bytes are kSample with only that line swapped, so reordering, a changed line ending, or
// losing the comment or dup=second would all fail the comparison.
TEST_F(IniFileTest, WriteChangesOnlyItsOwnLine) {
  writeBytes(kSample);
  vm::IniFile ini(path());
  ASSERT_TRUE(ini.writeString("MAIN", "dup", QStringLiteral("新")));
  QByteArray expected = kSample;
  expected.replace("Dup=first\r\n", "Dup=\xD0\xC2\r\n");  // key keeps its spelling, value GBK
  EXPECT_EQ(readBytes(), expected);
  EXPECT_EQ(ini.readString("Main", "Dup"), QStringLiteral("新"));
}

// A new key in an existing section follows its last key line (Height after Float). A new section
// is appended at the end, using the file's CR LF endings, with bools stored as 1 and 0.
TEST_F(IniFileTest, NewKeysAndSectionsGoWhereExpected) {
  writeBytes(kSample);
  vm::IniFile ini(path());
  ASSERT_TRUE(ini.writeInteger("Main", "Height", 600));
  ASSERT_TRUE(ini.writeBool("New", "On", true));
  ASSERT_TRUE(ini.writeBool("New", "Off", false));
  QByteArray expected = kSample;
  expected.replace("Float=2.5\r\n", "Float=2.5\r\nHeight=600\r\n");  // before the blank separator
  expected += "[New]\r\nOn=1\r\nOff=0\r\n";
  EXPECT_EQ(readBytes(), expected);
  EXPECT_EQ(ini.readSection("New"), QStringList({"On", "Off"}));
}

// Reading a missing file gives the default and does not create the file. The first write creates
// it with CR LF endings, and the value's outer spaces are stored as given yet trimmed on read, as
// with Width = 800.
TEST_F(IniFileTest, FileIsCreatedOnFirstWriteWithWindowsLineEnds) {
  vm::IniFile ini(path());
  EXPECT_EQ(ini.readString("A", "b", "d"), "d");
  EXPECT_FALSE(QFile::exists(path()));
  ASSERT_TRUE(ini.writeString("数据库", "Server", " 服务器 "));
  EXPECT_EQ(readBytes(), QByteArray("[\xCA\xFD\xBE\xDD\xBF\xE2]\r\nServer= \xB7\xFE\xCE\xF1\xC6\xF7 \r\n"));
  EXPECT_EQ(ini.readString("数据库", "server"), QStringLiteral("服务器"));
}

// With LF endings and no final line end, the last line gains an LF so the new key starts on its
// own line, and the new key also ends in LF.
TEST_F(IniFileTest, UnixLineEndsAndAMissingLastLineEndAreKept) {
  writeBytes("[A]\nx=1\n[B]\ny=2");
  vm::IniFile ini(path());
  ASSERT_TRUE(ini.writeString("B", "z", "3"));
  EXPECT_EQ(readBytes(), QByteArray("[A]\nx=1\n[B]\ny=2\nz=3\n"));
}

TEST_F(IniFileTest, DeleteAndEraseRemoveOnlyTheirLines) {
  writeBytes(kSample);
  vm::IniFile ini(path());
  ASSERT_TRUE(ini.deleteKey("main", "DUP"));
  EXPECT_FALSE(ini.valueExists("Main", "Dup"));  // the duplicate went too
  ASSERT_TRUE(ini.eraseSection("unknown"));
  QByteArray expected = kSample;
  expected.replace("Dup=first\r\ndup=second\r\n", "");
  expected.replace("[Unknown]\r\n; kept as it is\r\nOther=x\r\n", "");
  EXPECT_EQ(readBytes(), expected);
  EXPECT_TRUE(ini.deleteKey("Main", "Missing"));
  EXPECT_EQ(readBytes(), expected);
}

// Each object must start every read and write from what is on disk. If first rebuilt the file from
// its own older view when writing c, b would be lost.
TEST_F(IniFileTest, ReadsSeeWhatAnotherWriterLeft) {
  vm::IniFile first(path());
  vm::IniFile second(path());
  ASSERT_TRUE(first.writeString("S", "a", "1"));
  EXPECT_EQ(second.readString("S", "a"), "1");
  ASSERT_TRUE(second.writeString("S", "b", "2"));
  ASSERT_TRUE(first.writeString("S", "c", "3"));  // must not drop b
  EXPECT_EQ(readBytes(), QByteArray("[S]\r\na=1\r\nb=2\r\nc=3\r\n"));
}

// Each round flips AutoLogin between 1 and 0, so the file keeps its size. The reader is given the
// opposite default, so a stale read and a missed key both fail the check.
TEST_F(IniFileTest, QuickSameSizeChangesByAnotherWriterAreSeen) {
  vm::IniFile reader(path());
  vm::IniFile writer(path());
  for (int i = 0; i < 20; ++i) {
    const bool on = i % 2 == 0;
    ASSERT_TRUE(writer.writeBool("Options", "AutoLogin", on));
    EXPECT_EQ(reader.readBool("Options", "AutoLogin", !on), on) << "round " << i;
  }
}

// With write-through off, writes stay in the object: the file does not exist yet, and the same
// object's reads already see the pending values. updateFile then writes both in the order they
// were made.
TEST_F(IniFileTest, BatchedWritesReachTheFileOnUpdate) {
  vm::IniFile ini(path());
  ini.setWriteThrough(false);
  ASSERT_TRUE(ini.writeString("S", "a", "1"));
  ASSERT_TRUE(ini.writeString("S", "b", "2"));
  EXPECT_FALSE(QFile::exists(path()));
  EXPECT_EQ(ini.readString("S", "b"), "2");
  ASSERT_TRUE(ini.updateFile());
  EXPECT_EQ(readBytes(), QByteArray("[S]\r\na=1\r\nb=2\r\n"));
}

// Line breaks in a value become spaces (CR LF together gives one space), so no section can be
// slipped in. A key holding '=' or a section holding ']' is refused, and errorString is set.
TEST_F(IniFileTest, ValuesCannotAddLinesAndBadNamesAreRefused) {
  vm::IniFile ini(path());
  ASSERT_TRUE(ini.writeString("S", "a", "x\r\n[Evil]\nk=v"));
  EXPECT_EQ(readBytes(), QByteArray("[S]\r\na=x [Evil] k=v\r\n"));
  EXPECT_FALSE(ini.sectionExists("Evil"));
  EXPECT_FALSE(ini.writeString("S", "k=v", "1"));
  EXPECT_FALSE(ini.writeString("S]x", "k", "1"));
  EXPECT_FALSE(ini.errorString().isEmpty());
}

// The parent folder does not exist, so the save fails. The read afterwards shows the failed value
// was not kept in memory either.
TEST_F(IniFileTest, FailedWriteIsReported) {
  vm::IniFile ini(m_dir.filePath("no-such-folder/Config.ini"));
  EXPECT_FALSE(ini.writeString("S", "a", "1"));
  EXPECT_FALSE(ini.errorString().isEmpty());
  EXPECT_EQ(ini.readString("S", "a", "def"), "def");  // nothing pretends it was stored
}

// A disk that fills up during a save: whether nothing or only the start of
// the new text reached it, the old file stays as it was and the caller hears
// of it; no temporary file is left behind.
TEST_F(IniFileTest, FullDiskKeepsTheOldFileAndReportsFailure) {
  const struct {
    const char* what;
    rlim_t room;  // bytes a file may take before writes fail
    bool batched;
  } cases[] = {
      {"nothing fits, write-through", 0, false},
      {"part fits, write-through", 64, false},
      {"nothing fits, batched", 0, true},
  };
  // Each round restarts from kSample with a fresh object. Room 64 lets only the start of the new
  // text reach disk, and the batched case meets the full disk at updateFile, so each path must
  // leave the old file whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(kSample);
    vm::IniFile ini(path());
    ini.setWriteThrough(!c.batched);
    bool ok = true;
    {
      // The limit holds only while full is in scope; the block ends it before the checks below.
      vmtest::FailingWrites full(c.room);
      ASSERT_TRUE(full.active());
      ok = ini.writeString("Main", "Width", "1024") && ini.writeString("New", "Key", "value");
      if (c.batched) ok = ok && ini.updateFile();
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_EQ(readBytes(), kSample);
    EXPECT_EQ(ini.readString("Main", "Width"), "800");  // what the disk holds
    // Hidden files are listed too, so any temporary file left by the failed save would show up
    // here.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Config.ini"}));
    // Once there is room again the same object saves.
    EXPECT_TRUE(ini.writeString("Main", "Width", "1024") && ini.updateFile());
    // A new object reads the file afresh, showing that 1024 reached the disk and not only the
    // first object's memory.
    EXPECT_EQ(vm::IniFile(path()).readString("Main", "Width"), "1024");
  }
}

// GBK has no "ß" or emoji: such a value would be stored as '?' and read back
// changed. It is refused and the file keeps what it had.
TEST_F(IniFileTest, TextGbkCannotHoldIsRefusedAndNothingChanges) {
  // Each refused write must name its key in errorString and leave the file byte for byte as
  // kSample. A lone high surrogate has no GBK form, so it is refused like the other cases.
  writeBytes(kSample);
  vm::IniFile ini(path());
  const struct {
    const char* what;
    QString section, key, value;
  } cases[] = {
      {"value", "Main", "Caption", QStringLiteral("Straße1")},
      {"emoji", "Main", "New", QStringLiteral("a\U0001F600")},
      {"lone surrogate", "Main", "Width", QString(QChar(0xD800))},
      {"key name", "Main", QStringLiteral("Schlüßel"), "1"},
      {"section name", QStringLiteral("Grüße"), "Key", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ini.writeString(c.section, c.key, c.value));
    EXPECT_TRUE(ini.errorString().contains(c.key)) << ini.errorString().toStdString();
    EXPECT_EQ(readBytes(), kSample);
  }
  EXPECT_EQ(ini.readString("Main", "Caption"), QStringLiteral("蓝栎客户"));
  // Batched: the refused value never joins the pending ones; the rest is saved.
  ini.setWriteThrough(false);
  EXPECT_FALSE(ini.writeString("Main", "Caption", QStringLiteral("Straße1")));
  ASSERT_TRUE(ini.writeString("Main", "Width", QStringLiteral("中文 ü")));  // ü is in GBK
  ASSERT_TRUE(ini.updateFile());
  // A fresh object shows exactly what updateFile wrote: Width changed, Caption did not.
  const vm::IniFile again(path());
  EXPECT_EQ(again.readString("Main", "Caption"), QStringLiteral("蓝栎客户"));
  EXPECT_EQ(again.readString("Main", "Width"), QStringLiteral("中文 ü"));
}

}  // namespace

// The installation identifier, the disk serial readers and the byte-pair
// swap of identify data.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/update/ByteSwap.h"
#include "core/update/InstallationCode.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Turns a case name into a legal gtest name by replacing every byte that is not a letter or digit
// with an underscore, so "odd last byte stays" becomes "odd_last_byte_stays". The cast to unsigned
// char keeps isalnum defined for bytes above 127.
std::string TestName(std::string name) {
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// ---- byte-pair swap ----

struct SwapCase {
  const char* name;
  std::string input;
  // The byte count passed to SwapBytePairs. It may be shorter than input, and bytes past it must
  // come out unchanged.
  int length;
  // The whole buffer after the swap, including any bytes beyond length.
  std::string expected;
  // Failure output names only the case label, not the raw buffers.
  friend void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }
};

class ByteSwap : public ::testing::TestWithParam<SwapCase> {};

// The parameter is copied into a local buffer first, because SwapBytePairs rewrites the bytes in
// place.
TEST_P(ByteSwap, SwapsWholePairsFromTheStart) {
  std::string buffer = GetParam().input;
  SwapBytePairs(buffer.data(), GetParam().length);
  EXPECT_EQ(buffer, GetParam().expected);
}

// Traced: "abcde" with length 5 swaps the pairs ab and cd into "badc" and leaves the odd e alone.
// "abcdef" with length 4 stops after "badc", so "ef" stays. Lengths 1 and 0 hold no whole pair and
// change nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ByteSwap,
                         ::testing::Values(SwapCase{"even", "WDCW", 4, "DWWC"},
                                           SwapCase{"odd last byte stays", "abcde", 5, "badce"},
                                           SwapCase{"only the given length", "abcdef", 4, "badcef"},
                                           SwapCase{"one byte", "ab", 1, "ab"}, SwapCase{"empty", "ab", 0, "ab"}),
                         [](const auto& info) { return TestName(info.param.name); });

// ---- identifier ----

struct CodeCase {
  const char* serial;
  // The golden identifier expected for serial, as twenty uppercase hex digits.
  const char* code;
  friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << '"' << c.serial << '"'; }
};

class InstallCode : public ::testing::TestWithParam<CodeCase> {};

// Golden values: a computer's identifier must never change between versions.
TEST_P(InstallCode, IsTheFixedTwentyHexDigitsOfTheSerial) {
  // The serial bytes are read as Latin-1, one character per byte.
  const QString code = MakeInstallCode(QString::fromLatin1(GetParam().serial));
  EXPECT_EQ(code, QLatin1String(GetParam().code));
  // Besides matching the golden value, the code must be exactly twenty characters from 0-9 and
  // A-F. The anchors reject longer or lowercase text.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{20}$")).match(code).hasMatch()) << code.toStdString();
}

// The empty serial has a fixed identifier of its own. The last two serials differ only in their
// final character, yet their identifiers are unrelated.
INSTANTIATE_TEST_SUITE_P(Cases, InstallCode,
                         ::testing::Values(CodeCase{"", "800FD489D28D0408427E"},
                                           CodeCase{"WD-WCC4N1234567", "F68C29F15D976EE93308"},
                                           CodeCase{"WD-WCC4N1234568", "EDF53F1C882ED482F620"}));

TEST(InstallCodeTest, SerialsDifferingInOneCharacterGiveUnrelatedIdentifiers) {
  const QString a = MakeInstallCode(QStringLiteral("WD-WCC4N1234567"));
  const QString b = MakeInstallCode(QStringLiteral("WD-WCC4N1234568"));
  int same = 0;
  // Counts the positions where the two codes hold the same character; each bool comparison adds 0
  // or 1. Only the first twenty positions are compared, which is the length the golden test pins
  // down.
  for (int i = 0; i < 20; ++i) same += a[i] == b[i];
  EXPECT_LT(same, 8);
}

// ---- serial readers ----

// 256 identify words as libata lists them: "%04x", eight per line, with the
// serial in words 10 to 19, first character in the high byte.
QString IdentifyWords(const std::string& serial20) {
  QString text;
  for (int i = 0; i < 256; ++i) {
    // Filler words are 0x0040 plus the index, so every word outside the serial is nonzero and
    // distinct. For example, word 0 is 0x0040 and word 255 is 0x013f.
    unsigned value = 0x0040 + static_cast<unsigned>(i);
    if (i >= 10 && i < 20) {
      // serial20 must hold at least twenty bytes. Word 10 takes bytes 0 and 1, and word 19 takes
      // bytes 18 and 19.
      const size_t at = static_cast<size_t>(i - 10) * 2;
      value = (static_cast<unsigned char>(serial20[at]) << 8) | static_cast<unsigned char>(serial20[at + 1]);
    }
    // Four lowercase hex digits, zero-padded, so 0x40 prints as "0040".
    text += QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
    // A newline follows every eighth word and a space follows the others, so the text ends with a
    // newline after word 255.
    text += (i + 1) % 8 ? QLatin1Char(' ') : QLatin1Char('\n');
  }
  return text;
}

TEST(DiskSerial, IdentifyWordsGiveTheSerialInReadingOrder) {
  // The serial comes back with its trailing padding spaces; the reader does not trim.
  EXPECT_EQ(SerialFromIdentifyWords(IdentifyWords("WD-WCC4N1234567     ")), QStringLiteral("WD-WCC4N1234567     "));
  // A zero byte ends the text.
  EXPECT_EQ(SerialFromIdentifyWords(IdentifyWords(std::string("AB12\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20))),
            QStringLiteral("AB12"));
  // Two words are far too few to reach words 10 to 19, so the result is empty.
  EXPECT_TRUE(SerialFromIdentifyWords(QStringLiteral("0040 0041")).isEmpty());
  // Thirty words that are not hex give an empty serial rather than garbage.
  EXPECT_TRUE(SerialFromIdentifyWords(QStringLiteral("zz ").repeated(30)).isEmpty());
}

// A fake root with /sys/block and /etc laid out by the case.
class FakeRoot {
 public:
  // The temporary folder and everything laid out in it go away when the FakeRoot is destroyed, so
  // each case starts from nothing.
  FakeRoot() { EXPECT_TRUE(dir_.isValid()); }
  QString Path() const { return dir_.path(); }
  // Creates any missing parent folders before writing. A failed open ends only this helper, not
  // the calling test.
  void File(const QString& relative, const QByteArray& content) {
    const QString path = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  void Dir(const QString& relative) { QDir().mkpath(dir_.filePath(relative)); }
  // Creates the link's parent folder, then a symbolic link from relative to target; target may be
  // an absolute path.
  void Link(const QString& relative, const QString& target) {
    QDir().mkpath(QFileInfo(dir_.filePath(relative)).path());
    ASSERT_TRUE(QFile::link(target, dir_.filePath(relative)));
  }

 private:
  QTemporaryDir dir_;
};

struct TreeCase {
  const char* name;
  std::function<void(FakeRoot&)> build;
  // The raw text ReadDiskSerial returns, untrimmed, so trailing spaces and newlines count.
  QString expected;
  friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

class SerialTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SerialTree, ReadsTheFirstFixedDisk) {
  FakeRoot root;
  GetParam().build(root);
  // With a root argument, the reader looks under the fake tree instead of the real system root.
  EXPECT_EQ(ReadDiskSerial(root.Path()), GetParam().expected);
}

// Lays out one fixed ATA disk. The block device's device link points into the SCSI target folder
// under the port, while the identify words sit in a separate link1 branch of the same port, so the
// reader must find them from the port rather than from the link target itself.
void AtaDisk(FakeRoot& root, const QString& name, const std::string& serial20) {
  const QString port = QStringLiteral("sys/devices/pci0/ata1");
  root.Dir(port + QStringLiteral("/host0/target0:0:0/0:0:0:0"));
  root.File(port + QStringLiteral("/link1/dev1.0/ata_device/dev1.0/id"), IdentifyWords(serial20).toLatin1());
  root.Link(QStringLiteral("sys/block/%1/device").arg(name),
            root.Path() + QLatin1Char('/') + port + QStringLiteral("/host0/target0:0:0/0:0:0:0"));
  // "0" marks the disk as not removable, so it is not passed over.
  root.File(QStringLiteral("sys/block/%1/removable").arg(name), "0\n");
}

// Machine-id text with its newline, which the fallback case expects back verbatim.
const QByteArray kMachineId = "3d1219c7c4c5404aaa1f6d2a48adfda4\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialTree,
    ::testing::Values(TreeCase{"ata identify data",
                               [](FakeRoot& r) { AtaDisk(r, QStringLiteral("sda"), "WD-WCC4N1234567     "); },
                               QStringLiteral("WD-WCC4N1234567     ")},
                      TreeCase{"nvme serial",
                               [](FakeRoot& r) {
                                 // The serial file is returned as it stands, padding and newline
                                 // included.
                                 r.File(QStringLiteral("sys/block/nvme0n1/device/serial"), "S4EWNX0R123456      \n");
                               },
                               QStringLiteral("S4EWNX0R123456      \n")},
                      TreeCase{"virtio serial",
                               [](FakeRoot& r) {
                                 r.Dir(QStringLiteral("sys/block/vda/device"));
                                 // The device folder exists but holds no serial; the serial sits
                                 // in the block folder itself.
                                 r.File(QStringLiteral("sys/block/vda/serial"), "QM00001");
                               },
                               QStringLiteral("QM00001")},
                      TreeCase{"scsi serial page",
                               [](FakeRoot& r) {
                                 // The explicit size of 12 keeps the zero bytes of the four-byte
                                 // header. Only the eight characters after the header are
                                 // returned.
                                 r.File(QStringLiteral("sys/block/sda/device/vpd_pg80"), QByteArray("\x00\x80\x00\x08"
                                                                                                    "ABCD1234",
                                                                                                    12));
                               },
                               QStringLiteral("ABCD1234")},
                      TreeCase{"loop and removable disks are passed over",
                               [](FakeRoot& r) {
                                 r.Dir(QStringLiteral("sys/block/loop0"));
                                 // sda is marked removable ("1") and loop0 is a loop device, so
                                 // both are skipped and sdb's serial is returned.
                                 r.File(QStringLiteral("sys/block/sda/removable"), "1\n");
                                 r.File(QStringLiteral("sys/block/sda/device/serial"), "USBSTICK");
                                 r.File(QStringLiteral("sys/block/sdb/removable"), "0\n");
                                 r.File(QStringLiteral("sys/block/sdb/device/serial"), "FIXED01");
                               },
                               QStringLiteral("FIXED01")},
                      TreeCase{"no disk serial falls back to the machine id",
                               [](FakeRoot& r) {
                                 r.Dir(QStringLiteral("sys/block/vda/device"));
                                 // vda yields no serial, so the reader falls back to
                                 // etc/machine-id.
                                 r.File(QStringLiteral("etc/machine-id"), kMachineId);
                               },
                               QString::fromLatin1(kMachineId)},
                      TreeCase{"only the first disk counts",
                               [](FakeRoot& r) {
                                 // sda's blank serial gives an empty result, and sdb is never
                                 // consulted.
                                 r.File(QStringLiteral("sys/block/sda/device/serial"), "    ");
                                 r.File(QStringLiteral("sys/block/sdb/device/serial"), "SECOND");
                               },
                               QString()},
                      TreeCase{"nothing readable", [](FakeRoot&) {}, QString()}),
    [](const auto& info) { return TestName(info.param.name); });

// A serial of only spaces, once trimmed, yields the same golden identifier as the empty serial in
// the InstallCode cases.
TEST(DiskSerial, UnreadableSerialGivesTheIdentifierOfTheEmptySerial) {
  FakeRoot root;
  root.File(QStringLiteral("sys/block/sda/device/serial"), "        \n");
  EXPECT_EQ(MakeInstallCode(ReadDiskSerial(root.Path()).trimmed()), QStringLiteral("800FD489D28D0408427E"));
  EXPECT_EQ(MakeInstallCode(QStringLiteral("      ").trimmed()), MakeInstallCode(QString()));
}

TEST(DiskSerial, ThisMachineGivesAStableIdentifier) {
  // Reads the real machine with no root argument. The test only requires two reads to agree and
  // the code to have twenty characters, which holds even where no serial is readable.
  const QString serial = ReadDiskSerial().trimmed();
  EXPECT_EQ(MakeInstallCode(serial), MakeInstallCode(ReadDiskSerial().trimmed()));
  EXPECT_EQ(MakeInstallCode(serial).size(), 20);
}

}  // namespace

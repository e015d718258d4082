// File-name and temp-file helpers.
#include "core/app/FileHelpers.h"
#include "core/app/TempFiles.h"
#include "platform/system/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

// These overloads make failure messages print QString values as quoted text and lists joined with
// "|".
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// This creates or overwrites the file with the given bytes and stops the test if it cannot be
// opened.
void touch(const QString& path, const QByteArray& content = {}) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content);
}

// A trailing delimiter adds no empty last piece, and empty text gives no pieces. A lone delimiter
// gives one empty piece, and an empty delimiter returns the whole text.
TEST(SplitText, Pieces) {
  struct Case {
    QString text, delimiter;
    QStringList pieces;
  };
  const QList<Case> cases = {
      {"a%b%", "%", {"a", "b"}},
      {"a%%b", "%", {"a", "", "b"}},
      {"%a", "%", {"", "a"}},
      {"abc", "%", {"abc"}},
      {"", "%", {}},
      {"%", "%", {""}},
      {"a<>b<>", "<>", {"a", "b"}},
      {"a%b", "", {"a%b"}},
  };
  for (const Case& c : cases) {
    // The list is pre-filled so that a result appended rather than replaced would fail.
    QStringList list = {"left over"};
    SplitText(c.text, c.delimiter, &list);
    EXPECT_EQ(list, c.pieces) << c.text.toStdString();
  }
}

// The result is the text before the first dot, and a name with no dot gives an empty string rather
// than the whole name.
TEST(StripFileExt, TextBeforeFirstDot) {
  EXPECT_EQ(StripFileExt("report.2024.xls"), QStringLiteral("report"));
  EXPECT_EQ(StripFileExt("名片.ini"), QStringLiteral("名片"));
  EXPECT_EQ(StripFileExt(".hidden"), QString());
  EXPECT_EQ(StripFileExt("noext"), QString());
}

// A missing file, a folder and an empty name all give 0. A relative name is resolved against the
// current folder, which is restored afterwards.
TEST(FileSizeByName, SizeOrZero) {
  QTemporaryDir dir;
  touch(dir.filePath("five.txt"), "12345");
  touch(dir.filePath(".hidden"), "123");
  EXPECT_EQ(FileSizeByName(dir.filePath("five.txt")), 5);
  EXPECT_EQ(FileSizeByName(dir.filePath(".hidden")), 3);
  EXPECT_EQ(FileSizeByName(dir.filePath("missing.txt")), 0);
  EXPECT_EQ(FileSizeByName(dir.path()), 0);
  EXPECT_EQ(FileSizeByName(QString()), 0);
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());
  EXPECT_EQ(FileSizeByName("five.txt"), 5);
  QDir::setCurrent(before);
}

// A number is always added, even when the base name is free. The smallest free number is used:
// with 1 and 3 taken the result is 2. The number goes before the last extension.
TEST(MakeUniqueFileName, SmallestFreeNumberBeforeTheExtension) {
  QTemporaryDir dir;
  const QString base = dir.filePath("客户.xlsx");
  EXPECT_EQ(MakeUniqueFileName(base), dir.filePath("客户(1).xlsx"));  // even when base is free
  touch(base);
  touch(dir.filePath("客户(1).xlsx"));
  touch(dir.filePath("客户(3).xlsx"));
  EXPECT_EQ(MakeUniqueFileName(base), dir.filePath("客户(2).xlsx"));
  EXPECT_EQ(MakeUniqueFileName(dir.filePath("noext")), dir.filePath("noext(1)"));
  EXPECT_EQ(MakeUniqueFileName(dir.filePath("a.tar.gz")), dir.filePath("a.tar(1).gz"));
  // A dot in a folder name is no extension.
  QDir(dir.path()).mkdir("v1.2");
  EXPECT_EQ(MakeUniqueFileName(dir.filePath("v1.2/readme")), dir.filePath("v1.2/readme(1)"));
}

TEST(TempFolder, ExistsAndEndsWithSlash) {
  const QString folder = GetTempFolder();
  EXPECT_TRUE(folder.endsWith('/'));
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Only the first three characters of the prefix appear in the name.
TEST(TempFiles, CreateMakesAnEmptyFileWithThePrefix) {
  QTemporaryDir dir;
  // The fourth character of the prefix cannot come from the random part.
  const QString name = CreateTempFileName(dir.path(), QStringLiteral("rep_ort"));
  const QFileInfo info(name);
  EXPECT_TRUE(info.isFile());
  EXPECT_EQ(info.size(), 0);
  EXPECT_EQ(info.absolutePath(), QDir(dir.path()).absolutePath());
  EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("rep"))) << name.toStdString();
  EXPECT_FALSE(info.fileName().startsWith(QStringLiteral("rep_")));
  // The first file now exists, so a second call must pick a different name.
  EXPECT_NE(CreateTempFileName(dir.path(), QStringLiteral("rep_ort")), name);
}

TEST(TempFiles, CreateInMissingFolderRaises) {
  QTemporaryDir dir;
  // A folder that does not exist makes creation throw SystemError instead of returning a name.
  EXPECT_THROW(CreateTempFileName(dir.filePath("no/such"), QStringLiteral("x")), SystemError);
}

// The prefix is joined to the text before the first dot, and everything from that dot on is kept
// as the extension. No file is created, and two calls still give different names.
TEST(TempFiles, CopyNameKeepsExtensionAndPrefixAndLeavesNoFile) {
  QTemporaryDir dir;
  const QString name = MakeTempCopyName(QStringLiteral("合同.backup.docx"), dir.path(), QStringLiteral("morb_"));
  const QFileInfo info(name);
  EXPECT_EQ(info.absolutePath(), QDir(dir.path()).absolutePath());
  EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("morb_合同"))) << name.toStdString();
  EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".backup.docx"))) << name.toStdString();
  EXPECT_FALSE(info.exists());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  EXPECT_NE(MakeTempCopyName(QStringLiteral("合同.backup.docx"), dir.path(), QStringLiteral("morb_")), name);
}

// Path parts in the source name cannot move the result out of the folder. A name with no extension
// gets no trailing dot, and an empty folder falls back to GetTempFolder.
TEST(TempFiles, CopyNameStaysInItsFolder) {
  QTemporaryDir dir;
  const QString name = MakeTempCopyName(QStringLiteral("../../a.b/../../etc"), dir.path(), QString());
  EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(dir.path()).absolutePath()) << name.toStdString();
  const QString noExt = MakeTempCopyName(QStringLiteral("readme"), dir.path(), QStringLiteral("p_"));
  EXPECT_FALSE(noExt.endsWith('.')) << noExt.toStdString();
  EXPECT_TRUE(MakeTempCopyName(QStringLiteral("x.txt"), QString(), QString()).startsWith(GetTempFolder()));
}

// An empty name and a missing file return false and reach no shell call. A relative name is
// resolved against the given folder, and a web address is passed through, so exactly two calls are
// recorded.
TEST(ShellOpenFile, OpensExistingFilesRelativeToTheFolder) {
  QTemporaryDir dir;
  touch(dir.filePath("说明.txt"));
  ShellHook shell;
  EXPECT_FALSE(ShellOpenFile(QString()));
  EXPECT_TRUE(ShellOpenFile(QStringLiteral("说明.txt"), QString(), dir.path()));
  EXPECT_FALSE(ShellOpenFile(QStringLiteral("missing.txt"), QString(), dir.path()));
  EXPECT_TRUE(ShellOpenFile(QStringLiteral("https://example.com/a")));
  ASSERT_EQ(shell.calls().size(), 2);
  EXPECT_EQ(shell.calls()[0].target, QDir(dir.path()).absoluteFilePath("说明.txt"));
  EXPECT_EQ(shell.calls()[1].target, QStringLiteral("https://example.com/a"));
}

}  // namespace

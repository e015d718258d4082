// Attachments in the database on every engine (bytes in and out by ID, the
// list without the bytes, write-back, removal) and the files behind them:
// the size text, temporary copies confined to the user's own folder, and
// the names of saved copies.
#include "core/app/TempFiles.h"
#include "core/database/Schema.h"
#include "core/records/AttachmentFiles.h"
#include "core/records/AttachmentStore.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vm;

// Lets gtest print a QString in a failure message as its UTF-8 text between quotes, so a mismatch
// in EXPECT_EQ shows readable text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Returns each of the 256 byte values in order, repeated `repeat` times: 8 gives 2048 bytes and 20
// gives 5120. A round trip that drops zero bytes or alters high ones then shows as a mismatch.
QByteArray everyByte(int repeat) {
  QByteArray bytes;
  for (int r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) bytes.append(static_cast<char>(b));
  return bytes;
}

// Each engine gets the installed tables, then the upgrade step for any that were missing, before
// the attachment calls run.
class AttachmentStoreTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
  }
  // Only the client and title vary between attachments. The bytes are passed separately to
  // InsertAttachment, so the stored size text here is not derived from them.
  NewAttachment attachment(const QString& client, const QString& title) {
    NewAttachment a;
    a.clientId = client;
    a.title = title;
    a.exName = QStringLiteral(".bin");
    a.remark = QStringLiteral("备注");
    a.fileSize = QStringLiteral("1 KB");
    return a;
  }
};

TEST_P(AttachmentStoreTest, BytesGoInAndComeBackByIdAndTheListLeavesThemOut) {
  const QByteArray bytes = everyByte(8);
  // The third attachment belongs to C2, so the list for C1 below must hold exactly the first two.
  const int first = InsertAttachment(db(), attachment(QStringLiteral("C1"), QStringLiteral("合同")), bytes);
  const int second = InsertAttachment(db(), attachment(QStringLiteral("C1"), QStringLiteral("报价")), {});
  InsertAttachment(db(), attachment(QStringLiteral("C2"), QStringLiteral("别人的")), "x");
  ASSERT_GT(first, 0);
  // IDs grow with each insert, and the empty second blob must still get a row of its own.
  ASSERT_GT(second, first);
  EXPECT_EQ(ReadAttachmentBytes(db(), first), bytes);
  EXPECT_TRUE(ReadAttachmentBytes(db(), second).isEmpty());
  // The server's clock stamps the row.
  EXPECT_FALSE(QueryScalar(db(), QStringLiteral("SELECT CreateDate FROM ATTACHMENT WHERE ID = ?"), {first}).isNull());
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT RangeRefer FROM ATTACHMENT WHERE ID = ?"), {first}).toInt(), 0);

  // The list is opened through a Dataset on the statement from AttachmentListSql. It must carry
  // the descriptive columns but not Attach, so listing never loads the bytes.
  Dataset list;
  list.setDatabase(&db());
  list.setSql(AttachmentListSql(QStringLiteral("C1")));
  list.open();
  EXPECT_EQ(list.recordCount(), 2);
  EXPECT_FALSE(list.hasField(QStringLiteral("Attach")));
  for (const char* field : {"ID", "Title", "Remark", "CreateDate", "FileSize", "ExName"})
    EXPECT_TRUE(list.hasField(QString::fromLatin1(field))) << field;

  // A key with a quote stays a value.
  list.close();
  // The quote in the key is taken as part of the value. If it were spliced into the statement
  // text, the OR would match every row instead of none.
  list.setSql(AttachmentListSql(QStringLiteral("x') OR ('1' = '1")));
  list.open();
  EXPECT_EQ(list.recordCount(), 0);
}

TEST_P(AttachmentStoreTest, WriteBackReplacesBytesAndSizeAndRemovalTakesTheRows) {
  const int id = InsertAttachment(db(), attachment(QStringLiteral("C1"), QStringLiteral("合同")), "old");
  const int other = InsertAttachment(db(), attachment(QStringLiteral("C1"), QStringLiteral("其他")), "keep");
  const QByteArray changed = everyByte(20);
  // 5120 bytes over 1024 gives the "5 KB" that is checked next.
  UpdateAttachmentBlob(db(), id, changed, AttachmentSizeText(changed.size()));
  EXPECT_EQ(ReadAttachmentBytes(db(), id), changed);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT FileSize FROM ATTACHMENT WHERE ID = ?"), {id}).toString(),
            QStringLiteral("5 KB"));
  EXPECT_EQ(ReadAttachmentBytes(db(), other), QByteArray("keep"));

  // The count returned is the rows removed, so a second removal of the same ID gives 0.
  EXPECT_EQ(DeleteAttachments(db(), {id}), 1);
  // Removed again (another workstation was first): nothing is removed.
  EXPECT_EQ(DeleteAttachments(db(), {id}), 0);
  // Reading a removed ID throws DbError rather than returning empty bytes.
  EXPECT_THROW(ReadAttachmentBytes(db(), id), DbError);
  // Writing back to a removed attachment is a failure, not a silent no-op.
  EXPECT_THROW(UpdateAttachmentBlob(db(), id, "x", QStringLiteral("0 KB")), DbError);
  EXPECT_EQ(ReadAttachmentBytes(db(), other), QByteArray("keep"));
}

VM_INSTANTIATE_ENGINE_TEST(AttachmentStoreTest);

TEST(AttachmentSizeText, KilobytesRoundedWithSeparators) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 KB"},    {100, "0 KB"},         {511, "0 KB"},         {1024, "1 KB"},
      {1536, "2 KB"}, {1536000, "1,500 KB"}, {1048576, "1,024 KB"}, {1073741824, "1,048,576 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(AttachmentSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// Each test gets a fresh QTemporaryDir to stand as the temp folder, with a trailing slash. The
// private folder is "vomarkcrm-<uid>/" inside it.
class OpenedCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  QString temp() const { return m_dir.path() + '/'; }
  QString privateFolder() const { return temp() + QStringLiteral("vomarkcrm-%1/").arg(::getuid()); }
  QTemporaryDir m_dir;
};

TEST_F(OpenedCopyTest, CopyIsNewPrivateAndNotExecutable) {
  const QByteArray bytes = everyByte(3);
  const QString a = WriteOpenedCopy(QStringLiteral("合同"), QStringLiteral(".backup.docx"), bytes, temp());
  const QString b = WriteOpenedCopy(QStringLiteral("合同"), QStringLiteral(".backup.docx"), bytes, temp());
  // Two writes of the same title and extension must give two distinct paths, so neither open copy
  // overwrites the other.
  EXPECT_NE(a, b);  // the same attachment opened twice: two files
  for (const QString& path : {a, b}) {
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath() + '/', privateFolder());
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("morb_"))) << path.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".backup.docx"))) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    // Only the owner may read or write the copy (0600). The folder is likewise 0700.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  struct stat dir {};
  ASSERT_EQ(::stat(QFile::encodeName(privateFolder()).constData(), &dir), 0);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

// The titles and extensions carry parent references, absolute paths, backslash separators or
// nothing at all. Every copy must still land directly in the private folder as a plain file.
TEST_F(OpenedCopyTest, HostileNamesStayInsideThePrivateFolder) {
  const struct {
    const char* title;
    const char* exName;
  } cases[] = {
      {"../../etc/passwd", ".txt"}, {"a", "./../../x"}, {"/abs/path", "/.sh"}, {"..\\..\\win", ".\\..\\bat"}, {"", ""},
  };
  for (const auto& c : cases) {
    const QString path = WriteOpenedCopy(QString::fromUtf8(c.title), QString::fromUtf8(c.exName), "data", temp());
    EXPECT_EQ(QFileInfo(path).absolutePath() + '/', privateFolder()) << c.title << c.exName;
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
  }
  // Nothing was written outside the temp folder's private part.
  EXPECT_EQ(QDir(temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("vomarkcrm-%1").arg(::getuid())});
}

TEST_F(OpenedCopyTest, AFolderThatIsALinkIsRefused) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  // chopped(1) drops the trailing slash so that the link itself takes the private folder's name.
  ASSERT_TRUE(QFile::link(elsewhere.path(), privateFolder().chopped(1)));
  EXPECT_THROW(WriteOpenedCopy(QStringLiteral("a"), QStringLiteral(".txt"), "x", temp()), SystemError);
  // The refusal comes before any write: the folder the link points to stays empty.
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// A missing file is reported by throwing SystemError, not by returning empty bytes.
TEST(ReadWholeFile, MissingFileIsAnError) {
  EXPECT_THROW(ReadWholeFile(QStringLiteral("/nonexistent/dir/file.bin")), SystemError);
}

}  // namespace

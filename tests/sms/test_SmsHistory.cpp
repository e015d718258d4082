// The SMS history file and the banned-word file.

#include <gtest/gtest.h>

#include "../support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/text/Gbk.h"
#include "sms/BannedWords.h"
#include "sms/SmsHistory.h"

using namespace vm;

namespace {

QString DataPath(const QString& name) {
  return qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/tests/sms/data/") + name;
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

QDateTime At(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

class SmsHistoryTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("sms/smsRecord.xml")); }
  void AppendTwo(SmsHistory& history) {
    ASSERT_TRUE(history.Append(At("2026-03-01T09:15:00"), 2, QStringLiteral("13300000000,15300000001"),
                               QStringLiteral("【蓝栎】周五开会 & <聚餐>"), 0, QStringLiteral("管理员")));
    ASSERT_TRUE(history.Append(At("2026-03-02T18:00:05"), 1, QStringLiteral("18900000000"), QStringLiteral("第二条"),
                               -1, QStringLiteral("张三")));
  }
  QTemporaryDir dir;
};

TEST_F(SmsHistoryTest, AppendWritesTheGoldenFile) {
  SmsHistory history(path());
  AppendTwo(history);
  EXPECT_EQ(ReadAll(path()), ReadAll(DataPath(QStringLiteral("smsRecord-golden.xml"))));
}

TEST_F(SmsHistoryTest, RowsAreNewestFirst) {
  QDir().mkpath(dir.filePath(QStringLiteral("sms")));
  QFile::copy(DataPath(QStringLiteral("smsRecord-golden.xml")), path());
  SmsHistory history(path());
  const auto rows = history.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Time, QStringLiteral("2026-03-02 18:00:05"));
  EXPECT_EQ(rows[0].User, QStringLiteral("张三"));
  EXPECT_EQ(rows[1].Amount, QStringLiteral("2"));
  EXPECT_EQ(rows[1].Phone, QStringLiteral("13300000000,15300000001"));
  EXPECT_EQ(rows[1].Content, QStringLiteral("【蓝栎】周五开会 & <聚餐>"));
}

TEST_F(SmsHistoryTest, RemoveRowDeletesOnlyThatBatch) {
  SmsHistory history(path());
  AppendTwo(history);
  ASSERT_TRUE(history.Append(At("2026-03-03T08:00:00"), 1, QStringLiteral("13300000002"), QStringLiteral("三"), 0,
                             QStringLiteral("李四")));
  ASSERT_TRUE(history.RemoveRow(1));  // the middle batch ("第二条")
  SmsHistory reread(path());
  const auto rows = reread.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Content, QStringLiteral("三"));
  EXPECT_EQ(rows[1].Content, QStringLiteral("【蓝栎】周五开会 & <聚餐>"));
  EXPECT_FALSE(reread.RemoveRow(2));
  EXPECT_FALSE(reread.RemoveRow(-1));
}

TEST_F(SmsHistoryTest, ClearSavesAnEmptyRoot) {
  SmsHistory history(path());
  AppendTwo(history);
  ASSERT_TRUE(history.Clear());
  EXPECT_EQ(ReadAll(path()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Morb/>\r\n"));
  EXPECT_EQ(SmsHistory(path()).count(), 0);
}

TEST_F(SmsHistoryTest, ForeignRootIsReplacedAtTheNextSend) {
  QDir().mkpath(dir.filePath(QStringLiteral("sms")));
  WriteAll(path(), "<?xml version=\"1.0\"?><Other><Section><Time>x</Time></Section></Other>");
  SmsHistory history(path());
  EXPECT_EQ(history.count(), 0);
  ASSERT_TRUE(
      history.Append(At("2026-03-01T09:15:00"), 1, QStringLiteral("1"), QStringLiteral("c"), 0, QStringLiteral("u")));
  const QByteArray bytes = ReadAll(path());
  EXPECT_FALSE(bytes.contains("Other"));
  EXPECT_EQ(SmsHistory(path()).count(), 1);
}

TEST_F(SmsHistoryTest, FileWithoutEncodingAndInOtherLayoutIsRead) {
  QDir().mkpath(dir.filePath(QStringLiteral("sms")));
  WriteAll(path(), QStringLiteral("<?xml version=\"1.0\"?>\n<Morb><Section><Time>t</Time><Amount>1</Amount>"
                                  "<Phone>p</Phone><Content>内容</Content><State>0</State><User>u</User></Section>"
                                  "</Morb>")
                       .toUtf8());
  SmsHistory history(path());
  ASSERT_EQ(history.count(), 1);
  EXPECT_EQ(history.Rows()[0].Content, QStringLiteral("内容"));
}

TEST_F(SmsHistoryTest, MissingFileIsEmptyAndLoadKeepsWhatIsThere) {
  SmsHistory history(path());
  EXPECT_EQ(history.count(), 0);
  EXPECT_TRUE(history.Load());
  EXPECT_FALSE(QFile::exists(path()));
}

// A history cut short (a crash, a full disk elsewhere) reads as nothing;
// it must not then be written over by the next batch alone.
TEST_F(SmsHistoryTest, ACutHistoryIsKeptAsideAndTheNextBatchLosesNothing) {
  QDir().mkpath(dir.filePath(QStringLiteral("sms")));
  const QByteArray golden = ReadAll(DataPath(QStringLiteral("smsRecord-golden.xml")));
  const QByteArray cut = golden.left(golden.size() * 2 / 3);
  WriteAll(path(), cut);
  SmsHistory history(path());
  EXPECT_EQ(history.count(), 0);
  const QString notice = history.TakeNotice();
  EXPECT_TRUE(notice.contains(QStringLiteral("已损坏"))) << notice.toStdString();
  EXPECT_TRUE(history.TakeNotice().isEmpty());  // told once
  const QStringList kept =
      QDir(dir.filePath(QStringLiteral("sms"))).entryList({QStringLiteral("smsRecord.xml.damaged-*")});
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(notice.contains(kept[0]));
  ASSERT_TRUE(history.Append(At("2026-03-05T10:00:00"), 1, QStringLiteral("13300000009"), QStringLiteral("新"), 0,
                             QStringLiteral("u")));
  EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("sms/")) + kept[0]), cut);
  EXPECT_EQ(SmsHistory(path()).count(), 1);
}

// A history holding a document type definition is treated as the settings
// store treats one: refused, moved aside whole and said, never read with
// its entities dropped or expanded.
TEST_F(SmsHistoryTest, ADocumentTypeDefinitionIsRefusedAndTheFileKeptAside) {
  QDir().mkpath(dir.filePath(QStringLiteral("sms")));
  const QByteArray golden = ReadAll(DataPath(QStringLiteral("smsRecord-golden.xml")));
  const struct {
    const char* name;
    QByteArray doctype;
  } cases[] = {
      {"an external entity", "<!DOCTYPE x [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"},
      {"a billion laughs",
       "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& old : QDir(dir.filePath(QStringLiteral("sms"))).entryList({QStringLiteral("smsRecord.xml*")}))
      QFile::remove(dir.filePath(QStringLiteral("sms/")) + old);
    QByteArray bytes = golden;
    const qsizetype root = bytes.indexOf('<', bytes.indexOf("?>"));
    bytes.insert(root, c.doctype + "\r\n");
    bytes.replace("内容", "&secret;&c;");
    WriteAll(path(), bytes);
    SmsHistory history(path());
    EXPECT_EQ(history.count(), 0);
    const QString notice = history.TakeNotice();
    EXPECT_TRUE(notice.contains(QStringLiteral("文档类型定义"))) << notice.toStdString();
    const QStringList kept =
        QDir(dir.filePath(QStringLiteral("sms"))).entryList({QStringLiteral("smsRecord.xml.damaged-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("sms/")) + kept[0]), bytes);
  }
}

// Each change starts from the file as it is now: a batch added by another
// copy of the history (a second window, another run) is not lost.
TEST_F(SmsHistoryTest, AppendAddsToTheFileAsItIsNowNotToAnOlderCopy) {
  SmsHistory first(path());
  SmsHistory second(path());
  ASSERT_TRUE(
      first.Append(At("2026-03-01T09:00:00"), 1, QStringLiteral("1"), QStringLiteral("一"), 0, QStringLiteral("u")));
  ASSERT_TRUE(
      second.Append(At("2026-03-01T09:01:00"), 1, QStringLiteral("2"), QStringLiteral("二"), 0, QStringLiteral("u")));
  ASSERT_TRUE(first.RemoveRow(0));  // the one row first has seen: "一", found again in the file
  const auto rows = SmsHistory(path()).Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Content, QStringLiteral("二"));
}

TEST_F(SmsHistoryTest, ControlCharactersInAMessageKeepTheFileReadable) {
  SmsHistory history(path());
  AppendTwo(history);
  ASSERT_TRUE(history.Append(At("2026-03-03T08:00:00"), 1, QStringLiteral("13300000002"),
                             QStringLiteral("甲\x0B乙\x01丙"), 0, QStringLiteral("李\x02四")));
  SmsHistory reread(path());
  EXPECT_TRUE(reread.TakeNotice().isEmpty());
  const auto rows = reread.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Content, QStringLiteral("甲乙丙"));
  EXPECT_EQ(rows[0].User, QStringLiteral("李四"));
}

TEST_F(SmsHistoryTest, AnUnknownOutcomeIsStoredAsSuch) {
  SmsHistory history(path());
  ASSERT_TRUE(history.Append(At("2026-03-01T09:15:00"), 1, QStringLiteral("1"), QStringLiteral("c"),
                             QStringLiteral("结果未知"), QStringLiteral("u")));
  EXPECT_TRUE(ReadAll(path()).contains(QStringLiteral("<State>结果未知</State>").toUtf8()));
}

// Something there that cannot be read is never written.
TEST_F(SmsHistoryTest, AnUnreadableHistoryIsNeverWritten) {
  ASSERT_TRUE(QDir().mkpath(path()));
  SmsHistory history(path());
  EXPECT_FALSE(history.TakeNotice().isEmpty());
  QString error;
  EXPECT_FALSE(history.Append(At("2026-03-01T09:15:00"), 1, QStringLiteral("1"), QStringLiteral("c"), 0,
                              QStringLiteral("u"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(history.Clear());
  EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST(BannedWords, ScrambleRoundTripsAndChangesTheBytes) {
  const QByteArray plain = ToGbk(QStringLiteral("赌博\r\n六合彩\n"));
  const QByteArray scrambled = ScrambleBannedWords(plain);
  EXPECT_NE(scrambled, plain);
  EXPECT_EQ(UnscrambleBannedWords(scrambled), plain);
  // The key runs on: the same byte twice does not scramble the same.
  const QByteArray twice = ScrambleBannedWords("aa");
  EXPECT_NE(twice[0], twice[1]);
}

TEST(BannedWords, ShippedFileHoldsOurList) {
  QStringList words;
  ASSERT_TRUE(LoadBannedWords(qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/data/sms/smsfile.dat"), &words));
  EXPECT_EQ(words.size(), 10);
  EXPECT_EQ(words.first(), QStringLiteral("代开发票"));
  EXPECT_TRUE(words.contains(QStringLiteral("六合彩")));
  for (const QString& word : words) EXPECT_FALSE(word.contains(QLatin1Char('\r')));
}

TEST(BannedWords, LinesEndWithCrLfOrLfAndEmptyWordsNeverMatch) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("w.dat"));
  WriteAll(file, ScrambleBannedWords(ToGbk(QStringLiteral("甲\r\n\n乙\n丙"))));
  QStringList words;
  ASSERT_TRUE(LoadBannedWords(file, &words));
  EXPECT_EQ(words, (QStringList{QStringLiteral("甲"), QString(), QStringLiteral("乙"), QStringLiteral("丙")}));
  QString found;
  EXPECT_FALSE(FindBannedWord(words, QStringLiteral("无关"), &found));
  EXPECT_TRUE(FindBannedWord(words, QStringLiteral("丙乙"), &found));
  EXPECT_EQ(found, QStringLiteral("乙"));  // list order, not text order
  EXPECT_FALSE(LoadBannedWords(dir.filePath(QStringLiteral("missing.dat")), &words));
}

}  // namespace

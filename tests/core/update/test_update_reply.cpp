// The update server's protocol: the request body on each engine and the
// tagged reply read by exact tag texts.
#include "core/update/UpdateReply.h"

#include "platform/files/IniFile.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

// Each test runs once per database engine instantiated below.
class UpdateQueryTest : public vmtest::InstalledEngineTest {};

// Two customers give snum=2. The fields come in a fixed order, and the identifier is placed in
// suser verbatim, with no percent-encoding.
TEST_P(UpdateQueryTest, BodyIsTheFieldsInOrderWithTheCustomerCountAndNoEncoding) {
  vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).insert();
  vmtest::CustomerBuilder(db()).name(QStringLiteral("李四")).insert();
  EXPECT_EQ(BuildUpdateQuery(db(), QStringLiteral("0123456789ABCDEF0123")),
            QStringLiteral("&sname=vomarkcrm&svar=5300&sadr=1&snum=2&suser=0123456789ABCDEF0123&sud=0"));
}

TEST_P(UpdateQueryTest, ACountThatCannotBeReadIsSentAsZero) {
  // With CLIENTINFO gone the count query fails, and the body still goes out with snum=0.
  db().execute(QStringLiteral("DROP TABLE CLIENTINFO"));
  EXPECT_EQ(BuildUpdateQuery(db(), QStringLiteral("X")),
            QStringLiteral("&sname=vomarkcrm&svar=5300&sadr=1&snum=0&suser=X&sud=0"));
}

VM_INSTANTIATE_ENGINE_TEST(UpdateQueryTest);

TEST(UpdateReplyBody, IsTheTextAfterTheFirstBlankLine) {
  QString body;
  // The split is at the first "\r\n\r\n"; blank lines after it stay inside the body.
  EXPECT_TRUE(UpdateReplyBody(QStringLiteral("HTTP/1.1 200 OK\r\nA: b\r\n\r\n<x>\r\n\r\ny"), &body));
  EXPECT_EQ(body, QStringLiteral("<x>\r\n\r\ny"));
  EXPECT_FALSE(UpdateReplyBody(QString(), &body));
  // A blank line written as "\r\n\n" does not count as the separator.
  EXPECT_FALSE(UpdateReplyBody(QStringLiteral("HTTP/1.1 200 OK\r\n\n<HaveUpgrade>1"), &body));
}

struct FlagCase {
  const char* body;
  bool haveUpgrade;
};

class UpdateReplyFlags : public ::testing::TestWithParam<FlagCase> {};

// Only the single character right after the first "<HaveUpgrade>" is read, so "10" counts as 1. A
// space, a 0, the end of the text or a lowercase tag gives false.
TEST_P(UpdateReplyFlags, OnlyAOneRightAfterTheTagSetsTheFlag) {
  EXPECT_EQ(ParseUpdateReply(QString::fromUtf8(GetParam().body)).HaveUpgrade, GetParam().haveUpgrade)
      << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateReplyFlags,
                         ::testing::Values(FlagCase{"<HaveUpgrade>1", true}, FlagCase{"<HaveUpgrade>10", true},
                                           FlagCase{"<HaveUpgrade> 1", false}, FlagCase{"<HaveUpgrade>0", false},
                                           FlagCase{"<HaveUpgrade>", false},  // the tag at the very end
                                           FlagCase{"<haveupgrade>1", false}, FlagCase{"", false},
                                           FlagCase{"<html><b><HaveUpgrade>1</HaveUpgrade></b></html>", true},
                                           // only the first occurrence counts
                                           FlagCase{"<HaveUpgrade>0<HaveUpgrade>1", false}));

struct TextCase {
  const char* body;
  const char* version;
};

class UpdateReplyTexts : public ::testing::TestWithParam<TextCase> {};

// The text runs from the first "<Version>" to the first "</Version>" after it, with inner tags
// kept, so "<Version>a<b>c</Version>x</Version>" gives "a<b>c". A missing or misplaced tag gives
// empty text.
TEST_P(UpdateReplyTexts, TakeTheTextOnlyWhenTheOpeningTagComesFirst) {
  EXPECT_EQ(ParseUpdateReply(QString::fromUtf8(GetParam().body)).Version, QString::fromUtf8(GetParam().version))
      << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateReplyTexts,
                         ::testing::Values(TextCase{"<Version>5301</Version>", "5301"},
                                           TextCase{"<p><Version>5301</Version></p>", "5301"},
                                           TextCase{"</Version>5301<Version>", ""}, TextCase{"<Version>5301", ""},
                                           TextCase{"5301</Version>", ""}, TextCase{"<Version></Version>", ""},
                                           TextCase{"<Version>a<b>c</Version>x</Version>", "a<b>c"}));

TEST(UpdateReply, ReadsEveryFieldOfAWholeReply) {
  // Each flag tag is read by the character after it. Texts sit between their own tag pairs, and
  // the escaped "\\n" stays two characters rather than becoming a newline.
  const UpdateOffer r = ParseUpdateReply(QStringLiteral(
      "<HaveBroadcast>1<NewFeature>1<BigBugFixed>0<BetaVersion>1<HaveUpgrade>1"
      "<Version>5301</Version><LastUpdate>2026-12-01</LastUpdate><UpComment>一\\n二</UpComment>"
      "<BroadComment>新闻</BroadComment><UpURL>https://u.example/</UpURL><BroadURL>http://b.example/</BroadURL>"));
  EXPECT_TRUE(r.HaveBroadcast && r.NewFeature && r.BetaVersion && r.HaveUpgrade);
  EXPECT_FALSE(r.BigBugFixed);
  EXPECT_EQ(r.Version, QStringLiteral("5301"));
  EXPECT_EQ(r.LastUpdate, QStringLiteral("2026-12-01"));
  EXPECT_EQ(r.UpComment, QStringLiteral("一\\n二"));
  EXPECT_EQ(r.BroadComment, QStringLiteral("新闻"));
  EXPECT_EQ(r.UpURL, QStringLiteral("https://u.example/"));
  EXPECT_EQ(r.BroadURL, QStringLiteral("http://b.example/"));
}

TEST(UpdateServerSetting, ComesFromConfigIniWithAPlaceholderDefault) {
  QTemporaryDir dir;
  // The file does not exist yet, so the first read sees only the built-in defaults.
  IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
  UpdateServer s = ReadUpdateServer(ini);
  EXPECT_EQ(s.Host, QStringLiteral("update.vomarkcrm.example.org"));
  EXPECT_EQ(s.Port, 80);
  EXPECT_EQ(s.Path, QStringLiteral("update/vomarkcrmup.php"));
  ini.writeString(QStringLiteral("Update"), QStringLiteral("Host"), QStringLiteral(" 127.0.0.1 "));
  ini.writeInteger(QStringLiteral("Update"), QStringLiteral("Port"), 70000);
  s = ReadUpdateServer(ini);
  // The host is trimmed of surrounding spaces.
  EXPECT_EQ(s.Host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(s.Port, 80);  // out of range
}

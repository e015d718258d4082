#include "platform/text/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

TEST(Gbk, CodecIsAvailableOnThisSystem) {
  // The files are GBK; without ICU's GBK every Chinese text would
  // be mangled silently. Debian's Qt (ICU) has GBK itself.
  EXPECT_TRUE(QStringEncoder("GBK").isValid());
  EXPECT_TRUE(QStringDecoder("GBK").isValid());
}

TEST(Gbk, CharactersOutsideGbkBecomeQuestionMarks) {
  EXPECT_EQ(vm::ToGbk(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
}

struct GbkCase {
  const char* name;
  QString text;
  QByteArray bytes;
};

TEST(Gbk, KnownTextsEncodeAndDecodeExactly) {
  const GbkCase cases[] = {
      {"chinese", QStringLiteral("中文"), QByteArray("\xD6\xD0\xCE\xC4")},
      {"ascii", QStringLiteral("abc=1"), QByteArray("abc=1")},
      {"mixed", QStringLiteral("蓝栎 CRM"), QByteArray("\xC0\xB6\xE8\xDD CRM")},
      {"trail bytes are brackets", QStringLiteral("覽乚"), QByteArray("\xD3\x5B\x81\x5D")},
      {"empty", QString(), QByteArray()},
  };
  for (const GbkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vm::ToGbk(c.text), c.bytes);
    EXPECT_EQ(vm::FromGbk(c.bytes), c.text);
  }
}

TEST(Gbk, IsGbkTextTellsWhatCanBeStoredUnchanged) {
  const struct {
    const char* what;
    QString text;
    bool gbk;
  } cases[] = {
      {"empty", QString(), true},
      {"ascii with a question mark", QStringLiteral("p?ss"), true},
      {"chinese and full-width", QStringLiteral("蓝栎，客户！"), true},
      {"pinyin vowel", QStringLiteral("lü"), true},
      {"sharp s", QStringLiteral("Straße1"), false},
      {"emoji", QStringLiteral("a\U0001F600"), false},
      {"lone surrogate", QString(QChar(0xDC00)), false},
      {"korean", QStringLiteral("한"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vm::IsGbkText(c.text), c.gbk);
  }
}

TEST(Gbk, FullWidthPunctuationRoundTrips) {
  const QString text = QStringLiteral("程序已经在运行，当前窗口将关闭。！？（）【】");
  EXPECT_EQ(vm::FromGbk(vm::ToGbk(text)), text);
  EXPECT_NE(vm::ToGbk(text), text.toUtf8());
}

}  // namespace

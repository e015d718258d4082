// Scrambled connection passwords and hashed login passwords.
#include "core/LoginPassword.h"
#include "core/PasswordScramble.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vm;

namespace {

class PasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPasswordKeyOverride(DefaultPasswordKey()); }
  void TearDown() override { SetPasswordKeyOverride({}); }
};

TEST_F(PasswordTest, ScramblingRoundTrips) {
  const QString texts[] = {QString(), QStringLiteral("a"), QStringLiteral("sa123"),
                           QStringLiteral("longer than eight bytes, key repeats"), QStringLiteral("密码abc"),
                           QStringLiteral("'\"%;--")};
  static const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]*$"));
  for (const QString& t : texts) {
    const QString scrambled = EncodePassword(t);
    EXPECT_TRUE(upperHex.match(scrambled).hasMatch()) << scrambled.toStdString();
    EXPECT_EQ(DecodePassword(scrambled), t);
    EXPECT_EQ(DecodePassword(scrambled.toLower()), t);
  }
}

TEST_F(PasswordTest, ScrambledFormIsTwoDigitsPerGbkByte) {
  EXPECT_EQ(EncodePassword(QString()), QString());
  EXPECT_EQ(EncodePassword(QStringLiteral("abc")).size(), 6);
  EXPECT_EQ(EncodePassword(QStringLiteral("中")).size(), 4);  // one character, two GBK bytes
  // Known value: 'A' (0x41) XOR the key's first byte (0x5A) = 0x1B.
  EXPECT_EQ(EncodePassword(QStringLiteral("A")), QStringLiteral("1B"));
}

TEST_F(PasswordTest, DecodingIgnoresAnOddLastDigitAndRejectsNonHex) {
  const QString scrambled = EncodePassword(QStringLiteral("ab"));
  EXPECT_EQ(DecodePassword(scrambled + QLatin1Char('F')), QStringLiteral("ab"));
  EXPECT_THROW(DecodePassword(QStringLiteral("ZZ")), PasswordFormatError);
  EXPECT_THROW(DecodePassword(QStringLiteral("1G")), PasswordFormatError);
  EXPECT_THROW(DecodePassword(QStringLiteral(" 1")), PasswordFormatError);
}

TEST_F(PasswordTest, KeyComesFromTheSettingWhenSet) {
  const QByteArray other = QByteArray::fromHex("0102030405060708");
  EXPECT_NE(EncodePassword(QStringLiteral("x"), other), EncodePassword(QStringLiteral("x")));
  EXPECT_EQ(DecodePassword(EncodePassword(QStringLiteral("xyz"), other), other), QStringLiteral("xyz"));
}

TEST_F(PasswordTest, LoginPasswordsAreHashedAndVerified) {
  const QString stored = HashLoginPassword(QStringLiteral("秘密"));
  EXPECT_TRUE(IsHashedLoginPassword(stored));
  EXPECT_LE(stored.size(), 100);  // fits RightUser.UserPassWord
  EXPECT_FALSE(stored.contains(QStringLiteral("秘密")));
  EXPECT_NE(HashLoginPassword(QStringLiteral("秘密")), stored);  // salted
  bool rehash = true;
  EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("秘密"), stored, &rehash));
  EXPECT_FALSE(rehash);
  EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("秘"), stored));
  EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("x"), QStringLiteral("$pbkdf2$broken")));
}

TEST_F(PasswordTest, LegacyScrambledLoginPasswordStillVerifiesAndAsksForRehash) {
  const QString legacy = EncodePassword(QStringLiteral("old"));
  bool rehash = false;
  EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("old"), legacy, &rehash));
  EXPECT_TRUE(rehash);
  EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("new"), legacy, &rehash));
  EXPECT_FALSE(rehash);
  EXPECT_TRUE(VerifyLoginPassword(QString(), QString(), &rehash));  // empty legacy password
}

}  // namespace

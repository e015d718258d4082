// Scrambled connection passwords and hashed login passwords.
#include "core/users/LoginPassword.h"
#include "core/users/PasswordScramble.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vm;

namespace {

class PasswordTest : public ::testing::Test {
 protected:
  // EncodePassword and DecodePassword calls without a key argument use the default key set here.
  // TearDown sets the override back.
  void SetUp() override { SetPasswordKeyOverride(DefaultPasswordKey()); }
  void TearDown() override { SetPasswordKeyOverride({}); }
};

TEST_F(PasswordTest, ScramblingRoundTrips) {
  // The texts are empty, one byte, longer than the key, mixed non-ASCII and ASCII, and quote or
  // comment characters.
  const QString texts[] = {QString(),
                           QStringLiteral("a"),
                           QStringLiteral("sa123"),
                           QStringLiteral("longer than eight bytes, key repeats"),
                           QStringLiteral("密码abc"),
                           QStringLiteral("'\"%;--")};
  // Only uppercase hex digits are allowed in the scrambled form. Static, so the pattern is built
  // once.
  static const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]*$"));
  for (const QString& t : texts) {
    const QString scrambled = EncodePassword(t);
    EXPECT_TRUE(upperHex.match(scrambled).hasMatch()) << scrambled.toStdString();
    EXPECT_EQ(DecodePassword(scrambled), t);
    // Decoding also accepts lowercase digits.
    EXPECT_EQ(DecodePassword(scrambled.toLower()), t);
  }
}

TEST_F(PasswordTest, ScrambledFormIsTwoDigitsPerGbkByte) {
  // Empty text scrambles to empty text. Three ASCII characters give 3 bytes, so 6 digits.
  EXPECT_EQ(EncodePassword(QString()), QString());
  EXPECT_EQ(EncodePassword(QStringLiteral("abc")).size(), 6);
  EXPECT_EQ(EncodePassword(QStringLiteral("中")).size(), 4);  // one character, two GBK bytes
  // Known value: 'A' (0x41) XOR the key's first byte (0x5A) = 0x1B.
  EXPECT_EQ(EncodePassword(QStringLiteral("A")), QStringLiteral("1B"));
}

TEST_F(PasswordTest, DecodingIgnoresAnOddLastDigitAndRejectsNonHex) {
  const QString scrambled = EncodePassword(QStringLiteral("ab"));
  // A trailing unpaired digit is dropped, so the appended F leaves the result at "ab".
  EXPECT_EQ(DecodePassword(scrambled + QLatin1Char('F')), QStringLiteral("ab"));
  // Any character that is not a hex digit throws PasswordFormatError, a leading blank included.
  EXPECT_THROW(DecodePassword(QStringLiteral("ZZ")), PasswordFormatError);
  EXPECT_THROW(DecodePassword(QStringLiteral("1G")), PasswordFormatError);
  EXPECT_THROW(DecodePassword(QStringLiteral(" 1")), PasswordFormatError);
}

TEST_F(PasswordTest, KeyComesFromTheSettingWhenSet) {
  const QByteArray other = QByteArray::fromHex("0102030405060708");
  // An explicit key changes the output. Decoding with the same key restores the text.
  EXPECT_NE(EncodePassword(QStringLiteral("x"), other), EncodePassword(QStringLiteral("x")));
  EXPECT_EQ(DecodePassword(EncodePassword(QStringLiteral("xyz"), other), other), QStringLiteral("xyz"));
}

TEST_F(PasswordTest, LoginPasswordsAreHashedAndVerified) {
  const QString stored = HashLoginPassword(QStringLiteral("秘密"));
  EXPECT_TRUE(IsHashedLoginPassword(stored));
  // At most 100 characters are allowed.
  EXPECT_LE(stored.size(), 100);  // fits RightUser.UserPassWord
  EXPECT_FALSE(stored.contains(QStringLiteral("秘密")));
  // Two hashes of the same password differ.
  EXPECT_NE(HashLoginPassword(QStringLiteral("秘密")), stored);  // salted
  // rehash starts true, so false afterwards shows that verification wrote it.
  bool rehash = true;
  EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("秘密"), stored, &rehash));
  EXPECT_FALSE(rehash);
  EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("秘"), stored));
  // A malformed stored hash fails verification instead of throwing.
  EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("x"), QStringLiteral("$pbkdf2$broken")));
}

// The stored hash with one of its fields (0 count, 1 salt, 2 hash) replaced.
QString WithField(const QString& stored, int field, const QString& value) {
  // The leading $ yields an empty first part, so field n sits at index n + 2. For example, field 0
  // replaces the count.
  QStringList parts = stored.split(QLatin1Char('$'));  // "", "pbkdf2", count, salt, hash
  parts[field + 2] = value;
  return parts.join(QLatin1Char('$'));
}

TEST_F(PasswordTest, StoredHashesOutsideTheWrittenFormAreDamagedAndCostNothing) {
  const QString normal = HashLoginPassword(QStringLiteral("pw"));
  // The count written must be kLoginHashIterations.
  ASSERT_TRUE(normal.startsWith(QStringLiteral("$pbkdf2$%1$").arg(kLoginHashIterations)));
  // Section 4 is the hash part, used to build a truncated copy.
  const QString hash = normal.section(QLatin1Char('$'), 4);
  // Counts from 1 through kMaxLoginHashIterations, written as plain digits, pass the form check.
  // Anything else, a bad salt, a short hash or a wrong number of parts is damaged.
  const struct {
    const char* what;
    QString stored;
    bool damaged;
  } cases[] = {
      {"the normal one", normal, false},
      {"at the upper bound", WithField(normal, 0, QString::number(kMaxLoginHashIterations)), false},
      {"one iteration", WithField(normal, 0, QStringLiteral("1")), false},
      {"just too many", WithField(normal, 0, QString::number(kMaxLoginHashIterations + 1)), true},
      {"far too many", WithField(normal, 0, QStringLiteral("2147483647")), true},
      {"past any integer", WithField(normal, 0, QStringLiteral("99999999999999999999")), true},
      {"zero", WithField(normal, 0, QStringLiteral("0")), true},
      {"negative", WithField(normal, 0, QStringLiteral("-120000")), true},
      {"non-numeric", WithField(normal, 0, QStringLiteral("many")), true},
      {"empty count", WithField(normal, 0, QString()), true},
      {"plus sign", WithField(normal, 0, QStringLiteral("+120000")), true},
      {"blank before", WithField(normal, 0, QStringLiteral(" 120000")), true},
      {"leading zero", WithField(normal, 0, QStringLiteral("0120000")), true},
      {"salt not base64", WithField(normal, 1, QStringLiteral("!!!!")), true},
      {"salt too short", WithField(normal, 1, QStringLiteral("AAAA")), true},
      {"hash cut short", WithField(normal, 2, hash.left(20)), true},
      {"a part missing", normal.section(QLatin1Char('$'), 0, 3), true},
      {"a part too many", normal + QStringLiteral("$x"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.damaged) {
      // A damaged form throws from CheckLoginHashForm but makes VerifyLoginPassword return false.
      EXPECT_THROW(CheckLoginHashForm(c.stored), PasswordFormatError);
      EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("pw"), c.stored));
    } else {
      EXPECT_NO_THROW(CheckLoginHashForm(c.stored));
      // A well-formed copy with a different count still fails, because the hash was computed with
      // the normal count. Only the unchanged value verifies.
      EXPECT_EQ(VerifyLoginPassword(QStringLiteral("pw"), c.stored), c.stored == normal);
    }
  }
  // The scrambled form is not a hash and is checked elsewhere.
  EXPECT_NO_THROW(CheckLoginHashForm(EncodePassword(QStringLiteral("pw"))));
}

TEST_F(PasswordTest, LegacyScrambledLoginPasswordStillVerifiesAndAsksForRehash) {
  const QString legacy = EncodePassword(QStringLiteral("old"));
  bool rehash = false;
  // A matching older scrambled password verifies and sets rehash.
  EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("old"), legacy, &rehash));
  EXPECT_TRUE(rehash);
  EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("new"), legacy, &rehash));
  // A failed match sets rehash back to false.
  EXPECT_FALSE(rehash);
  // An empty typed password matches an empty stored legacy value.
  EXPECT_TRUE(VerifyLoginPassword(QString(), QString(), &rehash));  // empty legacy password
}

}  // namespace

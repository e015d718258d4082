/*
 * Creates and checks the salted PBKDF2-SHA256 login hashes, and still verifies the older scrambled
 * form. HashLoginPassword draws a fresh salt, derives the hash with kLoginHashIterations, and
 * writes the prefix, count, salt and hash joined by '$'. VerifyLoginPassword splits a stored value
 * back apart with parseStoredHash and derives again with the stored count and salt, so hashes
 * written under another count keep verifying. CheckLoginHashForm runs the same parse only to
 * report a damaged hash, which VerifyLoginPassword otherwise treats as a plain mismatch.
 */
#include "core/users/LoginPassword.h"

#include "core/users/PasswordScramble.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vm {

namespace {

constexpr qsizetype kSaltSize = 16;
constexpr qsizetype kHashSize = 32;
const QString kPrefix = QStringLiteral("$pbkdf2$");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray utf8 = password.toUtf8();
  QByteArray out(kHashSize, '\0');
  PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                    reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()), iterations,
                    EVP_sha256(), static_cast<int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// Unpadded base64: a 16-byte salt takes 22 characters and a 32-byte hash takes 43, as
// HashLoginPassword writes them and decodeBase64 reads them.
constexpr auto kB64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

struct StoredHash {
  int iterations = 0;
  QByteArray salt;
  QByteArray hash;
};

// Plain decimal digits only (no sign, blanks or leading zero), so the count
// read is the count written.
int parseIterations(const QString& text) {
  // At most nine digits keeps the value below the int limit (999999999 at most). A leading zero
  // also rejects "0", and the 0 returned here fails parseStoredHash's lower bound. Example:
  // "120000" gives 120000.
  if (text.isEmpty() || text.size() > 9 || text[0] == '0') return 0;
  int value = 0;
  for (const QChar ch : text) {
    if (ch < '0' || ch > '9') return 0;
    value = value * 10 + (ch.unicode() - '0');
  }
  return value;
}

bool decodeBase64(const QString& text, qsizetype size, QByteArray* out) {
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), kB64 | QByteArray::AbortOnBase64DecodingErrors);
  // The length check refuses a salt or hash that is cut short or too long, even when the base64
  // itself decodes.
  if (!decoded || decoded.decoded.size() != size) return false;
  *out = decoded.decoded;
  return true;
}

// Empty `reason` when the value has the form HashLoginPassword writes.
QString parseStoredHash(const QString& stored, StoredHash* parsed) {
  // The prefix is known to be present because callers test IsHashedLoginPassword first, so
  // "$pbkdf2$120000$s$h" yields the parts "120000", "s" and "h".
  const QStringList parts = stored.mid(kPrefix.size()).split('$');
  if (parts.size() != 3) return QStringLiteral("it does not have three parts");
  parsed->iterations = parseIterations(parts[0]);
  if (parsed->iterations < 1 || parsed->iterations > kMaxLoginHashIterations)
    return QStringLiteral("its iteration count is not a number from 1 to %1").arg(kMaxLoginHashIterations);
  if (!decodeBase64(parts[1], kSaltSize, &parsed->salt)) return QStringLiteral("its salt is damaged");
  if (!decodeBase64(parts[2], kHashSize, &parsed->hash)) return QStringLiteral("its hash is damaged");
  return QString();
}

}  // namespace

bool IsHashedLoginPassword(const QString& stored) { return stored.startsWith(kPrefix); }

QString HashLoginPassword(const QString& password) {
  QByteArray salt(kSaltSize, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size()));
  const QByteArray hash = derive(password, salt, kLoginHashIterations);
  return kPrefix + QString::number(kLoginHashIterations) + '$' + QString::fromLatin1(salt.toBase64(kB64)) + '$' +
         QString::fromLatin1(hash.toBase64(kB64));
}

void CheckLoginHashForm(const QString& stored) {
  if (!IsHashedLoginPassword(stored)) return;
  StoredHash parsed;
  const QString reason = parseStoredHash(stored, &parsed);
  if (!reason.isEmpty()) throw PasswordFormatError(("the stored password hash is damaged: " + reason).toStdString());
}

bool VerifyLoginPassword(const QString& password, const QString& stored, bool* needsRehash) {
  if (needsRehash) *needsRehash = false;
  if (IsHashedLoginPassword(stored)) {
    StoredHash parsed;
    if (!parseStoredHash(stored, &parsed).isEmpty()) return false;
    const QByteArray actual = derive(password, parsed.salt, parsed.iterations);
    // Both sides are kHashSize bytes, the stored one by decodeBase64's size check. CRYPTO_memcmp
    // takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(parsed.hash.constData(), actual.constData(), actual.size()) == 0;
  }
  // The older scrambled form: compare scrambled texts, never decode.
  const bool match = EncodePassword(password).compare(stored, Qt::CaseInsensitive) == 0;
  if (match && needsRehash) *needsRehash = true;
  return match;
}

}  // namespace vm

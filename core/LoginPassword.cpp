#include "core/LoginPassword.h"

#include "core/PasswordScramble.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vm {

namespace {

constexpr int kIterations = 120000;
const QString kPrefix = QStringLiteral("$pbkdf2$");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray utf8 = password.toUtf8();
  QByteArray out(32, '\0');
  PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                    reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                    iterations, EVP_sha256(), static_cast<int>(out.size()),
                    reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

constexpr auto kB64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

}  // namespace

bool IsHashedLoginPassword(const QString& stored) { return stored.startsWith(kPrefix); }

QString HashLoginPassword(const QString& password) {
  QByteArray salt(16, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size()));
  const QByteArray hash = derive(password, salt, kIterations);
  return kPrefix + QString::number(kIterations) + '$' + QString::fromLatin1(salt.toBase64(kB64)) + '$' +
         QString::fromLatin1(hash.toBase64(kB64));
}

bool VerifyLoginPassword(const QString& password, const QString& stored, bool* needsRehash) {
  if (needsRehash) *needsRehash = false;
  if (IsHashedLoginPassword(stored)) {
    const QStringList parts = stored.mid(kPrefix.size()).split('$');
    if (parts.size() != 3) return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations <= 0) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1(), kB64);
    const QByteArray expected = QByteArray::fromBase64(parts[2].toLatin1(), kB64);
    const QByteArray actual = derive(password, salt, iterations);
    return expected.size() == actual.size() && CRYPTO_memcmp(expected.constData(), actual.constData(), actual.size()) == 0;
  }
  // The older scrambled form: compare scrambled texts, never decode.
  const bool match = EncodePassword(password).compare(stored, Qt::CaseInsensitive) == 0;
  if (match && needsRehash) *needsRehash = true;
  return match;
}

}  // namespace vm

#pragma once
// The reversible scrambling of stored passwords that peers need in plain
// text (the database password in dbset.ini, the SMS account). Each GBK byte
// is XORed with the 8-byte key, cycling, and written as two upper-case hex
// digits. It keeps a password from being read at a glance; it is no
// encryption. Login passwords are hashed instead (LoginPassword.h).

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vm {

// A scrambled text with a pair that is not a hexadecimal number.
class PasswordFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key: Config.ini [Security] "PasswordKey" (16 hex digits) when set,
// else the built-in default. Every part of the system uses the same key.
QByteArray PasswordKey();
QByteArray DefaultPasswordKey();
// Tests and the installer may fix the key; an empty key restores the lookup.
void SetPasswordKeyOverride(const QByteArray& key);

QString EncodePassword(const QString& text);
QString EncodePassword(const QString& text, const QByteArray& key);
// Throws PasswordFormatError for a pair that is not hexadecimal.
QString DecodePassword(const QString& hexText);
QString DecodePassword(const QString& hexText, const QByteArray& key);

}  // namespace vm

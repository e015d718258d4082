/*
 * Scrambles and unscrambles passwords reversibly: the text's GBK bytes are XORed with a repeating
 * key and written as uppercase hex, and decoding reverses each step. PasswordKey picks the key
 * each time it is called. It uses the override if one is set, otherwise Config.ini's
 * Security/PasswordKey, otherwise the built-in default.
 */
#include "core/users/PasswordScramble.h"

#include "core/app/AppState.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/text/Gbk.h"

namespace vm {

namespace {
// Empty means no override; once set, it stays in force for every later PasswordKey call.
QByteArray g_keyOverride;
}

QByteArray DefaultPasswordKey() { return QByteArray::fromHex("5A2A8C280F97EF8E"); }

void SetPasswordKeyOverride(const QByteArray& key) { g_keyOverride = key; }

QByteArray PasswordKey() {
  if (!g_keyOverride.isEmpty()) return g_keyOverride;
  const QString folder = AppFolder.isEmpty() ? ProgramFolder() : AppFolder;
  const IniFile ini(JoinPath(folder, QStringLiteral("Config.ini")));
  const QString text = ini.readString(QStringLiteral("Security"), QStringLiteral("PasswordKey"));
  const QByteArray key = QByteArray::fromHex(text.toLatin1());
  // The entry must be exactly 16 characters that decode to 8 bytes. QByteArray::fromHex skips
  // non-hex characters, so a malformed entry yields fewer bytes and the default is used instead.
  if (text.size() == 16 && key.size() == 8) return key;
  return DefaultPasswordKey();
}

QString EncodePassword(const QString& text) { return EncodePassword(text, PasswordKey()); }

QString EncodePassword(const QString& text, const QByteArray& key) {
  const QByteArray bytes = ToGbk(text);
  QByteArray out(bytes.size(), '\0');
  // Byte i takes key byte i modulo the key length: with an 8-byte key, byte 9 uses key byte 1.
  // Each scrambled byte becomes two hex digits.
  for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
  return QString::fromLatin1(out.toHex().toUpper());
}

QString DecodePassword(const QString& hexText) { return DecodePassword(hexText, PasswordKey()); }

QString DecodePassword(const QString& hexText, const QByteArray& key) {
  const qsizetype n = hexText.size() / 2;
  QByteArray out(n, '\0');
  const auto hexDigit = [](QChar c) {
    if (c >= '0' && c <= '9') return c.unicode() - '0';
    if (c >= 'A' && c <= 'F') return c.unicode() - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c.unicode() - 'a' + 10;
    return -1;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const int high = hexDigit(hexText[2 * i]);
    const int low = hexDigit(hexText[2 * i + 1]);
    if (high < 0 || low < 0)
      throw PasswordFormatError("'" + hexText.mid(2 * i, 2).toStdString() + "' is not a valid hexadecimal value");
    // XOR with the same key byte undoes the scramble, so DecodePassword(EncodePassword(t)) gives
    // back any text t that GBK can hold.
    out[i] = static_cast<char>((high * 16 + low) ^ static_cast<unsigned char>(key[i % key.size()]));
  }
  return FromGbk(out);
}

}  // namespace vm

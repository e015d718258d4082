#include "sms/AnsiText.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray ToAnsiBytes(const QString& text) {
  QStringEncoder encoder("GBK");
  return encoder.encode(text);
}

QString FromAnsiBytes(const QByteArray& bytes) {
  QStringDecoder decoder("GBK");
  return decoder.decode(bytes);
}

QString DecodeWithCharset(const QByteArray& bytes, const QString& charset) {
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(bytes);
  }
  return FromAnsiBytes(bytes);
}

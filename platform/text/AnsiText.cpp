/*
 * Tries Qt's decoder for the named charset first; an empty name, or one Qt cannot find, sends the
 * bytes to FromGbk.
 */
#include "platform/text/AnsiText.h"

#include "platform/text/Gbk.h"

#include <QStringDecoder>

QString DecodeWithCharset(const QByteArray& bytes, const QString& charset) {
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(bytes);
  }
  return vm::FromGbk(bytes);
}

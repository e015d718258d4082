#include "platform/text/Gbk.h"

#include "platform/text/TextDecoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vm {

namespace {
// ICU on Debian knows "GBK"; GB18030 is its superset and decodes every GBK
// byte sequence the same way, so it is the fallback where GBK is missing.
const char* codecName() {
  static const char* name = QStringEncoder("GBK").isValid() ? "GBK" : "GB18030";
  return name;
}
}  // namespace

QByteArray ToGbk(const QString& text) {
  QStringEncoder encoder(codecName());
  return encoder.encode(text);
}

QStringEncoder GbkEncoder() { return QStringEncoder(codecName()); }

QString FromGbk(const QByteArray& bytes) {
  // GB18030 reads every GBK text the same, and the four-byte characters
  // and the euro of newer files too.
  return FromGb18030(bytes);
}

bool IsGbkText(const QString& text) {
  // The round trip also catches characters the encoder maps to a look-alike.
  return FromGbk(ToGbk(text)) == text;
}

}  // namespace vm

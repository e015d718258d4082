#include "core/records/PinyinCode.h"

#include "pinyin/voyin.h"
#include "platform/text/Gbk.h"

namespace vm {

QString GetPinyinCode(const QString& text, int kind) {
  const QByteArray gbk = ToGbk(text);
  const char* result = get_pywb(gbk.constData(), kind);
  // The library keeps the text only until this thread calls it again.
  return result ? FromGbk(QByteArray(result)) : QString();
}

}  // namespace vm

#include "querytool/areacode/MobileBlocks.h"

namespace vm {

bool ParseMobilePrefix(const QString& text, qint64* prefix) {
  if (text.size() != 7) return false;
  qint64 value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c.unicode() - u'0');
  }
  if (prefix) *prefix = value;
  return true;
}

std::optional<MobileBlock> FindMobileBlock(const SideFile& mob, qint64 prefix) {
  const SideFileRows found =
      mob.select(QStringLiteral("SELECT haomaa, haomab, area, type FROM phone WHERE haomaa <= ? AND haomab >= ?"),
                 {prefix, prefix});
  if (found.rows.isEmpty()) return std::nullopt;
  MobileBlock block;
  block.first = found.value(0, QStringLiteral("haomaa")).toLongLong();
  block.last = found.value(0, QStringLiteral("haomab")).toLongLong();
  block.area = found.value(0, QStringLiteral("area")).toString();
  block.type = found.value(0, QStringLiteral("type")).toString();
  return block;
}

std::optional<MobileBlock> FindMobileBlock(const SideFile& mob, const QString& prefix) {
  qint64 value = 0;
  if (!ParseMobilePrefix(prefix, &value)) {
    throw DbError(QStringLiteral("“%1”不是七位数字的号码段。").arg(prefix), QString());
  }
  return FindMobileBlock(mob, value);
}

}  // namespace vm

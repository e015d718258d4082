#pragma once
// The rows the import benchmarks read: a header the wizard maps by itself
// and row `i` of nine columns, the same in every file they write.

#include <QLatin1Char>
#include <QString>
#include <QStringList>

namespace vm {

inline const QStringList& ImportBenchHeader() {
  static const QStringList header = {QStringLiteral("姓名"),     QStringLiteral("手机"),     QStringLiteral("办公电话"),
                                     QStringLiteral("电子邮件"), QStringLiteral("单位名称"), QStringLiteral("单位地址"),
                                     QStringLiteral("隶属分组"), QStringLiteral("个人备注"), QStringLiteral("生日")};
  return header;
}

inline QStringList ImportBenchRow(int i) {
  return {QStringLiteral("客户%1").arg(i),
          QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
          QStringLiteral("0571-8%1").arg(i, 7, 10, QLatin1Char('0')),
          QStringLiteral("c%1@example.com").arg(i),
          QStringLiteral("某某贸易有限公司 %1").arg(i % 997),
          QStringLiteral("北京市海淀区中关村大街%1号").arg(i % 300),
          QStringLiteral("分组%1").arg(i % 20),
          QStringLiteral("备注 %1").arg(i),
          QStringLiteral("1980-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))};
}

}  // namespace vm

#include "core/LunarFill.h"

#include "core/RepeatedStatement.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/Transaction.h"

#include <QList>
#include <QPair>
#include <QVariant>

#include <algorithm>

namespace vm {

namespace {

QDate dateOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return value.toDate();
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
  return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

}  // namespace

FillOutcome FillLunarBirthdays(Database& conn, const LunarTextFn& lunarText,
                               const std::function<void(int done, int total)>& progress) {
  FillOutcome out;
  try {
    QList<QPair<QString, QDate>> rows;
    Query q(conn);
    q.open(
        QStringLiteral("SELECT ClientID, Birthday FROM CLIENTINFO WHERE (Birthday IS NOT NULL) AND "
                       "(CnBirthday IS NULL)"));
    while (q.next()) rows.append({q.value(0).toString(), dateOf(q.value(1))});
    const auto total = static_cast<int>(rows.size());
    for (int start = 0; start < total; start += kFillRowsPerTransaction) {
      const int end = std::min(start + kFillRowsPerTransaction, total);
      int written = 0;
      Transaction tx(conn);
      RepeatedStatement update(conn, QStringLiteral("UPDATE CLIENTINFO SET CnBirthday = ? WHERE ClientID = ?"));
      for (int i = start; i < end; ++i) {
        if (!rows[i].second.isValid()) continue;
        const QString text = lunarText(rows[i].second);
        if (text.isEmpty()) continue;
        update.run({text, rows[i].first});
        ++written;
      }
      tx.commit();
      out.count += written;
      if (progress) progress(end, total);
    }
  } catch (const DbError& e) {
    out.error = e.message();
  }
  return out;
}

}  // namespace vm

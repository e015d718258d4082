#include "core/PinyinFill.h"

#include "core/PinyinCode.h"
#include "core/RepeatedStatement.h"
#include "core/SessionMarks.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/Transaction.h"

#include <algorithm>

namespace vm {

QList<NameWithoutInitials> ReadNamesWithoutInitials(Database& conn, bool onlyMarked) {
  QString sql =
      QStringLiteral("SELECT ClientID, ClientName FROM CLIENTINFO WHERE ((ClientSName IS NULL) OR (ClientSName = ''))");
  if (onlyMarked) sql += QStringLiteral(" AND (%1)").arg(MarkedCondition(conn, MarkSet::LastImport));
  QList<NameWithoutInitials> rows;
  Query q(conn);
  q.open(sql);
  while (q.next()) rows.append({q.value(0).toString(), q.value(1).toString()});
  return rows;
}

void WriteInitials(Database& conn, const QList<NameWithoutInitials>& rows, qsizetype begin, qsizetype end) {
  Transaction tx(conn);
  RepeatedStatement update(conn, QStringLiteral("UPDATE CLIENTINFO SET ClientSName = ? WHERE ClientID = ?"));
  for (qsizetype i = begin; i < end; ++i) update.run({GetPinyinCode(rows[i].clientName, 3), rows[i].clientId});
  tx.commit();
}

int FillMissingInitials(Database& conn, bool onlyMarked, const std::function<void(int done, int total)>& progress) {
  const QList<NameWithoutInitials> rows = ReadNamesWithoutInitials(conn, onlyMarked);
  const auto total = static_cast<int>(rows.size());
  constexpr qsizetype kChunk = 2000;
  for (qsizetype start = 0; start < rows.size(); start += kChunk) {
    const qsizetype end = std::min<qsizetype>(start + kChunk, rows.size());
    WriteInitials(conn, rows, start, end);
    if (progress) progress(static_cast<int>(end), total);
  }
  return total;
}

}  // namespace vm

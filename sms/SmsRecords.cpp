#include "sms/SmsRecords.h"

#include "core/records/CustomerRecords.h"
#include "core/rights/Visibility.h"
#include "platform/database/Query.h"
#include "sms/SmsNumbers.h"

namespace vm {

QString AddAllStatement(int viewLevel) {
  return QStringLiteral("SELECT ClientName,MobileTel FROM CLIENTINFO where ") + RecordLevelCondition(viewLevel);
}

int AddNumbersFromQuery(Database& db, const QString& sql, const QString& prefixList, RecipientList& list) {
  Query query(db);
  query.open(sql);
  const int mobile = query.columnIndex(QStringLiteral("MobileTel"));
  const int name = query.columnIndex(QStringLiteral("ClientName"));
  if (mobile < 0 || name < 0) {
    // Let the query name the missing column.
    query.value(mobile < 0 ? QStringLiteral("MobileTel") : QStringLiteral("ClientName"));
  }
  const MobilePrefixes prefixes(prefixList);
  int added = 0;
  while (query.next()) {
    list.AddNumberNode(query.value(mobile).toString(), prefixes, query.value(name).toString());
    ++added;
  }
  return added;
}

int AddSelectedRecords(Database& db, const Session& session, const QStringList& clientIds, const QString& prefixList,
                       RecipientList& list) {
  const MobilePrefixes prefixes(prefixList);
  int added = 0;
  for (const QString& id : clientIds) {
    QString name;
    QString mobile;
    if (!GetClientNameMobile(db, session, id, name, mobile)) continue;
    list.AddNumberNode(mobile, prefixes, name);
    ++added;
  }
  return added;
}

}  // namespace vm

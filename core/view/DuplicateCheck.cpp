#include "core/view/DuplicateCheck.h"

#include "core/view/CustomerQuery.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/ReadConnection.h"

#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace vm {

namespace {

// Rows (or list entries) between two calls of the step function: often
// enough for the stop keys to answer at once, rare enough to cost nothing.
constexpr int kStepRows = 256;

QString sourceOf(const QString& viewSql) {
  return viewSql.trimmed().isEmpty() ? QStringLiteral("CLIENTINFO") : QStringLiteral("(%1) tab1").arg(viewSql);
}

}  // namespace

const QStringList& DuplicateCheckFields() {
  static const QStringList fields = {
      QStringLiteral("ClientName"), QStringLiteral("MobileTel"),   QStringLiteral("COTel"),     QStringLiteral("Email"),
      QStringLiteral("COName"),     QStringLiteral("HomeAddress"), QStringLiteral("COAddress"),
  };
  return fields;
}

DuplicateCheckResult CheckDuplicates(Database& conn, const QString& fieldName, const QString& viewSql,
                                     const DuplicateStepFn& step) {
  if (!DuplicateCheckFields().contains(fieldName)) throw std::invalid_argument("not a field the finder checks");
  const auto goOn = [&step](DuplicateStage stage, int done, int total) { return !step || step(stage, done, total); };
  const DuplicateCheckResult stopped{true, 0};
  DuplicateCheckResult result;
  const QString source = sourceOf(viewSql);

  // The list: one entry per record with a value, read on a connection of
  // its own (the steps let the program's other statements run meanwhile).
  ReadConnection reader(conn);
  Query counter(reader.db());
  counter.open(QStringLiteral("SELECT count(*) FROM %1").arg(source));
  const int rows = counter.next() ? counter.value(0).toInt() : 0;
  std::vector<QString> entries;  // each value as the engine compares it
  entries.reserve(rows);
  {
    Query q(reader.db());
    q.open(QStringLiteral("SELECT %1 FROM %2").arg(fieldName, source));
    int done = 0;
    if (!goOn(DuplicateStage::Reading, 0, rows)) {
      return stopped;
    }
    while (q.next()) {
      const QString value = q.value(0).toString();
      if (!value.isEmpty()) entries.push_back(value.toCaseFolded());
      if (++done % kStepRows == 0 && !goOn(DuplicateStage::Reading, done, std::max(rows, done))) {
        return stopped;
      }
    }
    if (!goOn(DuplicateStage::Reading, done, std::max(rows, done))) {
      return stopped;
    }
  }
  std::sort(entries.begin(), entries.end());

  // Every entry of a value that occurs twice or more counts.
  const int total = static_cast<int>(entries.size());
  int lastStep = 0;
  for (int i = 0; i < total;) {
    int end = i + 1;
    while (end < total && entries[end] == entries[i]) ++end;
    if (end - i > 1) result.count += end - i;
    i = end;
    if (i - lastStep >= kStepRows) {
      lastStep = i;
      if (!goOn(DuplicateStage::Marking, i, total)) return stopped;
    }
  }
  if (!goOn(DuplicateStage::Marking, total, total)) return stopped;
  return result;
}

QString DuplicateRecordsSql(const QString& fieldName, const QString& viewSql) {
  if (!DuplicateCheckFields().contains(fieldName)) throw std::invalid_argument("not a field the finder checks");
  const bool inView = !viewSql.trimmed().isEmpty();
  const QString source = inView ? QStringLiteral("(%1) tab1").arg(viewSql) : QStringLiteral("CLIENTINFO tab1");
  QString sql = QStringLiteral(
                    " SELECT CI.* FROM CLIENTINFO AS CI WHERE CI.%1 IN (SELECT tab1.%1 FROM %2 "
                    "WHERE tab1.%1 <> '' GROUP BY tab1.%1 HAVING count(*) > 1)")
                    .arg(fieldName, source);
  if (inView) sql += QStringLiteral(" AND CI.ClientID IN (SELECT tab2.ClientID FROM (%1) tab2)").arg(viewSql);
  return sql + WithKeyLast(QStringLiteral(" ORDER BY CI.") + fieldName, QStringLiteral("CI.ClientID"));
}

}  // namespace vm

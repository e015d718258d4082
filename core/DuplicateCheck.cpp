#include "core/DuplicateCheck.h"

#include "core/GroupWrite.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/ReadConnection.h"
#include "platform/Transaction.h"

#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace vm {

namespace {

// Rows (or list entries) between two calls of the step function: often
// enough for the stop keys to answer at once, rare enough to cost nothing.
constexpr int kStepRows = 256;

struct Entry {
  QString key;  // the value as the engine compares it
  QString clientId;
};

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
  std::vector<Entry> entries;
  entries.reserve(rows);
  {
    Query q(reader.db());
    q.open(QStringLiteral("SELECT ClientID, %1 FROM %2").arg(fieldName, source));
    int done = 0;
    if (!goOn(DuplicateStage::Reading, 0, rows)) {
      return stopped;
    }
    while (q.next()) {
      const QString value = q.value(1).toString();
      if (!value.isEmpty()) entries.push_back({value.toCaseFolded(), q.value(0).toString()});
      if (++done % kStepRows == 0 && !goOn(DuplicateStage::Reading, done, std::max(rows, done))) {
        return stopped;
      }
    }
    if (!goOn(DuplicateStage::Reading, done, std::max(rows, done))) {
      return stopped;
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

  // The marks: reset, then every entry of a value that occurs twice or more.
  const int total = static_cast<int>(entries.size());
  Transaction tx(conn);
  conn.execute(QStringLiteral("UPDATE CLIENTINFO SET IsSelect = 0"));
  QStringList pending;
  const auto flush = [&conn, &pending] {
    for (const QStringList& chunk : KeyChunks(pending))
      conn.execute(
          QStringLiteral("UPDATE CLIENTINFO SET IsSelect = 1 WHERE ClientID IN (%1)").arg(Placeholders(chunk.size())),
          QVariantList(chunk.cbegin(), chunk.cend()));
    pending.clear();
  };
  int lastStep = 0;
  for (int i = 0; i < total;) {
    int end = i + 1;
    while (end < total && entries[end].key == entries[i].key) ++end;
    if (end - i > 1) {
      for (int k = i; k < end; ++k) pending << entries[k].clientId;
      result.count += end - i;
    }
    i = end;
    if (pending.size() >= 500) flush();
    if (i - lastStep >= kStepRows) {
      lastStep = i;
      if (!goOn(DuplicateStage::Marking, i, total)) {
        return stopped;  // the transaction is undone
      }
    }
  }
  flush();
  if (!goOn(DuplicateStage::Marking, total, total)) {
    return stopped;
  }
  tx.commit();
  return result;
}

QString MarkedRecordsSql(const QString& fieldName) {
  return QStringLiteral(" SELECT CI.* FROM CLIENTINFO AS CI WHERE (CI.IsSelect = 1) ORDER BY CI.") + fieldName;
}

}  // namespace vm

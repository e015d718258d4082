#include "core/records/DataCleanup.h"

#include "core/database/StatementBeat.h"
#include "core/groups/GroupWrite.h"
#include "core/records/ClientMainTurn.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"
#include "platform/database/Transaction.h"

#include <QElapsedTimer>
#include <QVariant>

#include <algorithm>
#include <mutex>
#include <optional>

namespace vm {

const QStringList& AllRecordTables() {
  static const QStringList tables = {QStringLiteral("CLIENTMAIN"), QStringLiteral("CLASSRECORD"),
                                     QStringLiteral("CLIENTINFO"), QStringLiteral("CONTACT"),
                                     QStringLiteral("ATTACHMENT")};
  return tables;
}

namespace {

// A table's share of the progress, in steps: beside the window a long
// DELETE tells every half second how far it has likely come.
constexpr int kStepsPerTable = 100;
// A guess at the first table's time, before the engine's pace is known.
constexpr qint64 kFirstTableMs = 2000;

}  // namespace

bool DeleteAllRecords(Database& conn, const std::function<void(int, int)>& progress, StatementStop* stop) {
  const QStringList& tables = AllRecordTables();
  const auto stopped = [stop] { return stop && stop->requested(); };
  const int total = static_cast<int>(tables.size()) * kStepsPerTable;
  // The word of the work and of the beat, one at a time.
  std::mutex reporting;
  const auto say = [&](double tablesDone) {
    std::lock_guard lock(reporting);
    progress(static_cast<int>(tablesDone * kStepsPerTable), total);
  };
  const bool beats = progress && BesideGuiThread();
  struct Stopped {};
  try {
    // A group command: it empties the groups' member lists and their stored
    // counts, so it waits for the others' and they wait for it.
    WriteGroups(conn, [&](GroupWrite& w) {
      // Every CLIENTMAIN row's turn first: a repair beside a window may be
      // giving a record its row back meanwhile.
      TakeEveryClientMainTurn(w.conn());
      qint64 lastTableMs = kFirstTableMs;
      for (int i = 0; i < tables.size(); ++i) {
        if (stopped()) throw Stopped{};
        QElapsedTimer took;
        took.start();
        try {
          // Paced by the table before: the tables hold about a row per record.
          std::optional<StatementBeat> beat;
          if (beats)
            beat.emplace(kStatementBeatMs, [&, i, expected = lastTableMs](qint64 elapsedMs) {
              say(i + EstimatedShare(elapsedMs, expected));
            });
          w.execute(QStringLiteral("DELETE FROM %1").arg(tables[i]));
        } catch (const DbError&) {
          if (stopped()) throw Stopped{};  // interrupted
          throw;
        }
        lastTableMs = std::max<qint64>(1, took.elapsed());
        if (progress) say(i + 1);
      }
      // No group holds a record now: the tree shows no count after the
      // next login either.
      w.execute(QStringLiteral("UPDATE CLASS SET RCount = 0 WHERE RCount <> 0"));
      if (stopped()) throw Stopped{};
    });
  } catch (const Stopped&) {
    return false;
  }
  return true;
}

QStringList NamelessClientIds(Database& conn) {
  QStringList ids;
  Query q(conn);
  q.open(
      QStringLiteral("SELECT CLIENTINFO.ClientID FROM CLIENTINFO WHERE ((ClientName IS NULL) OR (ClientName = ''))"));
  while (q.next()) ids << q.value(0).toString();
  return ids;
}

QString NameFieldCaption(Database& conn) {
  Query q(conn);
  q.open(QStringLiteral("SELECT DisplayName FROM VIEWCFG WHERE (OldFieldName = ?) ORDER BY FieldID"),
         {QStringLiteral("ClientName")});
  const QString caption = q.next() ? q.value(0).toString().trimmed() : QString();
  return caption.isEmpty() ? QStringLiteral("姓名") : caption;
}

void ClearTextColors(Database& conn) {
  conn.execute(QStringLiteral("UPDATE CLIENTINFO SET TextColor = %1 WHERE (1=1)").arg(kNoTextColor));
}

void SetPublicFlag(Database& conn, const QStringList& clientIds, bool isPublic) {
  Transaction tx(conn);
  for (const QStringList& chunk : KeyChunks(clientIds)) {
    QVariantList params{isPublic ? 1 : 0};
    for (const QString& id : chunk) params << id;
    conn.execute(
        QStringLiteral("UPDATE CLIENTINFO SET IsPublic = ? WHERE ClientID IN (%1)").arg(Placeholders(chunk.size())),
        params);
  }
  tx.commit();
}

void SetPublicFlagOfResult(Database& conn, const QString& resultSql, bool isPublic) {
  conn.execute(
      QStringLiteral("UPDATE CLIENTINFO SET IsPublic = ? WHERE ClientID IN (SELECT vm_r.ClientID FROM (%1) vm_r)")
          .arg(resultSql),
      {isPublic ? 1 : 0});
}

}  // namespace vm

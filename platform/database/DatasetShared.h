// What the files of Dataset share: the engine headers, the sizes of its
// reads, the small value helpers and the whole-result key reading. Only
// Dataset's own files include it.
#pragma once

#include "platform/database/Dataset.h"
#include "platform/database/CancelHandle.h"

#include "platform/database/FirstRowsRace.h"
#include "platform/database/Query.h"
#include "platform/database/ServerWait.h"
#include "platform/database/SqliteLockWaits.h"
#include "platform/database/SqliteRows.h"
#include "platform/database/StatementStop.h"
#include "platform/database/Transaction.h"
#include "platform/database/WaitBeside.h"
#include "platform/sql/ReversedOrder.h"
#include "platform/sql/SqlText.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vm {


namespace {

// Rows read at a time when navigation or a grid needs more, and per turn of
// the event loop while the rest of a pending result is read.
constexpr int kChunkRows = 64;
// How long an SQLite opening may take in place before it goes beside the
// window's loop (platform/database/WaitBeside.h).
constexpr int kInPlaceMs = 15;
constexpr int kIdleChunkRows = 4096;
// Keys looked up together when rows of a windowed dataset are shown again.
constexpr int kLookupRows = 128;
// Rows a cursor FETCH asks for at most.
constexpr int kMaxFetchRows = 8192;
const QString kCursorName = QStringLiteral("vm_rows");
// How often reading a whole result's keys reports its progress.
constexpr int kKeyProgressRows = 65536;

[[noreturn]] inline void fail(const QString& message, const QString& sql = {}) { throw DbError(message, sql); }

inline bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

inline bool sameValue(const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  if (isText(a) || isText(b)) return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
  const bool aDate = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
  const bool bDate = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
  if (aDate || bDate) return a.toDateTime() == b.toDateTime();
  return a == b;
}

// SQLite keeps dates as text; "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss[.zzz]"
// (or with a T) are what this program and the engine's functions write.
inline QDateTime parseDateTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() == 10) {
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
  }
  return QDateTime::fromString(t, Qt::ISODate);
}

// The single table of a plain "SELECT … FROM table [alias] [WHERE …] [ORDER BY …]".
inline QString singleTableOf(const QString& sql) {
  static const QRegularExpression plain(
      QStringLiteral("^\\s*SELECT\\s.*?\\sFROM\\s+(\\w+)(?:\\s+(?:AS\\s+)?(?!WHERE\\b|ORDER\\b|GROUP\\b)\\w+)?"
                     "\\s*(?:\\bWHERE\\b.*|\\bORDER\\s+BY\\b.*|;)?\\s*$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression notPlain(QStringLiteral("\\b(JOIN|UNION|GROUP\\s+BY|DISTINCT)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (notPlain.match(sql).hasMatch()) return {};
  const auto m = plain.match(sql);
  return m.hasMatch() ? m.captured(1) : QString();
}

// Rows of the end read at once: a few screens.
constexpr int kTailRows = 256;

}  // namespace

// The keys of the whole result, read on the reading connection's snapshot:
// made ready on the dataset's thread, run on one other thread (beside the
// window's loop, or behind a shown tail), stopped from the dataset's.
class Dataset::KeyReading {
 public:
  PackedKeys keys;  // the keys held, then those read that are neither held nor taken out
  QSet<QString> held;
  QString sql;
  std::function<void(int)> progress;
  // SQLite: the reading connection itself, whose result stays pending.
  QSqlDatabase handle;
  sqlite3* engineHandle = nullptr;
  std::atomic<bool> stopped{false};
  // PostgreSQL: a connection of the work's own on the reader's snapshot.
  QString snapshot;
  ConnectionSettings settings;
  StatementStop stop;
  Database* control = nullptr;
  std::optional<DbError> failure;
  // Run behind a shown tail.
  std::thread thread;
  quint64 serial = 0;

  bool wasStopped() const { return stopped || stop.requested(); }

  void interrupt() {
    stopped = true;
    if (!engineHandle) stop.request(control);
  }

  void run() {
    size_t read = 0;
    const auto take = [&](const QVariant& key) {
      if (!held.contains(key.toString())) keys.push_back(key);
      if (++read % kKeyProgressRows == 0 && progress) progress(static_cast<int>(read));
    };
    if (engineHandle) {
      // A stop ends this statement alone: an interrupt of the connection
      // would also end the open result still pending on it.
      sqlite3_progress_handler(
          engineHandle, 1000, [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
          &stopped);
      try {
        SqliteRows rows(handle, sql);
        while (rows.next()) take(rows.value(0));
        if (!rows.error().isEmpty() && !stopped) failure = DbError(rows.error(), sql);
      } catch (const DbError& e) {
        if (!stopped) failure = e;
      }
      sqlite3_progress_handler(engineHandle, 0, nullptr, nullptr);
      return;
    }
    QString error;
    std::unique_ptr<Database> conn = Database::open(settings, &error);
    if (!conn) {
      failure = DbError(error, sql);
      return;
    }
    try {
      stop.attach(*conn);
    } catch (const DbError&) {
      // Without its process id a stop waits for the statement's end.
    }
    QSqlQuery q(conn->handle());
    q.setForwardOnly(true);
    const auto exec = [&](const QString& statement) {
      if (!wasStopped() && q.exec(statement)) return true;
      if (!wasStopped()) failure = DbError(conn->failureMessage(q.lastError()), statement);
      return false;
    };
    // A plain statement: the engine may plan it for all its rows and
    // spread it over workers, which it does not for a cursor.
    if (exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))) {
      if (exec(QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(snapshot)) && exec(sql)) {
        while (!wasStopped() && q.next()) take(q.value(0));
        // Rows come one at a time: a connection lost or a statement failed
        // on the way ends them early, and the keys so far are not the result.
        if (!wasStopped() && q.lastError().isValid()) failure = DbError(conn->failureMessage(q.lastError()), sql);
      }
      q = QSqlQuery();
      QSqlQuery(conn->handle()).exec(QStringLiteral("ROLLBACK"));
    }
    stop.detach();
  }
};

}  // namespace vm

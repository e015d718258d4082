#include "platform/database/Dataset.h"

#include "platform/database/FirstRowsRace.h"
#include "platform/database/Query.h"
#include "platform/database/ServerWait.h"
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

[[noreturn]] void fail(const QString& message, const QString& sql = {}) { throw DbError(message, sql); }

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

bool sameValue(const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  if (isText(a) || isText(b)) return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
  const bool aDate = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
  const bool bDate = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
  if (aDate || bDate) return a.toDateTime() == b.toDateTime();
  return a == b;
}

// SQLite keeps dates as text; "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss[.zzz]"
// (or with a T) are what this program and the engine's functions write.
QDateTime parseDateTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() == 10) {
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
  }
  return QDateTime::fromString(t, Qt::ISODate);
}

// The single table of a plain "SELECT … FROM table [alias] [WHERE …] [ORDER BY …]".
QString singleTableOf(const QString& sql) {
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

Dataset::Dataset(QObject* parent) : QObject(parent) {
  m_idleFetch.setSingleShot(true);
  m_idleFetch.setInterval(0);
  connect(&m_idleFetch, &QTimer::timeout, this, &Dataset::idleFetch);
}

Dataset::~Dataset() {
  if (m_behind) {
    m_behind->interrupt();
    if (m_behind->thread.joinable()) m_behind->thread.join();
  }
}

void Dataset::setDatabase(Database* db) {
  if (db == m_db) return;
  close();
  m_db = db;
  m_reader.reset();
  m_tableColumns.clear();
  m_tablePrimaryKeys.clear();
  m_shape = Shape();  // worked out on the other database
  m_baseResolved = false;
}

void Dataset::setSql(const QString& sql) {
  if (isOpen()) close();
  m_sql = sql;
}

void Dataset::setUniqueTable(const QString& table, const QStringList& keyFields) {
  m_uniqueTable = table;
  m_requestedKeys = keyFields;
  m_baseResolved = false;
}

QStringList Dataset::keyFields() const {
  if (isOpen()) {
    try {
      resolveBaseTable();
      return m_keyFields;
    } catch (const DbError&) {
    }
  }
  return m_requestedKeys;
}

int Dataset::fieldIndex(const QString& name) const { return m_fieldLookup.value(name.toCaseFolded(), -1); }

// Names are looked up for every cell a window binds and every column a
// base table has: by hash, not by a walk over a wide table's fields.
void Dataset::setFields(QStringList names) {
  m_fields = std::move(names);
  m_fieldLookup.clear();
  m_fieldLookup.reserve(m_fields.size());
  for (int i = 0; i < m_fields.size(); ++i) {
    const QString name = m_fields[i].toCaseFolded();
    if (!m_fieldLookup.contains(name)) m_fieldLookup.insert(name, i);  // a later field of that name is not found by it
  }
}

// ---------------------------------------------------------------- opening

// Takes back what the last opening derived when this one runs the same
// statement, with the same settings, and the engine names the same fields.
bool Dataset::reuseShape(const QStringList& names, bool ownReader) {
  if (m_shape.fields.isEmpty() || m_shape.ownReader != ownReader || m_shape.sql != m_sql ||
      m_shape.uniqueTable != m_uniqueTable || m_shape.requestedKeys != m_requestedKeys ||
      m_shape.compactFields != m_compactFields || m_shape.fields != names)
    return false;
  m_fields = std::move(m_shape.fields);
  m_fieldLookup = std::move(m_shape.fieldLookup);
  m_kinds = std::move(m_shape.kinds);
  m_types = std::move(m_shape.types);
  m_baseResolved = m_shape.baseResolved;
  m_baseTable = std::move(m_shape.baseTable);
  m_keyFields = std::move(m_shape.keyFields);
  m_baseField = std::move(m_shape.baseField);
  m_keyColumns = std::move(m_shape.keyColumns);
  m_windowed = m_shape.windowed;
  m_slotOf = std::move(m_shape.slotOf);
  m_lookupSql = std::move(m_shape.lookupSql);
  m_shape = Shape();
  return true;
}

void Dataset::requireDatabase() const {
  if (!m_db) fail(QStringLiteral("Dataset has no database"));
}

void Dataset::requireOpen() const {
  if (!isOpen()) fail(QStringLiteral("Dataset is not open"), m_sql);
}

void Dataset::requireCurrent() const {
  requireOpen();
  if (m_current < 0) fail(QStringLiteral("Dataset has no current record"), m_sql);
}

int Dataset::requireField(const QString& field) const {
  const int i = fieldIndex(field);
  if (i < 0) fail(QStringLiteral("Field '%1' not found").arg(field), m_sql);
  return i;
}

void Dataset::open() {
  requireDatabase();
  const State before = m_state;
  emit aboutToReset();
  clearResult();
  ++m_openings;
  try {
    openSource();
  } catch (const DbError&) {
    clearResult();
    emit resetDone();
    if (before != State::Inactive) {
      emit stateChanged(m_state);
      emit currentRowChanged(-1);
      emit afterClose();
    }
    throw;
  }
  m_state = State::Browse;
  emit resetDone();
  if (before != m_state) emit stateChanged(m_state);
  m_current = -2;  // every row is new: always report the current one
  setCurrent(m_rows.empty() ? -1 : 0, true, m_rows.empty());
  emit afterOpen();
}

void Dataset::openSql(const QString& sql) {
  if (m_state == State::Edit || m_state == State::Insert) close();
  m_sql = sql;
  open();
}

// The connection a windowed result is read on, and whether through a
// cursor. A result read on a connection of its own leaves the shared one
// free for writes and never needs to be read to its end first.
Database* Dataset::readerFor(bool* cursor) {
  *cursor = false;
  if (m_windowRows <= 0 || LimitsRows(m_sql)) return m_db;
  const DbEngine engine = m_db->engine();
  if (engine == DbEngine::SqlServer) return m_db;
  if (engine == DbEngine::SQLite) {
    const QString file = m_db->settings().database;
    if (file.isEmpty() || file.startsWith(QLatin1Char(':'))) return m_db;  // a private in-memory database
  }
  if (m_reader && !m_reader->handle().isOpen()) m_reader.reset();
  if (!m_reader) {
    m_reader = m_db->clone();
    if (!m_reader) return m_db;
  }
  *cursor = engine == DbEngine::PostgreSQL;
  return m_reader.get();
}

void Dataset::reserveRows(int rows) {
  if (!isOpen() || rows < 0) return;
  m_expectedCount = rows;
  if (rows == 0) return;
  const size_t n = static_cast<size_t>(rows) + 64;  // and a few more added meanwhile
  if (n > m_rows.capacity()) m_rows.reserve(n);
  if (m_windowed) m_keys.reserve(n);
}

void Dataset::prepareReader() {
  if (!m_db) return;
  bool cursor = false;
  Database* reader = readerFor(&cursor);
  if (m_uniqueTable.isEmpty()) return;
  // What the first opening would look up otherwise: the table's columns and
  // key, and the reading connection's own first look at the schema.
  try {
    tableColumns(m_uniqueTable);
    if (m_requestedKeys.isEmpty()) tablePrimaryKey(m_uniqueTable);
    if (reader != m_db) Query(*reader).open(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(m_uniqueTable));
  } catch (const DbError&) {
    // The opening meets the same failure and says it.
  }
}

void Dataset::openSource() {
  m_sourceError.clear();
  const QString text = m_db->translate(m_sql);
  bool cursor = false;
  Database* reader = readerFor(&cursor);
  m_ownReader = reader != m_db;
  if (reader != m_db && reader->engine() == DbEngine::SQLite) {
    // Stepped by the engine's calls: only the kept fields are converted.
    // The first step does all the work of a statement that sorts what it
    // finds (a key-word search): it runs beside the window's loop, and a
    // stop interrupts it.
    const QSqlDatabase handle = reader->handle();
    sqlite3* engineHandle = nullptr;
    if (const QVariant h = handle.driver() ? handle.driver()->handle() : QVariant();
        h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
      engineHandle = *static_cast<sqlite3* const*>(h.constData());
    std::optional<DbError> failure;
    // A statement with a scan hint (a key-word search) has a second plan:
    // without the hint it walks the sort column's index, which finds the
    // first rows of a broad search at once, where the scan sorts all it
    // finds first, but those of a narrow one only after most of the index.
    // The walk goes first, judged by its first screen; when it is slow the
    // keys of the hinted statement are read beside it on a connection of
    // their own, and the first to end wins (platform/database/FirstRowsRace.h).
    const QString walkSql = WithoutScanHint(m_sql);
    const QString raceKey = walkSql != m_sql ? keyToRaceWith() : QString();
    const QString firstText = raceKey.isEmpty() ? text : m_db->translate(walkSql);
    // The walk is prepared apart from its first steps, so that its fields
    // are known whichever plan wins.
    const auto prepare = [&] { m_sqliteRows = std::make_unique<SqliteRows>(handle, firstText, raceKey.isEmpty()); };
    const auto readFirst = [&] {
      if (!raceKey.isEmpty() && !m_sqliteRows->readAhead(m_firstRows)) throw DbError(m_sqliteRows->error(), firstText);
    };
    const auto start = [&] {
      prepare();
      readFirst();
    };
    QElapsedTimer inPlace;
    inPlace.start();
    // Tried in place first, as most openings find their first row at once;
    // one that has not after a few milliseconds is stopped and run beside.
    if (engineHandle && BesideRunnerInstalled() && (raceKey.isEmpty() || !RaceCursorDelayedForTests())) {
      struct Watch {
        QElapsedTimer clock;
        bool gaveUp = false;
      } watch;
      watch.clock.start();
      sqlite3_progress_handler(
          engineHandle, 2000,
          [](void* p) {
            auto* w = static_cast<Watch*>(p);
            if (w->clock.elapsed() < kInPlaceMs) return 0;
            w->gaveUp = true;
            return 1;
          },
          &watch);
      try {
        start();
      } catch (const DbError& e) {
        if (!watch.gaveUp) failure = e;
      }
      sqlite3_progress_handler(engineHandle, 0, nullptr, nullptr);
      if (watch.gaveUp) m_sqliteRows.reset();
    }
    std::optional<PackedKeys> keysRead;  // the keys of the whole result won the race
    bool ran = m_sqliteRows || failure;  // in place
    if (!ran && !raceKey.isEmpty()) {
      try {
        prepare();
      } catch (const DbError& e) {
        failure = e;
        ran = true;
      }
    }
    if (!ran && !raceKey.isEmpty()) {
      FirstRowsRace race;
      race.watchCursor(handle.driver());
      const QString keysSql = m_db->translate(QStringLiteral("SELECT vm_k.%1 FROM (%2) vm_k").arg(raceKey, m_sql));
      const int grace = std::max(0, FirstRowsRace::kGraceMs - static_cast<int>(inPlace.elapsed()));
      FirstRowsRace::Outcome outcome;
      ran = RunWaited(
          [&] {
            outcome = race.run(
                [&] {
                  try {
                    readFirst();
                    return true;
                  } catch (const DbError& e) {
                    failure = e;
                    return false;
                  }
                },
                m_db->settings(), keysSql, grace);
          },
          [&] { race.stop(); });
      ran = ran && !race.stopped();
      if (ran && outcome.winner == FirstRowsRace::Winner::Keys) {
        failure.reset();  // the walk, stopped; its statement still names the fields
        keysRead = std::move(outcome.keys);
      } else if (ran && outcome.winner == FirstRowsRace::Winner::Neither && !failure) {
        ran = false;
      }
    } else if (!ran) {
      ran = RunWaited(
          [&] {
            try {
              start();
            } catch (const DbError& e) {
              failure = e;
            }
          },
          [engineHandle] {
            if (engineHandle) sqlite3_interrupt(engineHandle);
          });
    }
    if (!ran) {
      m_sqliteRows.reset();
      throw DbError(QString::fromUtf8(kStoppedMessage), text);
    }
    if (failure) {
      m_sqliteRows.reset();
      throw *failure;
    }
    QStringList names;
    for (int c = 0; c < m_sqliteRows->columnCount(); ++c) names << m_sqliteRows->columnName(c);
    const bool reused = reuseShape(names, true);
    if (!reused) {
      std::vector<FieldKind> kinds;
      std::vector<int> types;
      for (int c = 0; c < m_sqliteRows->columnCount(); ++c) {
        kinds.push_back(Database::SqliteColumnKind(m_sqliteRows->declaredType(c)));
        types.push_back(m_sqliteRows->valueType(c));
      }
      setFields(std::move(names));
      setFieldKinds(std::move(kinds), types);
      m_baseResolved = false;
    }
    m_sourceActive = true;
    m_sourcePending = false;
    m_sourceRemaining = -1;
    m_sourceRead = 0;
    if (!reused) setupWindow();
    m_sourceError.clear();
    if (keysRead) {
      serveByKeys(std::move(*keysRead));
      return;
    }
    readChunk(m_firstRows, false);
    // A statement prepared against a schema another connection has changed
    // since fails at its first step.
    if (!m_sourceError.isEmpty()) fail(m_sourceError, text);
    return;
  }
  if (QSqlQuery probe(reader->handle()); cursor && !reader->exec(probe, QStringLiteral("SELECT 1"))) {
    // A reader idle since the last opening may have lost its server (a
    // restart, a dropped network): one fresh log-in.
    m_reader.reset();
    reader = readerFor(&cursor);
    m_ownReader = reader != m_db;
  }
  m_source = QSqlQuery(reader->handle());
  const Database::ResultReading reading = reader->resultReading();
  std::optional<PackedKeys> keysRead;  // the keys of the whole result won the race
  if (cursor) {
    // A cursor inside a read transaction of the reader: rows come as they
    // are fetched, from one snapshot.
    m_source.setForwardOnly(true);
    const auto run = [&](const QString& statement) {
      if (reader->exec(m_source, statement)) return;
      const QString error = reader->failureMessage(m_source.lastError());
      m_source = QSqlQuery();
      // The next opening logs in afresh: the reader may have lost its server.
      m_reader.reset();
      fail(error, text);
    };
    const QString declare = QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(kCursorName, text);
    const QString fetch = QStringLiteral("FETCH %1 FROM %2").arg(m_firstRows).arg(kCursorName);
    // One snapshot for every statement of the transaction: a count or the
    // keys read for a move to the end see the cursor's rows.
    run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    // The declaration waits for any lock another workstation holds on the
    // tables (a column being added), and the first FETCH is where the
    // server does a sort's work (a key-word search): both run beside the
    // window's loop, and a stop cancels them (rows after the first are
    // read here, as they come). A result that will be windowed races its
    // first FETCH with the plain statement's keys (platform/database/FirstRowsRace.h).
    const QString raceKey = keyToRaceWith();
    const QString keysSql = raceKey.isEmpty()
                                ? QString()
                                : m_db->translate(QStringLiteral("SELECT vm_k.%1 FROM (%2) vm_k").arg(raceKey, m_sql));
    const ConnectionSettings settings = m_db->settings();
    QSqlQuery firstRows(reader->handle());
    firstRows.setForwardOnly(true);
    FirstRowsRace race;
    race.watchCursor(m_source.driver());
    FirstRowsRace::Outcome outcome;
    bool declared = false;
    const bool ran = RunWaited(
        [&] {
          // FETCH 0 gives the result's fields, no rows: the keys are read
          // beside only a result that has its key.
          declared = !race.stopped() && reader->exec(m_source, declare) &&
                     reader->exec(m_source, QStringLiteral("FETCH 0 FROM %1").arg(kCursorName));
          if (!declared) return;
          const bool keyed = !keysSql.isEmpty() && m_source.record().indexOf(raceKey) >= 0;
          outcome = race.run(firstRows, fetch, settings, keyed ? keysSql : QString());
        },
        [&] { race.stop(); });
    if (!ran || race.stopped() || !declared || outcome.winner == FirstRowsRace::Winner::Neither) {
      const QString message = !ran || race.stopped() ? QString::fromUtf8(kStoppedMessage)
                              : !declared            ? reader->failureMessage(m_source.lastError())
                                                     : reader->failureMessage(outcome.cursorError);
      m_source = QSqlQuery();
      // The next opening logs in afresh: the reader may have lost its server.
      m_reader.reset();
      fail(message, text);
    }
    if (outcome.winner == FirstRowsRace::Winner::Cursor) {
      m_source = std::move(firstRows);
      m_cursorDone = m_source.size() >= 0 && m_source.size() < m_firstRows;
    } else {
      keysRead = std::move(outcome.keys);  // m_source keeps the fields
    }
    m_cursor = true;
  } else {
    // A buffered result (PostgreSQL) is read on a scrollable query, so
    // nothing stays pending on the connection; a forward-only one would keep
    // the connection busy until read to its end.
    m_source.setForwardOnly(reading != Database::ResultReading::Buffered);
    if (!reader->exec(m_source, text)) {
      const QString error = reader->failureMessage(m_source.lastError());
      m_source = QSqlQuery();
      fail(error, text);
    }
  }
  const QSqlRecord record = m_source.record();
  QStringList names;
  for (int i = 0; i < record.count(); ++i) names << record.fieldName(i);
  const bool reused = reuseShape(names, m_ownReader);
  if (!reused) {
    setFields(std::move(names));
    readFieldKinds(*reader);
    m_baseResolved = false;
  }
  m_sourceActive = true;
  // Only a statement pending on the shared connection must be settled
  // before this dataset writes through it.
  m_sourcePending = reading == Database::ResultReading::Streamed && reader == m_db;
  m_sourceRemaining = -1;
  m_sourceRead = 0;
  if (!cursor && m_source.driver()->hasFeature(QSqlDriver::QuerySize) && m_source.size() >= 0)
    m_sourceRemaining = m_source.size();
  if (reader != m_db && !reused) setupWindow();
  if (reading == Database::ResultReading::ReadAtOnce) {
    while (m_sourceActive)
      if (readChunk(kIdleChunkRows, false) == 0) break;
    if (!m_sourceError.isEmpty()) fail(m_sourceError, text);
    return;
  }
  if (keysRead) {
    serveByKeys(std::move(*keysRead));
    return;
  }
  readChunk(m_firstRows, false);
  // The first rows are the opening's: a step failing among them fails it.
  if (!m_sourceError.isEmpty()) fail(m_sourceError, text);
  if (m_sourceActive && m_sourcePending) m_idleFetch.start();
}

// The key a windowed result's first rows are raced with (see
// platform/database/FirstRowsRace.h): the single key of the unique table named for
// the dataset, when it is one of the table's columns, so that a result
// holding it is windowed by it. Only what is known already is asked: a
// look-up now would wait, on the window's thread, for any lock another
// workstation holds on the table (prepareReader looks them up ahead).
// Empty: no race.
QString Dataset::keyToRaceWith() const {
  if (m_uniqueTable.isEmpty()) return {};
  const QString table = m_uniqueTable.toLower();
  const auto columns = m_tableColumns.constFind(table);
  if (columns == m_tableColumns.cend()) return {};
  QStringList keys = m_requestedKeys;
  if (keys.isEmpty()) {
    const auto primary = m_tablePrimaryKeys.constFind(table);
    if (primary == m_tablePrimaryKeys.cend()) return {};
    keys = *primary;
  }
  if (keys.size() != 1 || !columns->contains(keys.front(), Qt::CaseInsensitive)) return {};
  return keys.front();
}

// The result, opened with the keys of all its rows in their order and
// its cursor dropped: its rows are shown by key, as those past the window
// are, and its count is known.
void Dataset::serveByKeys(PackedKeys keys) {
  endSource();  // the cursor's transaction, cancelled
  // The race key is the window's key: a result without a window is not raced.
  if (!m_windowed) fail(QStringLiteral("Dataset: a result read by its keys has no row window"), m_sql);
  const int rows = static_cast<int>(keys.size());
  m_keys.swap(keys);
  m_rows.resize(m_keys.size());
  m_sourceRead = rows;
  m_rowsTaken += rows;
  if (rows > 0) makeResident(0);
}

// A result read on its own connection is windowed when its rows can be
// found again by key: the kept fields are chosen and the statement that
// reads rows back by key is composed (the same rows, unordered).
void Dataset::setupWindow() {
  try {
    resolveBaseTable();
  } catch (const DbError&) {
    return;
  }
  if (m_keyColumns.size() != 1) return;
  m_windowed = true;
  const int key = m_keyColumns.front();
  if (!m_compactFields.isEmpty()) {
    QSet<QString> kept;
    for (const QString& f : m_compactFields) kept.insert(f.toCaseFolded());
    // The sort values too: a record's place in the order is known from
    // what the row holds, also once the record is gone (refresh).
    QList<OrderTerm> terms;
    if (OrderTerms(m_sql, &terms))
      for (const OrderTerm& t : std::as_const(terms)) kept.insert(t.expression.section(u'.', -1).toCaseFolded());
    m_slotOf.assign(m_fields.size(), -1);
    int slot = 0;
    for (int c = 0; c < fieldCount(); ++c)
      if (c == key || kept.contains(m_fields[c].toCaseFolded())) m_slotOf[c] = slot++;
  }
  // Without a hint to scan the table: a row is found again through its key.
  m_lookupSql = m_db->translate(
      QStringLiteral("SELECT * FROM (%1) vm_w WHERE vm_w.%2").arg(SplitOrderBy(WithoutScanHint(m_sql)), m_fields[key]));
}

void Dataset::readFieldKinds(const Database& reader) {
  const QSqlRecord record = m_source.record();
  std::vector<int> types;
  for (int i = 0; i < record.count(); ++i) types.push_back(record.field(i).metaType().id());
  setFieldKinds(reader.columnKinds(m_source), types);
}

void Dataset::setFieldKinds(std::vector<FieldKind> kinds, const std::vector<int>& plainTypes) {
  m_kinds = std::move(kinds);
  m_types.assign(m_kinds.size(), QMetaType::UnknownType);
  for (size_t i = 0; i < m_kinds.size(); ++i) {
    switch (m_kinds[i]) {
      case FieldKind::DateTimeText:
        m_types[i] = QMetaType::QDateTime;
        break;
      case FieldKind::DateText:
        m_types[i] = QMetaType::QDate;
        break;
      case FieldKind::Integer:
        m_types[i] = QMetaType::Int;
        break;
      case FieldKind::Plain:
        m_types[i] = plainTypes[i];
        break;
    }
  }
}

QVariant Dataset::convert(int column, const QVariant& raw) const {
  switch (m_kinds[column]) {
    case FieldKind::Plain:
      return raw;
    case FieldKind::DateTimeText:
    case FieldKind::DateText: {
      const bool dateOnly = m_kinds[column] == FieldKind::DateText;
      const QMetaType type(dateOnly ? QMetaType::QDate : QMetaType::QDateTime);
      if (raw.isNull()) return QVariant(type);
      if (!isText(raw)) return raw;
      const QString t = raw.toString();
      if (t.trimmed().isEmpty()) return QVariant(type);
      const QDateTime dt = parseDateTime(t);
      if (!dt.isValid()) return raw;  // keep what the database holds
      return dateOnly ? QVariant(dt.date()) : QVariant(dt);
    }
    case FieldKind::Integer:
      return raw.isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(raw.toInt());
  }
  return raw;
}

QVariant Dataset::coerce(int column, const QVariant& value) const {
  const int type = m_types[column];
  if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
    const QMetaType meta(type);
    if (value.isNull()) return QVariant(meta);
    QDateTime dt;
    if (isText(value)) {
      if (value.toString().trimmed().isEmpty()) return QVariant(meta);
      dt = parseDateTime(value.toString());
      if (!dt.isValid()) return value;  // the engine decides
    } else if (value.typeId() == QMetaType::QDate) {
      dt = QDateTime(value.toDate(), QTime(0, 0));
    } else if (value.typeId() == QMetaType::QDateTime) {
      dt = value.toDateTime();
    } else {
      return value;
    }
    return type == QMetaType::QDate ? QVariant(dt.date()) : QVariant(dt);
  }
  if (value.typeId() == QMetaType::Bool) return QVariant(value.toBool() ? 1 : 0);
  return value;
}

Dataset::Row Dataset::keptValues(const std::function<QVariant(int)>& valueOf) const {
  Row row;
  if (m_slotOf.empty()) {
    const int columns = fieldCount();
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) row.append(valueOf(c));
    return row;
  }
  for (int c = 0; c < fieldCount(); ++c)
    if (m_slotOf[c] >= 0) row.append(valueOf(c));
  return row;
}

QVariant Dataset::sourceValue(int column) const {
  return m_sqliteRows ? m_sqliteRows->value(column) : m_source.value(column);
}

bool Dataset::nextSourceRow(int wanted) {
  if (m_sqliteRows) {
    if (m_sqliteRows->next()) return true;
    // A failed step (the file went away) ends the rows read so far.
    m_sourceError = m_sqliteRows->error();
    if (!m_sourceError.isEmpty()) qWarning("Dataset: %s", qPrintable(m_sourceError));
    return false;
  }
  Database* source = m_ownReader && m_reader ? m_reader.get() : m_db;
  if (source->next(m_source)) return true;
  if (m_source.lastError().isValid()) {
    // The result stopped short of its end (a failed step, a lost session).
    m_sourceError = source->failureMessage(m_source.lastError());
    qWarning("Dataset: %s", qPrintable(m_sourceError));
    return false;
  }
  if (!m_cursor || m_cursorDone) return false;
  const int rows = std::clamp(wanted, kChunkRows, kMaxFetchRows);
  QSqlQuery fetch(m_reader->handle());
  fetch.setForwardOnly(true);
  if (!m_reader->exec(fetch, QStringLiteral("FETCH %1 FROM %2").arg(rows).arg(kCursorName))) {
    // The reader lost its connection: the rows read so far stay, and
    // readError() says the result is not complete.
    m_sourceError = m_reader->failureMessage(fetch.lastError());
    qWarning("Dataset: %s", qPrintable(m_sourceError));
    return false;
  }
  m_source = std::move(fetch);
  m_cursorDone = m_source.size() >= 0 && m_source.size() < rows;
  return m_reader->next(m_source);
}

int Dataset::readChunk(int rows, bool notify, int keysOnlyBelow) {
  // A listener of the notifications below may ask for more rows: those
  // come after this chunk, not inside it.
  if (!m_sourceActive || m_reading) return 0;
  const QScopedValueRollback reading(m_reading, true);
  std::vector<Row> chunk;
  chunk.reserve(std::min(rows, kIdleChunkRows));
  const int first = static_cast<int>(m_rows.size());
  const int key = m_windowed ? m_keyColumns.front() : -1;
  int resident = 0;
  while (static_cast<int>(chunk.size()) < rows) {
    if (!nextSourceRow(rows - static_cast<int>(chunk.size()))) {
      endSource();
      // Reading on (not the opening, which throws) ended before the result's
      // end: the rows read so far are not the whole result.
      if (notify && !m_sourceError.isEmpty()) reportReadFailure();
      break;
    }
    // Values are kept as the engine gives them and converted when read.
    if (key >= 0) {
      m_keys.push_back(sourceValue(key));
      if (first + static_cast<int>(chunk.size()) < keysOnlyBelow) {
        chunk.emplace_back();
        continue;
      }
      ++resident;
    }
    chunk.push_back(keptValues([this](int c) { return sourceValue(c); }));
  }
  m_sourceRead += static_cast<int>(chunk.size());
  m_rowsTaken += static_cast<qint64>(chunk.size());
  if (m_sourceRemaining > 0) m_sourceRemaining = std::max(0, m_sourceRemaining - static_cast<int>(chunk.size()));
  if (chunk.empty()) return 0;
  const int last = first + static_cast<int>(chunk.size()) - 1;
  if (notify) emit rowsAboutToBeInserted(first, last);
  m_rows.insert(m_rows.end(), std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
  m_resident += resident;
  if (notify) emit rowsInserted(first, last);
  if (m_windowed) {
    if (notify) m_focus = last;  // a grid asked: its bottom is in view
    trimWindow();
  }
  return static_cast<int>(chunk.size());
}

void Dataset::reportReadFailure() {
  // After the notifications of the rows read: a listener may show a prompt
  // (and run an event loop), which must not happen inside a grid's fetch.
  const quint64 opening = m_openings;
  QMetaObject::invokeMethod(
      this,
      [this, opening, error = m_sourceError] {
        // A result closed or opened again meanwhile is no longer the one shown.
        if (opening == m_openings && isOpen()) emit readFailed(error);
      },
      Qt::QueuedConnection);
}

void Dataset::endSource() {
  m_idleFetch.stop();
  m_sqliteRows.reset();
  m_source.finish();
  m_source = QSqlQuery();
  if (m_cursor && m_reader) {
    // Ends the cursor with its transaction; a broken connection has neither.
    // A reader busy for a call the window waits for is dropped instead.
    try {
      QSqlQuery rollback(m_reader->handle());
      m_reader->exec(rollback, QStringLiteral("ROLLBACK"));
    } catch (const ServerBusy&) {
      m_reader.reset();
    }
  }
  m_cursor = false;
  m_cursorDone = false;
  m_sourceActive = false;
  m_sourcePending = false;
  m_sourceRemaining = 0;
}

// ------------------------------------------------------------- row window

int Dataset::residentRowCount() const { return m_windowed ? m_resident : static_cast<int>(m_rows.size()); }

namespace {

// The keys as one PostgreSQL array: a single parameter whatever their number,
// so the statement and its plan stay the same from one lookup to the next.
QString keyArray(const QVariantList& keys) {
  QStringList texts;
  texts.reserve(keys.size());
  for (const QVariant& key : keys) {
    if (key.typeId() == QMetaType::QDateTime)
      texts << key.toDateTime().toString(Qt::ISODateWithMs);
    else if (key.typeId() == QMetaType::QDate)
      texts << key.toDate().toString(Qt::ISODate);
    else
      texts << key.toString();
  }
  return PostgresTextArray(texts);
}

}  // namespace

// The statement that reads rows again by their keys, prepared once per
// opening on the shared connection: the engine parses and plans the view's
// statement (a filter of many terms) once instead of for every screen, and a
// lookup is then one round trip. It names the kept fields alone when each of
// their names is one field's (a record's other fields, a photo among them,
// are not carried for a grid).
QSqlQuery* Dataset::residentLookup() const {
  if (m_residentQuery && m_residentOpening == m_openings) return m_residentQuery.get();
  dropPrepared(m_residentQuery);
  const int key = m_keyColumns.front();
  bool byName = !m_slotOf.empty();
  QStringList columns;
  if (byName) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QHash<QString, int> uses;
    for (const QString& f : m_fields) ++uses[f.toCaseFolded()];
    for (int c = 0; c < fieldCount() && byName; ++c) {
      if (m_slotOf[c] < 0) continue;
      byName = uses.value(m_fields[c].toCaseFolded()) == 1 && plainName.match(m_fields[c]).hasMatch();
      columns << QStringLiteral("vm_w.") + m_fields[c];
    }
  }
  // Without a hint to scan the table: the rows are found through their keys.
  QString sql = m_db->translate(
      (byName ? QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) : QStringLiteral("SELECT *")) +
      QStringLiteral(" FROM (%1) vm_w WHERE vm_w.%2").arg(SplitOrderBy(WithoutScanHint(m_sql)), m_fields[key]));
  if (m_db->engine() == DbEngine::PostgreSQL)
    sql += QStringLiteral(" = ANY(?)");
  else  // a fixed number of places, the unused ones null
    sql += QStringLiteral(" IN (") + QStringList(kLookupRows, QStringLiteral("?")).join(u',') + u')';
  auto q = std::make_unique<QSqlQuery>(m_db->handle());
  q->setForwardOnly(true);
  if (!m_db->prepare(*q, sql)) throw DbError(m_db->failureMessage(q->lastError()), sql);
  m_residentQuery = std::move(q);
  m_residentOpening = m_openings;
  m_residentByName = byName;
  return m_residentQuery.get();
}

void Dataset::dropPrepared(std::unique_ptr<QSqlQuery>& query) const {
  if (!query) return;
  try {
    m_db->serverCall([&] { query.reset(); });
  } catch (const ServerBusy&) {
    // The connection works for another call: the statement is left to the
    // session, which frees it when it ends.
    (void)query.release();
  }
}

// Reads the rows around `row` that hold only their keys, by key, from the
// shared connection (so they show what was last saved).
void Dataset::makeResident(int row) const {
  m_focus = row;
  if (isResident(row)) return;
  const int n = static_cast<int>(m_rows.size());
  std::vector<int> wanted;
  QVariantList keys;
  const int to = std::min(n, row + 2 * kLookupRows);
  for (int r = std::max(0, row - kLookupRows / 4); r < to && static_cast<int>(wanted.size()) < kLookupRows; ++r) {
    if (!m_rows[r].isEmpty()) continue;
    wanted.push_back(r);
    keys << m_keys[r];
  }
  QHash<QString, QList<int>> rowsOfKey;
  for (size_t i = 0; i < wanted.size(); ++i) rowsOfKey[keys[static_cast<int>(i)].toString()] << wanted[i];
  QVariantList known;  // a null key finds no record
  for (const QVariant& k : std::as_const(keys))
    if (!k.isNull()) known << k;
  const int key = m_keyColumns.front();
  // A statement prepared on a connection since opened again, or over a
  // table since changed, is prepared once more.
  for (int attempt = 0; attempt < 2 && !known.isEmpty(); ++attempt) {
    try {
      QSqlQuery* q = residentLookup();
      if (m_db->engine() == DbEngine::PostgreSQL) {
        q->bindValue(0, keyArray(known));
      } else {
        const QVariantList values = ToEngineParams(known, m_db->engine());
        for (int i = 0; i < kLookupRows; ++i) q->bindValue(i, i < values.size() ? values[i] : QVariant());
      }
      if (!m_db->exec(*q)) {
        const DbError error(m_db->failureMessage(q->lastError()), q->lastQuery());
        dropPrepared(m_residentQuery);
        if (attempt == 0) continue;
        throw error;
      }
      const int keyAt = m_residentByName ? m_slotOf[key] : key;
      const int columns = q->record().count();
      while (m_db->next(*q)) {
        const QList<int> rows = rowsOfKey.take(q->value(keyAt).toString());
        if (rows.isEmpty()) continue;
        Row values;
        if (m_residentByName) {
          values.reserve(columns);
          for (int i = 0; i < columns; ++i) values.append(q->value(i));
        } else {
          values = keptValues([q](int c) { return q->value(c); });
        }
        for (int r : rows) {
          m_rows[r] = values;
          ++m_resident;
        }
      }
      q->finish();  // SQLite: the statement lets go of its read
      break;
    } catch (const DbError& e) {
      m_residentQuery.reset();
      qWarning("Dataset: %s", qPrintable(e.message()));
      break;
    }
  }
  // Rows gone since (deleted by another user) show empty but for the key.
  for (const QList<int>& rows : std::as_const(rowsOfKey)) {
    for (int r : rows) {
      Row empty;
      for (int c = 0; c < fieldCount(); ++c)
        if (slotOf(c) >= 0) empty.append(c == m_keyColumns.front() ? m_keys[r] : QVariant(QMetaType(m_types[c])));
      m_rows[r] = std::move(empty);
      ++m_resident;
    }
  }
  trimWindow();
}

// Keeps the values of the rows around the focus (and the current one) and
// lets the others hold only their keys, once twice the window is resident.
void Dataset::trimWindow() const {
  if (!m_windowed || m_resident <= 2 * m_windowRows) return;
  const int from = m_focus - m_windowRows / 2, to = m_focus + m_windowRows / 2;
  int resident = 0;
  for (int r = 0, n = static_cast<int>(m_rows.size()); r < n; ++r) {
    if (m_rows[r].isEmpty()) continue;
    if ((r >= from && r <= to) || r == m_current) {
      ++resident;
      continue;
    }
    m_rows[r] = Row();
  }
  m_resident = resident;
}

Dataset::Row Dataset::readWhole(int row) const {
  Row whole;
  m_wholeFailure.clear();
  if (row >= 0 && row < static_cast<int>(m_keys.size()) && !m_keys[row].isNull()) {
    // Prepared once per opening, as the rows' lookup is: a record is read
    // whole at every move of the current row.
    const QVariant key = ToEngineParams({m_keys[row]}, m_db->engine()).value(0);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!m_wholeQuery || m_wholeOpening != m_openings) {
        dropPrepared(m_wholeQuery);
        m_wholeQuery = std::make_unique<QSqlQuery>(m_db->handle());
        m_wholeQuery->setForwardOnly(true);
        m_wholeOpening = m_openings;
        if (!m_db->prepare(*m_wholeQuery, m_lookupSql + QStringLiteral(" = ?"))) {
          m_wholeFailure = m_db->failureMessage(m_wholeQuery->lastError());
          qWarning("Dataset: %s", qPrintable(m_wholeFailure));
          dropPrepared(m_wholeQuery);
          break;
        }
      }
      m_wholeQuery->bindValue(0, key);
      if (!m_db->exec(*m_wholeQuery)) {
        // Prepared on a connection since opened again, or over a table
        // since changed: once more.
        if (attempt == 1) {
          m_wholeFailure = m_db->failureMessage(m_wholeQuery->lastError());
          qWarning("Dataset: %s", qPrintable(m_wholeFailure));
        }
        dropPrepared(m_wholeQuery);
        continue;
      }
      m_wholeFailure.clear();
      if (m_db->next(*m_wholeQuery))
        for (int c = 0; c < fieldCount(); ++c) whole.append(m_wholeQuery->value(c));
      m_wholeQuery->finish();
      break;
    }
  }
  if (whole.isEmpty()) {
    // Gone (or not saved yet): what the row shows, the rest empty.
    makeResident(row);
    for (int c = 0; c < fieldCount(); ++c)
      whole.append(slotOf(c) >= 0 ? m_rows[row][slotOf(c)] : QVariant(QMetaType(m_types[c])));
  }
  return whole;
}

Dataset::Row& Dataset::wholeCurrent() const {
  if (!m_windowed) return m_rows[m_current];
  if (m_wholeRow != m_current) {
    m_whole = readWhole(m_current);
    m_wholeRow = m_current;
    // The grid shows what the record now holds.
    makeResident(m_current);
    for (int c = 0; c < fieldCount(); ++c)
      if (slotOf(c) >= 0) m_rows[m_current][slotOf(c)] = m_whole[c];
  }
  return m_whole;
}

void Dataset::forgetWhole() const {
  m_wholeRow = -1;
  m_whole.clear();
  m_wholeFailure.clear();
  m_peekRow = -1;
  m_peek.clear();
}

const QVariant& Dataset::rawCell(int row, int column) const {
  if (!m_windowed) return m_rows[row][column];
  if (m_rows[row].isEmpty() && isInGap(row)) {
    // No key yet: nothing to show.
    m_gapCell = QVariant();
    return m_gapCell;
  }
  if (row == m_current && m_wholeRow == row) return wholeCurrent()[column];
  // A row not in memory while the window waits for the connection (a
  // paint during the wait): nothing yet; the window paints again after.
  if (m_db->busyForThisThread() && !(slotOf(column) >= 0 && !m_rows[row].isEmpty())) {
    NoteUnreadDuringWait();
    m_gapCell = QVariant();
    return m_gapCell;
  }
  if (row == m_current && slotOf(column) < 0) return wholeCurrent()[column];
  if (slotOf(column) >= 0) {
    makeResident(row);
    return m_rows[row][slotOf(column)];
  }
  if (m_peekRow != row) {
    m_peek = readWhole(row);
    m_peekRow = row;
  }
  return m_peek[column];
}

void Dataset::idleFetch() {
  if (!m_sourceActive) return;
  readChunk(kIdleChunkRows, true);
  if (m_sourceActive) m_idleFetch.start();
}

// Before this dataset writes, a statement still reading the same tables is
// read to its end: the engine does not promise what a pending read sees of
// rows changed under it.
void Dataset::settleSource() {
  if (m_sourcePending) fetchAll();
}

void Dataset::fetchMore(int rows) {
  if (rows > 0) readChunk(rows, true);
}

void Dataset::fetchAll() {
  // A windowed result keeps only the keys of what it reads past the window.
  while (m_sourceActive)
    if (readChunk(kIdleChunkRows, true, m_windowed ? std::numeric_limits<int>::max() : -1) == 0) break;
}

// Reading on the open result would convert and carry every field of every
// row; the statement cut down to its key costs the engine little more than
// stepping over the rows. The rows it sees are those of the open result
// (SQLite: the same connection, whose read is still pending; PostgreSQL:
// the cursor's snapshot, taken over by a connection of the work's own, as
// a connection serves one thread). Rows that sort alike may come in
// another order than the open result gave them; but every row not read yet
// sorts after those read, so the rest follow in the order they come.
// The rows held stay as they are, with the records this dataset added or
// took out since it opened.
bool Dataset::readKeysToEnd(const std::function<void(int)>& progress) {
  if (m_behind) return waitForRowsBehind();
  if (!m_sourceActive) return true;
  if (!m_windowed || !m_ownReader || !m_reader || m_reading) {
    fetchAll();
    return true;
  }
  PackedKeys keys;
  {
    // Nothing else reads the result meanwhile (a grid painting may ask for
    // rows): the work steps the same connection.
    const QScopedValueRollback reading(m_reading, true);
    const quint64 opening = m_openings;
    if (!readAllKeys(&keys, progress)) return false;
    if (opening != m_openings || !m_sourceActive) return false;  // closed or opened again meanwhile
  }
  endSource();
  const int first = static_cast<int>(m_rows.size()), last = static_cast<int>(keys.size()) - 1;
  if (last < first) return true;
  emit rowsAboutToBeInserted(first, last);
  m_keys.swap(keys);
  m_rows.resize(m_keys.size());
  m_sourceRead += last + 1 - first;
  m_rowsTaken += last + 1 - first;
  emit rowsInserted(first, last);
  m_focus = last;
  trimWindow();
  return true;
}

// The rows of the cursor's last FETCH not read yet join the rows read: the
// driver drops what is left of a result when the connection runs another
// statement, and the reading from the front may go on afterwards.
void Dataset::readFetchedRows() {
  if (!m_cursor || !m_source.isActive()) return;
  const int key = m_keyColumns.front();
  std::vector<Row> rows;
  while (m_reader->next(m_source)) {
    m_keys.push_back(m_source.value(key));
    rows.push_back(keptValues([this](int c) { return m_source.value(c); }));
  }
  if (m_source.lastError().isValid()) m_sourceError = m_source.lastError().text();
  // Spent: the next row comes with the next FETCH.
  m_source = QSqlQuery(m_reader->handle());
  if (rows.empty()) return;
  const int first = static_cast<int>(m_rows.size()), last = first + static_cast<int>(rows.size()) - 1;
  emit rowsAboutToBeInserted(first, last);
  m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  m_resident += static_cast<int>(rows.size());
  m_sourceRead += static_cast<int>(rows.size());
  m_rowsTaken += static_cast<qint64>(rows.size());
  if (m_sourceRemaining > 0) m_sourceRemaining = std::max(0, m_sourceRemaining - static_cast<int>(rows.size()));
  emit rowsInserted(first, last);
  trimWindow();
}

std::unique_ptr<Dataset::KeyReading> Dataset::prepareKeyReading(size_t heldRows,
                                                                const std::function<void(int)>& progress) {
  auto reading = std::make_unique<KeyReading>();
  // The keys held lead (with the records this dataset added, which the
  // snapshot lacks); of those read, the ones neither held nor taken out
  // follow.
  reading->held = m_removedKeys;
  reading->held.reserve(static_cast<qsizetype>(heldRows + m_removedKeys.size()));
  reading->keys.reserve(std::max<size_t>(m_keys.size(), m_rows.capacity()));
  for (size_t i = 0; i < heldRows; ++i) {
    reading->keys.push_back(m_keys.at(i));
    reading->held.insert(m_keys.at(i).toString());
  }
  reading->progress = progress;
  reading->sql =
      m_db->translate(QStringLiteral("SELECT vm_k.%1 FROM (%2) vm_k").arg(m_fields[m_keyColumns.front()], m_sql));
  if (m_reader->engine() == DbEngine::SQLite) {
    reading->handle = m_reader->handle();
    if (const QVariant h = reading->handle.driver() ? reading->handle.driver()->handle() : QVariant();
        h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
      reading->engineHandle = *static_cast<sqlite3* const*>(h.constData());
    if (!reading->engineHandle) fail(QStringLiteral("Not an SQLite connection"), reading->sql);
  } else {
    // Exported from the reader's transaction, which stays open meanwhile.
    readFetchedRows();
    reading->snapshot = QueryScalar(*m_reader, QStringLiteral("SELECT pg_export_snapshot()")).toString();
    reading->settings = m_db->settings();
    reading->control = m_db;
  }
  return reading;
}

bool Dataset::readAllKeys(PackedKeys* result, const std::function<void(int)>& progress) {
  readFetchedRows();
  const std::unique_ptr<KeyReading> reading = prepareKeyReading(m_keys.size(), progress);
  const bool ran = RunWaited([&] { reading->run(); }, [&] { reading->interrupt(); });
  if (!ran || reading->wasStopped()) return false;
  if (reading->failure) throw *reading->failure;
  result->swap(reading->keys);
  return true;
}

// ------------------------------------------------------------ end first

namespace {

// Rows of the end read at once: a few screens.
constexpr int kTailRows = 256;

std::function<void(const std::atomic<bool>&)>& keysBehindHook() {
  static std::function<void(const std::atomic<bool>&)> hook;
  return hook;
}

std::atomic<int> tailWalkDelayMs{0}, tailScanDelayMs{0};

std::function<void(const QString&)>& tailPlanHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// Sleeps `ms` unless `giveUp` says so first; false then.
bool pauseUnless(int ms, const std::function<bool()>& giveUp) {
  if (ms <= 0) return !giveUp();
  const RacePauseUnderWay underWay;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms)
    if (giveUp())
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return !giveUp();
}

// The last rows of a key-word search on SQLite: the statement turned
// around without its scan hint walks the sort column's index from its end
// and has them at once when the hits are spread over the order (a broad
// search); with the hint it scans the table and sorts what it finds, which
// wins when the hits are few or lie far from the end. The walk goes first
// on the reading connection (the pending result's snapshot); after a
// moment the scan runs beside it on a connection of its own, and the
// first to end gives the rows (those of another snapshot are set right by
// the keys read behind them).
struct TailRace {
  enum { kNone, kWalk, kScan };
  struct Plan {
    std::vector<QVariantList> rows;
    QVariantList keys;
    QString failure;
  };
  Plan walk, scan;
  std::atomic<int> winner{kNone};
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool walkOver = false;
  CancelHandle scanCancel;

  bool walkGivenUp() const { return stopped || winner == kScan; }
  bool pauseWalk() const {
    return pauseUnless(tailWalkDelayMs, [this] { return walkGivenUp(); });
  }
  void walkEnded() {
    {
      std::lock_guard lock(mutex);
      walkOver = true;
      int none = kNone;
      if (walk.failure.isEmpty() && !stopped) winner.compare_exchange_strong(none, kWalk);
    }
    changed.notify_all();
    if (winner == kWalk) scanCancel.fire();
  }
  void stop() {
    {
      std::lock_guard lock(mutex);
      stopped = true;
    }
    changed.notify_all();
    scanCancel.fire();
  }
  template <typename ReadRows>
  void runScan(const ConnectionSettings& settings, const QString& sql, const ReadRows& readRows) {
    {
      std::unique_lock lock(mutex);
      // The walk's head start.
      if (changed.wait_for(lock, std::chrono::milliseconds(FirstRowsRace::kGraceMs),
                           [this] { return walkOver || stopped; }))
        return;
    }
    {
      QString error;
      std::unique_ptr<Database> conn = Database::open(settings, &error);
      if (!conn) {
        scan.failure = error;
        return;
      }
      scanCancel.arm(conn->handle().driver());
      if (pauseUnless(tailScanDelayMs, [this] { return scanCancel.fired(); }) && !scanCancel.fired()) {
        try {
          SqliteRows result(conn->handle(), sql);
          readRows(result, &scan);
        } catch (const DbError& e) {
          scan.failure = e.message();
        }
      }
      scanCancel.disarm();
    }
    std::lock_guard lock(mutex);
    int none = kNone;
    if (scan.failure.isEmpty() && !stopped && !scanCancel.fired()) winner.compare_exchange_strong(none, kScan);
  }
};

// The runner installed on this thread (a copy).
BesideRunner installedRunner() {
  BesideRunner runner = SetBesideRunner({});
  SetBesideRunner(runner);
  return runner;
}

}  // namespace

void SetKeysBehindHook(std::function<void(const std::atomic<bool>&)> hook) { keysBehindHook() = std::move(hook); }

void SetTailRaceForTests(int walkDelayMs, int scanDelayMs, std::function<void(const QString& sql)> readBy) {
  tailWalkDelayMs = walkDelayMs;
  tailScanDelayMs = scanDelayMs;
  tailPlanHook() = std::move(readBy);
}

bool Dataset::isInGap(int row) const {
  return m_behind && row >= m_headRows && row < static_cast<int>(m_rows.size()) &&
         (row < m_blockStart || row >= m_blockStart + m_tailRows);
}

bool Dataset::readTail(const QString& sql, const QString& scanSql, int rows, std::vector<Row>* tail, QVariantList* keys,
                       QString* failure, const std::function<void()>& meanwhile) {
  const int key = m_keyColumns.front();
  const auto keep = [&](const std::function<QVariant(int)>& valueOf) {
    keys->append(valueOf(key));
    tail->push_back(keptValues(valueOf));
  };
  tail->reserve(rows);
  if (m_reader->engine() == DbEngine::SQLite) {
    // On the connection whose result is pending: the same read transaction.
    const QSqlDatabase handle = m_reader->handle();
    sqlite3* engineHandle = nullptr;
    if (const QVariant h = handle.driver() ? handle.driver()->handle() : QVariant();
        h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
      engineHandle = *static_cast<sqlite3* const*>(h.constData());
    if (!engineHandle) return false;
    TailRace race;
    const ConnectionSettings settings = m_db->settings();
    const auto readRows = [&](SqliteRows& result, TailRace::Plan* plan) {
      while (result.next()) {
        const auto valueOf = [&result](int c) { return result.value(c); };
        plan->keys.append(valueOf(key));
        plan->rows.push_back(keptValues(valueOf));
      }
      if (!result.error().isEmpty()) plan->failure = result.error();
    };
    const bool ran = RunWaited(
        [&] {
          // The pending result's statement is on the same connection: an
          // interrupt would end it too, so the walk looks at a flag.
          sqlite3_progress_handler(
              engineHandle, 1000, [](void* r) { return static_cast<TailRace*>(r)->walkGivenUp() ? 1 : 0; }, &race);
          std::thread scan;
          if (!scanSql.isEmpty()) scan = std::thread([&] { race.runScan(settings, scanSql, readRows); });
          if (race.pauseWalk()) {
            try {
              SqliteRows result(handle, sql);
              readRows(result, &race.walk);
            } catch (const DbError& e) {
              race.walk.failure = e.message();
            }
          }
          sqlite3_progress_handler(engineHandle, 0, nullptr, nullptr);
          race.walkEnded();
          if (scan.joinable()) scan.join();
          meanwhile();
        },
        [&race] { race.stop(); });
    if (!ran || race.stopped) return false;
    TailRace::Plan* winner = race.winner == TailRace::kWalk   ? &race.walk
                             : race.winner == TailRace::kScan ? &race.scan
                                                              : nullptr;
    if (!winner) {
      *failure = !race.walk.failure.isEmpty() ? race.walk.failure : race.scan.failure;
      if (failure->isEmpty()) *failure = QStringLiteral("Dataset: the last rows were not read");
      return false;
    }
    if (tailPlanHook()) tailPlanHook()(winner == &race.walk ? sql : scanSql);
    keys->swap(winner->keys);
    tail->swap(winner->rows);
    return true;
  }
  // Inside the cursor's transaction, under a savepoint: a statement
  // stopped or failed there leaves the transaction and its cursor as they
  // were.
  QSqlQuery q(m_reader->handle());
  q.setForwardOnly(true);
  if (!m_reader->exec(q, QStringLiteral("SAVEPOINT vm_tail"))) {
    *failure = q.lastError().text();
    return false;
  }
  bool ok = false;
  CancelHandle cancel;
  cancel.arm(q.driver());
  const bool ran = RunWaited(
      [&] {
        ok = m_reader->exec(q, sql);
        if (ok) {
          while (m_reader->next(q)) keep([&q](int c) { return q.value(c); });
          ok = !q.lastError().isValid();
        }
        meanwhile();
      },
      [&cancel] { cancel.fire(); });
  cancel.disarm();
  if (!ok && ran) *failure = q.lastError().text();
  if (ok && ran && tailPlanHook()) tailPlanHook()(sql);
  q = QSqlQuery(m_reader->handle());
  m_reader->exec(
      q, ok && ran ? QStringLiteral("RELEASE SAVEPOINT vm_tail") : QStringLiteral("ROLLBACK TO SAVEPOINT vm_tail"));
  return ran && ok;
}

Dataset::TailReading Dataset::showTail(const std::function<void(int)>& progress) {
  if (!m_sourceActive || !m_windowed || !m_ownReader || !m_reader || m_reading || m_behind || m_expectedCount < 0 ||
      m_state != State::Browse)
    return TailReading::NotPossible;
  const int tailRows = std::min(kTailRows, std::max(m_windowRows, 1));
  const int remaining = m_expectedCount - m_sourceRead;
  // A rest of a few screens is read as it is.
  if (remaining <= 2 * tailRows) return TailReading::NotPossible;
  const QString reversed = ReversedOrder(m_sql);
  if (reversed.isEmpty()) return TailReading::NotPossible;
  const QString limit = QStringLiteral(" LIMIT %1").arg(tailRows);
  QString sql = m_db->translate(reversed) + limit, scanSql;
  // A key-word search's scan hint steers SQLite alone: there the walk of
  // the sort column's index from its end is raced with the scan.
  if (m_reader->engine() == DbEngine::SQLite)
    if (const QString walk = ReversedOrder(WithoutScanHint(m_sql)); !walk.isEmpty() && walk != reversed) {
      scanSql = sql;
      sql = m_db->translate(walk) + limit;
    }
  const int total = static_cast<int>(m_rows.size()) + remaining;
  return showBlock(sql, scanSql, total - tailRows, tailRows, true, progress);
}

Dataset::TailReading Dataset::showBlock(const QString& sql, const QString& scanSql, int start, int tailRows,
                                        bool reversed, const std::function<void(int)>& progress) {
  readFetchedRows();
  std::vector<Row> tail;
  QVariantList tailKeys;
  QString failure;
  const quint64 opening = m_openings;
  // Room for every row and key, made while the tail is read: the first
  // touch of that much memory would hold the window up for tens of ms.
  const int head = static_cast<int>(m_rows.size());
  const int total = head + std::max(0, m_expectedCount - m_sourceRead);
  if (start < head || start + tailRows > total) return TailReading::NotPossible;
  // Taken here, where the result's memory is taken: untouched, it costs
  // nothing yet.
  std::vector<Row> rows;
  PackedKeys keys;
  rows.reserve(static_cast<size_t>(total) + 64);
  keys.reserve(static_cast<size_t>(total) + 64);
  std::thread room([&rows, &keys, before = static_cast<size_t>(start)] {
    rows.resize(before);
    keys.appendNulls(before);
  });
  const auto roomMade = qScopeGuard([&room] {
    if (room.joinable()) room.join();
  });
  {
    const QScopedValueRollback reading(m_reading, true);
    if (!readTail(sql, scanSql, tailRows, &tail, &tailKeys, &failure, [&room] { room.join(); })) {
      if (!failure.isEmpty()) {
        qWarning("Dataset: %s", qPrintable(failure));
        return TailReading::NotPossible;
      }
      return TailReading::Stopped;
    }
  }
  if (opening != m_openings || !m_sourceActive) return TailReading::Stopped;
  // Fewer rows than counted, or rows already read from the front: the
  // count was far off, and the rest is read as it is.
  if (static_cast<int>(tail.size()) < tailRows) return TailReading::NotPossible;
  {
    QSet<QString> tailSet;
    for (const QVariant& k : std::as_const(tailKeys)) tailSet.insert(k.toString());
    for (int r = static_cast<int>(m_keys.size()) - 1, seen = 0; r >= 0 && seen < 4 * tailRows; --r, ++seen)
      if (tailSet.contains(m_keys.at(r).toString())) return TailReading::NotPossible;
  }
  // The rows read from the front are as they were (nothing reads on
  // while the tail is read).
  if (static_cast<int>(m_rows.size()) != head || static_cast<int>(m_keys.size()) != head)
    return TailReading::NotPossible;
  if (room.joinable()) room.join();
  m_behind = prepareKeyReading(m_keys.size(), progress);
  m_behindRunner = installedRunner();
  emit rowsAboutToBeInserted(head, total - 1);
  for (int r = 0; r < head; ++r) rows[static_cast<size_t>(r)] = std::move(m_rows[static_cast<size_t>(r)]);
  keys.replaceFront(m_keys);
  // The turned-around statement gave the last row first.
  for (int n = 0; n < tailRows; ++n) {
    const int i = reversed ? tailRows - 1 - n : n;
    keys.push_back(tailKeys[i]);
    rows.push_back(std::move(tail[static_cast<size_t>(i)]));
  }
  // After rows read at a place: the rest of the result, no key yet.
  if (const int after = total - start - tailRows; after > 0) {
    rows.resize(static_cast<size_t>(total));
    keys.appendNulls(static_cast<size_t>(after));
  }
  m_rows.swap(rows);
  m_keys.swap(keys);
  m_resident += tailRows;
  m_rowsTaken += tailRows;
  m_headRows = head;
  m_tailRows = tailRows;
  m_blockStart = start;
  m_remainingBeforeTail = m_sourceRemaining;
  m_sourceRemaining = 0;
  m_reading = true;  // the front is not read on meanwhile
  emit rowsInserted(head, total - 1);
  m_focus = reversed ? total - 1 : start;
  trimWindow();
  KeyReading* reading = m_behind.get();
  reading->serial = ++m_behindSerial;
  reading->thread = std::thread([this, reading, hook = keysBehindHook()] {
    if (hook) hook(reading->stopped);
    reading->run();
    const quint64 serial = reading->serial;
    QMetaObject::invokeMethod(
        this, [this, serial] { behindRead(serial); }, Qt::QueuedConnection);
  });
  return TailReading::Shown;
}

void Dataset::behindRead(quint64 serial) {
  // A wait takes the ending in hand itself.
  if (!m_behind || serial != m_behind->serial || m_waitingBehind) return;
  endBehind(false);
}

bool Dataset::waitForRowsBehind() {
  if (!m_behind) return true;
  KeyReading* reading = m_behind.get();
  const quint64 serial = reading->serial;
  bool ran = false;
  {
    const QScopedValueRollback waiting(m_waitingBehind, true);
    const auto work = [reading] {
      if (reading->thread.joinable()) reading->thread.join();
    };
    const auto interrupt = [reading] { reading->interrupt(); };
    ran = m_behindRunner ? m_behindRunner(work, interrupt) : (work(), true);
  }
  if (!m_behind || m_behind->serial != serial) return true;  // ended meanwhile
  return endBehind(!ran);
}

void Dataset::stopReadingBehind() {
  if (!m_behind) return;
  m_behind->interrupt();
  endBehind(true);
}

void Dataset::requireRowsBehind() {
  if (m_behind && !waitForRowsBehind()) fail(QString::fromUtf8(kStoppedMessage), m_sql);
}

// The keys of the whole result replace the provisional ones, or (after a
// stop or a failure) the tail and the gap go.
bool Dataset::endBehind(bool stopped) {
  if (m_behind->thread.joinable()) m_behind->thread.join();
  const std::unique_ptr<KeyReading> reading = std::move(m_behind);
  m_behindRunner = nullptr;
  m_reading = false;
  const QString error = reading->failure ? reading->failure->message() : QString();
  if (stopped || reading->wasStopped() || reading->failure) {
    dropTail();
    emit readingBehindEnded(false, error.isEmpty(), error);
    return false;
  }
  endSource();
  PackedKeys& keys = reading->keys;
  const int oldSize = static_cast<int>(m_rows.size()), newSize = static_cast<int>(keys.size());
  const QVariant currentKey = m_current >= 0 ? m_keys.at(m_current) : QVariant();
  const int oldCurrent = m_current;
  forgetWhole();
  // Rows whose key differs lose their values: they are read again by key
  // when shown.
  std::vector<int> changed;
  for (int r = m_headRows, n = std::min(oldSize, newSize); r < n; ++r) {
    if (m_rows[r].isEmpty()) continue;
    const QVariant held = m_keys.at(r);
    if (!held.isNull() && held == keys.at(r)) continue;
    m_rows[r] = Row();
    --m_resident;
    changed.push_back(r);
  }
  for (int r = newSize; r < oldSize; ++r)
    if (!m_rows[r].isEmpty()) --m_resident;
  if (newSize > oldSize) {
    emit rowsAboutToBeInserted(oldSize, newSize - 1);
    m_keys.swap(keys);
    m_rows.resize(newSize);
    emit rowsInserted(oldSize, newSize - 1);
  } else if (newSize < oldSize) {
    emit rowsAboutToBeRemoved(newSize, oldSize - 1);
    m_keys.swap(keys);
    m_rows.resize(newSize);
    emit rowsRemoved(newSize, oldSize - 1);
  } else {
    m_keys.swap(keys);
  }
  m_rowsTaken += std::max(0, newSize - m_headRows);
  m_sourceRead = newSize;
  m_headRows = m_tailRows = m_blockStart = 0;
  // The current record stays current by its key, found near where it was.
  int current = std::min(oldCurrent, newSize - 1);
  if (!currentKey.isNull() && oldCurrent >= 0) {
    const int reach = std::abs(newSize - oldSize) + kTailRows;
    for (int r = std::max(0, oldCurrent - reach), to = std::min(newSize, oldCurrent + reach + 1); r < to; ++r)
      if (m_keys.at(r) == currentKey) {
        current = r;
        break;
      }
  }
  m_focus = std::max(current, 0);
  trimWindow();
  for (int r : changed)
    if (r < newSize) emit dataChanged(r);
  m_current = -2;
  setCurrent(current, current < 0, current < 0 || current == newSize - 1);
  emit readingBehindEnded(true, false, {});
  return true;
}

void Dataset::dropTail() {
  const int head = m_headRows, n = static_cast<int>(m_rows.size());
  m_sourceRemaining = m_remainingBeforeTail;
  m_headRows = m_tailRows = m_blockStart = 0;
  if (n <= head) return;
  const bool currentDropped = m_current >= head;
  forgetWhole();
  emit rowsAboutToBeRemoved(head, n - 1);
  for (int r = head; r < n; ++r)
    if (!m_rows[r].isEmpty()) --m_resident;
  m_rows.resize(head);
  while (static_cast<int>(m_keys.size()) > head) m_keys.erase(m_keys.size() - 1);
  if (currentDropped) m_current = -2;
  emit rowsRemoved(head, n - 1);
  if (currentDropped) setCurrent(head - 1, head == 0, false);
}

bool Dataset::ensureRow(int row) {
  if (row < 0) return false;
  while (row >= static_cast<int>(m_rows.size()) && m_sourceActive) {
    const int wanted = std::clamp(row + 1 - static_cast<int>(m_rows.size()), kChunkRows, kIdleChunkRows);
    if (readChunk(wanted, true, m_windowed ? row - m_windowRows / 2 : -1) == 0) break;
  }
  return row < static_cast<int>(m_rows.size());
}

int Dataset::recordCount() {
  if (!isOpen()) return 0;
  if (m_sourceActive && m_sourceRemaining < 0) {
    // Where counting is cheaper than reading every row. While this
    // dataset's statement is pending the connection keeps its snapshot, so
    // the count is that of the rows still to come.
    const int count = (m_windowed && m_reader ? m_reader.get() : m_db)->countRows(m_sql);
    if (count >= 0) m_sourceRemaining = std::max(0, count - m_sourceRead);
  }
  if (m_sourceActive && m_sourceRemaining >= 0) return static_cast<int>(m_rows.size()) + m_sourceRemaining;
  fetchAll();
  return static_cast<int>(m_rows.size());
}

int Dataset::knownRecordCount() const {
  if (!isOpen()) return 0;
  if (!m_sourceActive) return static_cast<int>(m_rows.size());
  if (m_sourceRemaining >= 0) return static_cast<int>(m_rows.size()) + m_sourceRemaining;
  return -1;
}

bool Dataset::isEmpty() { return !isOpen() || !ensureRow(0); }

namespace {

// Freeing a large result takes long enough to be felt: its rows go on a
// worker, and the memory goes back to the system.
template <typename Rows, typename Keys>
void releaseLater(Rows& rows, Keys& keys) {
  if (rows.size() < 20000) {
    // The room stays, as the rows' own does: the next opening of a large
    // result needs it again.
    rows.clear();
    keys.clearKeepingRoom();
    return;
  }
  auto bag = std::make_shared<std::pair<Rows, Keys>>();
  bag->first.swap(rows);
  bag->second.swap(keys);
  QThreadPool::globalInstance()->start([bag]() mutable {
    bag.reset();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
  });
}

}  // namespace

void Dataset::clearResult() {
  if (m_behind) {
    // A closing or another opening ends the reading behind a tail.
    m_behind->interrupt();
    if (m_behind->thread.joinable()) m_behind->thread.join();
    m_behind.reset();
    m_behindRunner = nullptr;
    m_reading = false;
    m_headRows = m_tailRows = m_blockStart = 0;
    emit readingBehindEnded(false, false, {});
  }
  m_expectedCount = -1;
  m_rowsTaken = 0;
  if (m_sourceActive) endSource();
  releaseLater(m_rows, m_keys);
  m_removedKeys.clear();
  if (!m_fields.isEmpty()) {
    m_shape.sql = m_sql;
    m_shape.uniqueTable = m_uniqueTable;
    m_shape.requestedKeys = m_requestedKeys;
    m_shape.compactFields = m_compactFields;
    m_shape.ownReader = m_ownReader;
    m_shape.fields = std::move(m_fields);
    m_shape.fieldLookup = std::move(m_fieldLookup);
    m_shape.kinds = std::move(m_kinds);
    m_shape.types = std::move(m_types);
    m_shape.baseResolved = m_baseResolved;
    m_shape.baseTable = std::move(m_baseTable);
    m_shape.keyFields = std::move(m_keyFields);
    m_shape.baseField = std::move(m_baseField);
    m_shape.keyColumns = std::move(m_keyColumns);
    m_shape.windowed = m_windowed;
    m_shape.slotOf = std::move(m_slotOf);
    m_shape.lookupSql = std::move(m_lookupSql);
  }
  m_baseTable.clear();
  m_keyFields.clear();
  m_baseField.clear();
  m_keyColumns.clear();
  m_windowed = false;
  m_slotOf.clear();
  m_lookupSql.clear();
  dropPrepared(m_residentQuery);
  dropPrepared(m_wholeQuery);
  m_resident = 0;
  m_focus = 0;
  forgetWhole();
  setFields({});
  m_kinds.clear();
  m_types.clear();
  m_current = -1;
  m_bof = m_eof = true;
  m_original.clear();
  m_changed.clear();
  m_modified = false;
  m_baseResolved = false;
  m_state = State::Inactive;
}

void Dataset::close() {
  if (!isOpen()) return;
  emit aboutToReset();
  clearResult();
  emit resetDone();
  emit stateChanged(m_state);
  emit currentRowChanged(-1);
  emit afterClose();
}

void Dataset::refresh() {
  requireOpen();
  checkBrowseMode();
  const int oldRow = m_current;
  QStringList keys;
  QVariantList keyValuesOfRow;
  if (m_current >= 0 && canModify()) {
    keys = m_keyFields;
    keyValuesOfRow = keyValues(m_current);
  }
  Place place;
  const bool placed = m_current >= 0 && placeOf(m_current, &place);
  open();
  if (oldRow < 0 || m_rows.empty()) return;
  if (placed && m_windowed && goToPlace(place)) return;
  if (!keys.isEmpty() && locate(keys, keyValuesOfRow)) return;
  moveTo(ensureRow(oldRow) ? oldRow : static_cast<int>(m_rows.size()) - 1);
}

// ------------------------------------------------------------ a place

bool Dataset::placeOf(int row, Place* place) const {
  if (!m_windowed || row < 0 || row >= static_cast<int>(m_rows.size()) || isInGap(row)) return false;
  QList<OrderTerm> terms;
  if (!OrderTerms(m_sql, &terms) || terms.isEmpty()) return false;
  Place p;
  for (const OrderTerm& t : std::as_const(terms)) {
    // A plain column of the result, perhaps named with its table.
    static const QRegularExpression plain(QStringLiteral("^(?:\\w+\\.)?\\[?(\\w+)\\]?$"));
    const auto m = plain.match(t.expression);
    if (!m.hasMatch()) return false;
    const int column = fieldIndex(m.captured(1));
    if (column < 0 || slotOf(column) < 0) return false;
    p.columns.push_back(column);
    p.descending.push_back(t.descending);
  }
  // Only an order that ends in the key puts every record at one place.
  if (p.columns.back() != m_keyColumns.front()) return false;
  for (int column : p.columns) p.values << (column == m_keyColumns.front() ? m_keys.at(row) : rawCell(row, column));
  if (p.values.back().isNull()) return false;
  *place = std::move(p);
  return true;
}

namespace {

// A value written into a statement run beside the window (no parameters
// there); empty for a kind that cannot be.
QString literalOf(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString:
      return QLatin1Char('\'') + SqlQuote(v.toString()) + QLatin1Char('\'');
    case QMetaType::QDate:
      return QLatin1Char('\'') + v.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
    case QMetaType::QDateTime:
      return QLatin1Char('\'') + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char('\'');
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
      return QString::number(v.toDouble(), 'g', 17);
    default:
      return {};
  }
}

}  // namespace

QString Dataset::beforeCondition(const Place& place, const QString& alias) const {
  // Where the engine sorts a null: SQLite and SQL Server below every
  // value, PostgreSQL above.
  const bool nullsHigh = m_db->engine() == DbEngine::PostgreSQL;
  QStringList alternatives;
  QStringList equalSoFar;
  for (size_t i = 0; i < place.columns.size(); ++i) {
    const QString column = alias + QLatin1Char('.') + m_fields[place.columns[i]];
    const QVariant& v = place.values[static_cast<int>(i)];
    // "column comes before v", never null itself.
    const bool lowFirst = !place.descending[i];
    QString comes;
    if (v.isNull()) {
      // Before a null: every value when nulls sort last, nothing else.
      if (lowFirst == nullsHigh) comes = column + QStringLiteral(" IS NOT NULL");
    } else {
      const QString literal = literalOf(v);
      if (literal.isEmpty()) return {};
      comes = QStringLiteral("(%1 IS NOT NULL AND %1 %2 %3)")
                  .arg(column, lowFirst ? QStringLiteral("<") : QStringLiteral(">"), literal);
      // A null comes first where nulls sort on the near side.
      if (lowFirst != nullsHigh) comes = QStringLiteral("(%1 OR %2 IS NULL)").arg(comes, column);
    }
    if (!comes.isEmpty())
      alternatives << QLatin1Char('(') +
                          (equalSoFar.isEmpty() ? QString()
                                                : equalSoFar.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ")) +
                          comes + QLatin1Char(')');
    equalSoFar << (v.isNull() ? column + QStringLiteral(" IS NULL")
                              : QStringLiteral("(%1 IS NOT NULL AND %1 = %2)").arg(column, literalOf(v)));
  }
  if (alternatives.isEmpty()) return QStringLiteral("(1 = 0)");
  return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

bool Dataset::countAround(const Place& place, qint64* before, qint64* rest) {
  if (!m_sourceActive || !m_ownReader || !m_reader || m_reading) return false;
  const QString condition = beforeCondition(place, QStringLiteral("vm_p"));
  if (condition.isEmpty()) return false;
  const QString from = QStringLiteral("SELECT count(*) FROM (%1) vm_p WHERE ").arg(SplitOrderBy(m_sql));
  const QScopedValueRollback reading(m_reading, true);
  // On the reading connection's snapshot: the counts are of the rows the
  // open result gives. Without `rest`, the records before the place alone.
  std::vector<std::unique_ptr<KeyReading>> counts;
  try {
    counts.push_back(prepareKeyReading(0, {}));
    counts.back()->sql = m_db->translate(from + condition);
    if (rest) {
      counts.push_back(prepareKeyReading(0, {}));
      counts.back()->sql = m_db->translate(from + QStringLiteral("NOT ") + condition);
    }
  } catch (const DbError& e) {
    qWarning("Dataset: %s", qPrintable(e.message()));
    return false;
  }
  const bool ran = RunWaited(
      [&] {
        for (const auto& c : counts) {
          c->run();
          if (c->wasStopped() || c->failure) break;
        }
      },
      [&] {
        for (const auto& c : counts) c->interrupt();
      });
  if (!ran) return false;
  for (const auto& c : counts) {
    if (c->wasStopped()) return false;
    if (c->failure) {
      qWarning("Dataset: %s", qPrintable(c->failure->message()));
      return false;
    }
    if (c->keys.size() != 1) return false;
  }
  *before = counts[0]->keys.at(0).toLongLong();
  if (rest) *rest = counts[1]->keys.at(0).toLongLong();
  return true;
}

bool Dataset::goToPlace(const Place& place) {
  qint64 before = 0, rest = 0;
  // Most places lie among the first rows (a delete from the top of the
  // list): the records before it tell where, and the rest is not counted.
  if (!countAround(place, &before, nullptr)) return false;
  if (before < static_cast<qint64>(m_rows.size()) + m_windowRows / 2) {
    const int near = static_cast<int>(before);
    if (ensureRow(near)) return moveTo(near);
    return !m_rows.empty() && moveTo(static_cast<int>(m_rows.size()) - 1);  // past the end: the last
  }
  if (!countAround(place, &before, &rest)) return false;
  const qint64 total = before + rest;
  if (total <= 0) return false;
  // The record, or the one after where it stood; past the end the last.
  const int row = static_cast<int>(rest > 0 ? before : total - 1);
  // Near the rows read from the front: read on to it.
  if (row < static_cast<int>(m_rows.size()) + m_windowRows / 2 || !m_sourceActive) return moveTo(row);
  reserveRows(static_cast<int>(total));
  const int blockRows = std::min(kTailRows, std::max(m_windowRows, 1));
  TailReading shown = TailReading::NotPossible;
  if (row + blockRows >= total) {
    shown = showTail();
  } else {
    // The record and the rows after it, in the open result's order.
    QStringList order;
    for (size_t i = 0; i < place.columns.size(); ++i)
      order << QStringLiteral("vm_p.") + m_fields[place.columns[i]] +
                   (place.descending[i] ? QStringLiteral(" DESC") : QString());
    const QString sql = m_db->translate(QStringLiteral("SELECT vm_p.* FROM (%1) vm_p WHERE NOT %2 ORDER BY %3")
                                            .arg(SplitOrderBy(m_sql), beforeCondition(place, QStringLiteral("vm_p")),
                                                 order.join(QStringLiteral(", ")))) +
                        QStringLiteral(" LIMIT %1").arg(blockRows);
    shown = showBlock(sql, {}, row, blockRows, false, {});
  }
  if (shown == TailReading::Stopped) return true;  // left at the first rows
  if (shown == TailReading::NotPossible && !readKeysToEnd()) return true;
  return moveTo(row);
}

// ------------------------------------------------------------- base table

const QStringList& Dataset::tableColumns(const QString& table) const {
  auto columns = m_tableColumns.find(table.toLower());
  if (columns == m_tableColumns.end()) {
    Query q(*m_db);
    q.open(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
    columns = m_tableColumns.insert(table.toLower(), q.columnNames());
  }
  return *columns;
}

QStringList Dataset::tablePrimaryKey(const QString& table) const {
  auto known = m_tablePrimaryKeys.constFind(table.toLower());
  if (known == m_tablePrimaryKeys.cend()) {
    QSqlIndex primary;
    m_db->serverCall([&] {
      primary = m_db->handle().primaryIndex(table);
      if (primary.isEmpty()) primary = m_db->handle().primaryIndex(table.toLower());  // PostgreSQL folds names
    });
    QStringList names;
    for (int i = 0; i < primary.count(); ++i) names << primary.fieldName(i);
    known = m_tablePrimaryKeys.insert(table.toLower(), names);
  }
  return *known;
}

void Dataset::resolveBaseTable() const {
  if (m_baseResolved) return;
  const bool explicitTable = !m_uniqueTable.isEmpty();
  if (!explicitTable && m_plainTableSql != m_sql) {
    // Reopenings of the same statement skip the pattern match.
    m_plainTable = singleTableOf(m_sql);
    m_plainTableSql = m_sql;
  }
  const QString table = explicitTable ? m_uniqueTable : m_plainTable;
  m_baseTable.clear();
  m_keyFields.clear();
  m_baseField.assign(m_fields.size(), false);
  m_keyColumns.clear();
  m_baseResolved = true;
  if (table.isEmpty() || !m_db) return;

  const QStringList* columns = nullptr;
  try {
    columns = &tableColumns(table);
  } catch (const DbError&) {
    if (explicitTable) {
      m_baseResolved = false;
      throw;
    }
    return;  // not a table we can write to: the dataset stays read-only
  }
  // Each base column is the first field of that name (a joined table's
  // column of the same name comes later in "T.*, Other.Col" views).
  for (const QString& column : *columns) {
    const int i = fieldIndex(column);
    if (i >= 0) m_baseField[i] = true;
  }

  const QStringList keys = m_requestedKeys.isEmpty() ? tablePrimaryKey(table) : m_requestedKeys;
  std::vector<int> keyColumns;
  for (const QString& key : keys) {
    const int i = fieldIndex(key);
    if (i < 0 || !m_baseField[i]) {
      keyColumns.clear();
      break;
    }
    keyColumns.push_back(i);
  }
  m_baseTable = table;
  m_keyFields = keys;
  m_keyColumns = keyColumns;
}

bool Dataset::canModify() const {
  if (!isOpen()) return false;
  try {
    resolveBaseTable();
  } catch (const DbError&) {
    return false;
  }
  return !m_baseTable.isEmpty() && !m_keyColumns.empty();
}

void Dataset::requireModifiable() const {
  requireOpen();
  resolveBaseTable();  // throws the engine's error for a unique table that does not exist
  if (m_baseTable.isEmpty()) fail(QStringLiteral("Dataset cannot be modified: it has no unique table"), m_sql);
  if (m_keyColumns.empty())
    fail(QStringLiteral("Dataset cannot be modified: the key of %1 is not in the result").arg(m_baseTable), m_sql);
}

bool Dataset::isBaseField(int column) const {
  if (!isOpen() || column < 0 || column >= fieldCount()) return false;
  try {
    resolveBaseTable();
  } catch (const DbError&) {
    return false;
  }
  return column < static_cast<int>(m_baseField.size()) && m_baseField[column];
}

QVariantList Dataset::keyValues(int row) const {
  if (m_windowed) return {m_keys[row]};
  return keyValuesOfWhole(m_rows[row]);
}

QVariantList Dataset::keyValuesOfWhole(const Row& row) const {
  QVariantList out;
  for (int c : m_keyColumns) out << row[c];
  return out;
}

QString Dataset::keyCondition() const {
  QStringList terms;
  for (int c : m_keyColumns) terms << QStringLiteral("%1 = ?").arg(m_fields[c]);
  return terms.join(QStringLiteral(" AND "));
}

// ------------------------------------------------------------- navigation

void Dataset::setState(State state) {
  if (state == m_state) return;
  m_state = state;
  emit stateChanged(state);
}

void Dataset::setCurrent(int row, bool bof, bool eof) {
  const bool moved = row != m_current;
  m_current = row;
  m_bof = bof;
  m_eof = eof;
  if (moved) emit currentRowChanged(row);
  emit afterScroll();
}

void Dataset::checkBrowseMode() {
  if (m_state != State::Edit && m_state != State::Insert) return;
  if (!m_modified) {
    cancel();
    return;
  }
  if (!post()) fail(QStringLiteral("The pending record was not saved"), m_sql);
}

void Dataset::first() {
  requireOpen();
  checkBrowseMode();
  if (ensureRow(0))
    setCurrent(0, true, false);
  else
    setCurrent(-1, true, true);
}

void Dataset::last() {
  requireOpen();
  checkBrowseMode();
  fetchAll();
  if (m_rows.empty())
    setCurrent(-1, true, true);
  else
    setCurrent(static_cast<int>(m_rows.size()) - 1, false, true);
}

void Dataset::next() {
  requireOpen();
  checkBrowseMode();
  if (m_current >= 0 && ensureRow(m_current + 1))
    setCurrent(m_current + 1, false, false);
  else
    m_eof = true;
}

void Dataset::prior() {
  requireOpen();
  checkBrowseMode();
  if (m_current > 0)
    setCurrent(m_current - 1, false, false);
  else
    m_bof = true;
}

bool Dataset::moveTo(int row) {
  requireOpen();
  if (row == m_current && row >= 0) return true;
  if (isInGap(row) && !waitForRowsBehind()) return false;
  if (row < 0 || !ensureRow(row)) return false;
  checkBrowseMode();
  if (!ensureRow(row)) return false;  // a cancelled insertion may have removed it
  setCurrent(row, false, false);
  return true;
}

bool Dataset::matches(int row, const std::vector<int>& columns, const QVariantList& values) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    // A windowed row is looked at by its key alone where that is enough.
    const bool byKey = m_windowed && columns[i] == m_keyColumns.front();
    const QVariant& raw = byKey ? m_keys[row] : rawCell(row, columns[i]);
    if (!sameValue(convert(columns[i], raw), values.value(static_cast<int>(i)))) return false;
  }
  return true;
}

bool Dataset::locate(const QString& field, const QVariant& value) {
  return locate(QStringList{field}, QVariantList{value});
}

bool Dataset::locate(const QStringList& fields, const QVariantList& values) {
  requireOpen();
  std::vector<int> columns;
  for (const QString& f : fields) columns.push_back(requireField(f));
  checkBrowseMode();
  requireRowsBehind();
  for (int r = 0; ensureRow(r); ++r) {
    if (matches(r, columns, values)) {
      setCurrent(r, false, false);
      return true;
    }
  }
  return false;
}

// ----------------------------------------------------------------- values

QVariant Dataset::value(int column) const {
  requireCurrent();
  if (column < 0 || column >= fieldCount()) fail(QStringLiteral("Field index %1 out of range").arg(column), m_sql);
  return cell(m_current, column);
}

QVariant Dataset::value(const QString& field) const { return value(requireField(field)); }

QString Dataset::text(const QString& field) const { return value(field).toString(); }

QVariant Dataset::valueAt(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= fieldCount()) return {};
  return cell(row, column);
}

// A cell converted on its first read and kept so: building a local date and
// time costs more than reading the row.
QVariant Dataset::cell(int row, int column) const {
  const QVariant& raw = rawCell(row, column);
  if (m_kinds[column] == FieldKind::Plain) return raw;
  QVariant v = convert(column, raw);
  if (v.typeId() != raw.typeId()) const_cast<QVariant&>(raw) = v;
  return v;
}

QString Dataset::displayTextAt(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= fieldCount()) return {};
  const QVariant& raw = rawCell(row, column);
  if (m_kinds[column] == FieldKind::DateTimeText && isText(raw)) {
    // "yyyy-MM-dd[ hh:mm:ss[.zzz]]" shows without building the date.
    const QString t = raw.toString();
    const bool date = t.size() >= 10 && t[4] == '-' && t[7] == '-';
    if (date && t.size() == 10) return t;
    if (date && t.size() >= 19 && (t[10] == ' ' || t[10] == 'T') && t[13] == ':' && t[16] == ':') {
      if (QStringView(t).mid(11, 8) == u"00:00:00") return t.left(10);
      return t.left(10) + QLatin1Char(' ') + t.mid(11, 8);
    }
  }
  return FieldDisplayText(cell(row, column));
}

void Dataset::setValue(const QString& field, const QVariant& value) { setValue(requireField(field), value); }

void Dataset::setValue(int column, const QVariant& value) {
  if (m_state != State::Edit && m_state != State::Insert)
    fail(QStringLiteral("Dataset not in edit or insert mode"), m_sql);
  if (column < 0 || column >= fieldCount()) fail(QStringLiteral("Field index %1 out of range").arg(column), m_sql);
  const QVariant v = coerce(column, value);
  wholeCurrent()[column] = v;
  if (m_windowed && slotOf(column) >= 0) {
    makeResident(m_current);
    m_rows[m_current][slotOf(column)] = v;
  }
  m_changed[column] = true;
  m_modified = true;
  emit dataChanged(m_current);
}

// ---------------------------------------------------------------- editing

void Dataset::edit() {
  requireOpen();
  if (m_state == State::Edit || m_state == State::Insert) return;
  requireCurrent();
  requireModifiable();
  requireRowsBehind();
  // A record shown while its whole read failed holds empty fields for what
  // the grid does not keep: read again, and no edit on what was not read
  // (its save would take those empties for what is stored).
  if (m_windowed && m_wholeRow == m_current && !m_wholeFailure.isEmpty()) forgetWhole();
  m_original = wholeCurrent();
  if (m_windowed && !m_wholeFailure.isEmpty()) {
    const QString failure = m_wholeFailure;
    forgetWhole();
    throw DbError(failure, m_lookupSql);
  }
  m_changed.assign(fieldCount(), false);
  m_modified = false;
  setState(State::Edit);
}

void Dataset::insert() {
  requireOpen();
  checkBrowseMode();
  requireModifiable();
  requireRowsBehind();
  beginRecord(m_current < 0 ? 0 : m_current);
}

void Dataset::append() {
  requireOpen();
  checkBrowseMode();
  requireModifiable();
  requireRowsBehind();
  fetchAll();
  beginRecord(static_cast<int>(m_rows.size()));
}

void Dataset::beginRecord(int position) {
  Row row;
  row.reserve(fieldCount());
  for (int c = 0; c < fieldCount(); ++c) row.append(QVariant(QMetaType(m_types[c])));
  emit rowsAboutToBeInserted(position, position);
  forgetWhole();
  if (m_windowed) {
    m_whole = row;
    m_wholeRow = position;
    Row kept;
    for (int c = 0; c < fieldCount(); ++c)
      if (slotOf(c) >= 0) kept.append(row[c]);
    row = std::move(kept);
    m_keys.insert(position, QVariant());
    ++m_resident;
  }
  m_rows.insert(m_rows.begin() + position, std::move(row));
  emit rowsInserted(position, position);
  m_original.clear();
  m_changed.assign(fieldCount(), false);
  m_modified = false;
  if (m_current >= position) m_current = -2;  // the row under the old index moved down
  setState(State::Insert);
  setCurrent(position, false, false);
}

void Dataset::removeRow(int row) {
  emit rowsAboutToBeRemoved(row, row);
  forgetWhole();
  if (m_windowed) {
    if (!m_rows[row].isEmpty()) --m_resident;
    // The rows still to come are read again from the start for a move to
    // the end: a record taken out here stays out.
    if (m_sourceActive && !m_keys[row].isNull()) m_removedKeys.insert(m_keys[row].toString());
    m_keys.erase(row);
  }
  m_rows.erase(m_rows.begin() + row);
  emit rowsRemoved(row, row);
}

RecordConflict::RecordConflict(Kind kind, const QStringList& fields, const QString& sql)
    : DbError(kind == Kind::Deleted
                  ? QStringLiteral("要保存的记录已不存在，它可能已被其他用户删除。请刷新后再修改。")
                  : QStringLiteral("要保存的记录已被其他用户修改（%1）。").arg(fields.join(QStringLiteral("、"))),
              sql),
      m_kind(kind),
      m_fields(fields) {}

bool Dataset::post() { return postPending(false); }

bool Dataset::postAnyway() { return postPending(true); }

bool Dataset::postPending(bool anyway) {
  if (m_state != State::Edit && m_state != State::Insert) return true;
  if (m_beforePost && !m_beforePost()) return false;
  emit beforePost();
  requireModifiable();
  settleSource();
  if (m_state == State::Insert)
    postInsert();
  else
    postUpdate(anyway);
  m_original.clear();
  m_changed.clear();
  m_modified = false;
  setState(State::Browse);
  emit dataChanged(m_current);
  emit afterPost();
  return true;
}

bool Dataset::sameStored(int column, const QVariant& a, const QVariant& b) const {
  const QVariant x = convert(column, a);
  const QVariant y = convert(column, b);
  const auto blank = [](const QVariant& v) { return v.isNull() || (isText(v) && v.toString().isEmpty()); };
  if (blank(x) || blank(y)) return blank(x) && blank(y);
  if (isText(x) || isText(y)) return x.toString() == y.toString();
  const auto isDate = [](const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
  };
  if (isDate(x) || isDate(y)) return x.toDateTime() == y.toDateTime();
  return QVariant::compare(x, y) == QPartialOrdering::Equivalent;
}

QStringList Dataset::changedMeanwhile(const std::vector<int>& columns, bool* gone) const {
  QStringList names;
  for (int c : columns) names << m_fields[c];
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), m_baseTable);
  // The row stays locked until the write: nobody changes it in between
  // (SQLite's transaction holds the write lock from its start).
  if (m_db->engine() == DbEngine::SqlServer) sql += QStringLiteral(" WITH (UPDLOCK, ROWLOCK)");
  sql += QStringLiteral(" WHERE ") + keyCondition();
  if (m_db->engine() == DbEngine::PostgreSQL) sql += QStringLiteral(" FOR UPDATE");
  QSqlQuery q(m_db->handle());
  q.setForwardOnly(true);
  const QString text = m_db->translate(sql);
  const QVariantList params = keyValuesOfWhole(m_original);
  m_db->serverCall([&] {
    RunTranslated(q, text, params, m_db->engine());
    *gone = !q.next();
  });
  QStringList changed;
  if (*gone) return changed;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    if (!sameStored(columns[i], q.value(i), m_original[columns[i]])) changed << m_fields[columns[i]];
  return changed;
}

void Dataset::postUpdate(bool anyway) {
  const Row& row = wholeCurrent();
  // Only what this user changed is written; a field set to the value it
  // already had leaves whatever another user saved there meanwhile.
  std::vector<int> columns;
  for (int c = 0; c < fieldCount(); ++c)
    if (m_changed[c] && m_baseField[c] && !sameStored(c, row[c], m_original[c])) columns.push_back(c);
  if (columns.empty()) return;
  QStringList sets;
  QVariantList params;
  for (int c : columns) {
    sets << QStringLiteral("%1 = ?").arg(m_fields[c]);
    params << row[c];
  }
  const QString sql =
      QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m_baseTable, sets.join(QStringLiteral(", ")), keyCondition());
  params << keyValuesOfWhole(m_original);
  // The check and the write in one transaction: the caller's, or one of
  // their own.
  std::optional<Transaction> tx;
  if (!m_db->inTransaction()) tx.emplace(*m_db);
  if (!anyway) {
    bool gone = false;
    const QStringList changed = changedMeanwhile(columns, &gone);
    if (gone) throw RecordConflict(RecordConflict::Kind::Deleted, {}, sql);
    if (!changed.isEmpty()) throw RecordConflict(RecordConflict::Kind::Changed, changed, sql);
    m_db->rowsLocked(m_baseTable);
  }
  m_db->execute(sql, params);
  if (m_db->rowsAffected() == 0) {
    if (!anyway) throw RecordConflict(RecordConflict::Kind::Deleted, {}, sql);
    insertWholeRow();
  }
  if (tx) tx->commit();
}

void Dataset::insertWholeRow() {
  const Row& row = wholeCurrent();
  QStringList columns;
  QVariantList params;
  for (int c = 0; c < fieldCount(); ++c) {
    if (!m_baseField[c]) continue;
    columns << m_fields[c];
    params << row[c];
  }
  m_db->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(m_baseTable, columns.join(QStringLiteral(", ")),
                         QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                params);
}

void Dataset::reloadCurrent() {
  requireOpen();
  requireRowsBehind();
  if (m_state == State::Insert) {
    cancel();
    return;
  }
  requireCurrent();
  requireModifiable();
  settleSource();
  if (m_state == State::Edit) cancel();
  const int row = m_current;
  const QVariantList key = keyValuesOfWhole(wholeCurrent());
  std::vector<int> columns;
  QStringList names;
  for (int c = 0; c < fieldCount(); ++c)
    if (m_baseField[c]) {
      columns.push_back(c);
      names << m_fields[c];
    }
  const QString sql =
      QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(names.join(QStringLiteral(", ")), m_baseTable, keyCondition());
  QSqlQuery q(m_db->handle());
  q.setForwardOnly(true);
  const QString text = m_db->translate(sql);
  bool found = false;
  m_db->serverCall([&] {
    RunTranslated(q, text, key, m_db->engine());
    found = q.next();
  });
  if (!found) {
    m_current = -2;
    removeRow(row);
    const int next = ensureRow(row) ? row : static_cast<int>(m_rows.size()) - 1;
    setCurrent(next, next < 0, next < 0);
    return;
  }
  Row& whole = wholeCurrent();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) whole[columns[i]] = q.value(i);
  if (m_windowed) {
    makeResident(row);
    for (int c : columns)
      if (slotOf(c) >= 0) m_rows[row][slotOf(c)] = whole[c];
  }
  emit dataChanged(row);
  emit afterScroll();
}

void Dataset::postInsert() {
  Row& row = wholeCurrent();
  QStringList columns;
  QVariantList params;
  for (int c = 0; c < fieldCount(); ++c) {
    if (!m_changed[c] || !m_baseField[c]) continue;
    columns << m_fields[c];
    params << row[c];
  }
  // A single key the caller left empty is given by the server (identity);
  // text keys are set by the caller before the post.
  const int key = m_keyColumns.size() == 1 ? m_keyColumns.front() : -1;
  const bool serverKey = key >= 0 && !m_changed[key] && row[key].isNull();
  QString sql = columns.isEmpty()
                    ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_baseTable)
                    : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(m_baseTable, columns.join(QStringLiteral(", ")),
                               QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
  if (!serverKey) {
    m_db->execute(sql, params);
  } else {
    const QVariant newKey = m_db->insertReturningKey(sql, params, m_fields[key]);
    if (newKey.isValid() && !newKey.isNull()) row[key] = QVariant(newKey.toLongLong());
  }
  if (m_windowed) {
    m_keys.set(m_current, row[key]);
    m_rows[m_current][slotOf(key)] = row[key];
  }
}

void Dataset::cancel() {
  if (m_state == State::Insert) {
    const int row = m_current;
    m_original.clear();
    m_changed.clear();
    m_modified = false;
    m_current = -2;  // the row goes away under the index
    removeRow(row);
    setState(State::Browse);
    const int back = ensureRow(row) ? row : static_cast<int>(m_rows.size()) - 1;
    setCurrent(back, back < 0, back < 0);
    return;
  }
  if (m_state == State::Edit) {
    wholeCurrent() = m_original;
    if (m_windowed) {
      makeResident(m_current);
      for (int c = 0; c < fieldCount(); ++c)
        if (slotOf(c) >= 0) m_rows[m_current][slotOf(c)] = m_original[c];
    }
    m_original.clear();
    m_changed.clear();
    m_modified = false;
    setState(State::Browse);
    emit dataChanged(m_current);
  }
}

void Dataset::deleteRecord() {
  requireOpen();
  if (m_state == State::Insert) {
    cancel();
    return;
  }
  requireCurrent();
  requireModifiable();
  requireRowsBehind();
  if (m_state == State::Edit) cancel();
  settleSource();
  const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_baseTable, keyCondition());
  m_db->execute(sql, keyValues(m_current));
  // A row another user already deleted is gone as wished: no error.
  const int row = m_current;
  m_current = -2;
  removeRow(row);
  const int next = ensureRow(row) ? row : static_cast<int>(m_rows.size()) - 1;
  setCurrent(next, next < 0, next < 0);
}

// ---------------------------------------------------------------- display

QString FieldDisplayText(const QVariant& value) {
  if (value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime dt = value.toDateTime();
      if (dt.time() == QTime(0, 0)) return dt.toString(QStringLiteral("yyyy-MM-dd"));
      return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
      return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QByteArray:
      return {};
    default:
      return value.toString();
  }
}

}  // namespace vm

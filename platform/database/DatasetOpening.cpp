// Opening a dataset: the statement run, its reader chosen, its first rows read.
#include "platform/database/DatasetShared.h"

namespace vm {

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
    sqlite3* engineHandle = SqliteConnectionOf(handle.driver());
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
            InterruptSqlite(engineHandle);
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
  // Only the first screen now, in the opening's turn: on SQLite a lookup
  // of wide rows runs in place, 15 ms for a full statement's worth at a
  // million customers; the rest is read as the list is scrolled.
  if (rows > 0) makeResident(0, m_firstRows);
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

}  // namespace vm

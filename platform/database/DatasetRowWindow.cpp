// The rows held: the window of values around the focus, rows read again by key, and reading the rest of a result.
#include "platform/database/DatasetShared.h"

namespace vm {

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

void Dataset::makeResident(int row) const { makeResident(row, kLookupRows); }

// By key, from the shared connection (so they show what was last saved).
void Dataset::makeResident(int row, int most) const {
  m_focus = row;
  if (isResident(row)) return;
  most = std::clamp(most, 1, kLookupRows);
  const int n = static_cast<int>(m_rows.size());
  std::vector<int> wanted;
  QVariantList keys;
  const int to = std::min(n, row + 2 * most);
  for (int r = std::max(0, row - most / 4); r < to && static_cast<int>(wanted.size()) < most; ++r) {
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
    reading->engineHandle = SqliteConnectionOf(reading->handle.driver());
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

}  // namespace vm

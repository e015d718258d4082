// The last rows of a result shown first, read from its end.
#include "platform/database/DatasetShared.h"
#include "platform/system/WorkerThreads.h"

namespace vm {

namespace {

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
    sqlite3* engineHandle = SqliteConnectionOf(handle.driver());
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
  WorkerThreads().start([bag]() mutable {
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

}  // namespace vm

#pragma once
// An editable, scrollable result of one SELECT: the query component the
// windows bind their grids and editors to. Rows live in memory (a client-side
// cursor); they are converted from the engine's result as navigation or a
// grid needs them, so opening a large view costs little more than running
// the statement. Edits are written to one base table (the "unique table")
// by its key, with every value bound as a parameter, so a view that joins
// other tables for display stays editable.
//
// A dataset with a row window (setRowWindow) serves results of any size in
// bounded memory: it reads its statement on a connection of its own
// (PostgreSQL through a cursor) only as far as it is scrolled, keeps the
// key of every row read but the values of only the rows around where it is
// used, and reads the others again by their keys when they are shown. The
// current record is read whole when a field outside the kept ones is asked
// for; posting or deleting it touches that record alone.

#include "platform/database/Database.h"
#include "platform/database/PackedKeys.h"
#include "platform/database/WaitBeside.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>

#include <functional>
#include <memory>
#include <vector>

namespace vm {

class SqliteRows;

// A save that found its record changed or deleted by another connection
// since it was read. The dataset keeps the pending values.
class RecordConflict : public DbError {
 public:
  enum class Kind { Changed, Deleted };
  RecordConflict(Kind kind, const QStringList& fields, const QString& sql);
  Kind kind() const { return m_kind; }
  // Changed: the fields written meanwhile that this save would overwrite.
  QStringList fields() const { return m_fields; }

 private:
  Kind m_kind;
  QStringList m_fields;
};

class Dataset : public QObject {
  Q_OBJECT

 public:
  enum class State { Inactive, Browse, Edit, Insert };
  Q_ENUM(State)

  explicit Dataset(QObject* parent = nullptr);
  ~Dataset() override;

  void setDatabase(Database* db);
  Database* database() const { return m_db; }
  // Changing the statement of an open dataset closes it.
  void setSql(const QString& sql);
  QString sql() const { return m_sql; }

  // The base table written by post() and deleteRecord(), and its key
  // fields. Without key fields the table's primary key is used. Without a
  // unique table, a statement over one table (no join) writes to that table.
  void setUniqueTable(const QString& table, const QStringList& keyFields = {});
  QString uniqueTable() const { return m_uniqueTable; }
  // The key fields in use (the primary key when none were given).
  QStringList keyFields() const;

  // Runs the statement. Throws DbError; the dataset is then closed.
  void open();
  // Runs `sql` in place of the statement shown, as setSql() and open()
  // would, but resets the rows once: the grid goes from the old rows to the
  // new ones without passing through an empty, closed dataset. Pending
  // changes are discarded as close() does. Throws DbError; the dataset is
  // then closed.
  void openSql(const QString& sql);
  // Discards pending changes and frees the rows.
  void close();
  bool isOpen() const { return m_state != State::Inactive; }
  State state() const { return m_state; }
  // Runs the statement again and returns to the record that was current
  // (found by its key when there is one, else by its position). Pending
  // changes are posted first. A windowed result whose order ends in its
  // key finds the record's place on the engine, by its sort values and key:
  // the record, or the one that now follows where it stood (a record gone
  // meanwhile), is current, with only the rows around it read
  // (showRowsAt); it never reads the result from its start to find it.
  void refresh();
  void requery() { refresh(); }

  // Fields of the result, as the engine names them (PostgreSQL folds
  // unquoted names to lower case; look them up with fieldIndex).
  QStringList fieldNames() const { return m_fields; }
  int fieldCount() const { return static_cast<int>(m_fields.size()); }
  int fieldIndex(const QString& name) const;  // case-insensitive; -1 when absent
  bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

  // Every row of the result (reads the rest of it when needed).
  int recordCount();
  // Why reading the result stopped before its end (a failed step, a lost
  // connection); empty while the rows read are the whole result.
  QString readError() const { return m_sourceError; }
  bool isEmpty();

  // Navigation. With pending changes, moving to another record posts them
  // first (and throws, staying put, when that fails).
  void first();
  void last();
  void next();
  void prior();
  // Returns false, staying put, when there is no such row.
  bool moveTo(int row);
  int currentRow() const { return m_current; }  // -1 when there is no row
  bool bof() const { return m_bof; }
  bool eof() const { return m_eof; }
  // Moves to the first record whose fields hold the values. Texts compare
  // without regard to case, as the database compares them. Returns false,
  // staying put, when there is none.
  bool locate(const QString& field, const QVariant& value);
  bool locate(const QStringList& fields, const QVariantList& values);

  // Values of the current record (including pending changes). Throws
  // DbError for an unknown field or when there is no current record.
  QVariant value(const QString& field) const;
  QVariant value(int column) const;
  QString text(const QString& field) const;
  // Value of any loaded row, without moving (for grids).
  QVariant valueAt(int row, int column) const;
  // FieldDisplayText of a loaded row's value.
  QString displayTextAt(int row, int column) const;
  // Changes a field of the current record; only in Edit or Insert state.
  void setValue(const QString& field, const QVariant& value);
  void setValue(int column, const QVariant& value);

  // Whether post() could write: open, with a unique table whose key is in
  // the result.
  bool canModify() const;
  bool isModified() const { return m_modified; }
  // Whether a field of the result is a column of the unique table.
  bool isBaseField(int column) const;

  // A new, empty record before the current one (insert) or after the last
  // (append); it shows at once and is written by post().
  void insert();
  void append();
  void edit();
  // Writes the pending record. Returns false, keeping the changes, when the
  // before-post hook refused. Throws DbError when the database refused; the
  // dataset then stays in Edit or Insert state with the changes intact.
  // An edited record is written column by column where changed, and only
  // while each of those columns still holds the value read: otherwise
  // (or when the record is gone) RecordConflict is thrown, nothing is
  // written and the changes stay pending.
  bool post();
  // Writes the pending changes over whatever another connection wrote
  // meanwhile; a record deleted meanwhile is inserted again with every
  // value the dataset holds for it.
  bool postAnyway();
  // Drops the pending changes of the current record and reads its columns
  // of the unique table again; a record deleted meanwhile leaves the result.
  // Throws DbError.
  void reloadCurrent();
  // Discards pending changes; a record being inserted disappears.
  void cancel();
  // Deletes the current record from the unique table and the result.
  void deleteRecord();

  // Large results (see the top of this file): keep the values of about
  // `rows` rows, the rest by key. Needs a single key field in the result
  // and a statement that does not limit its rows; otherwise the dataset
  // reads as usual. Applies from the next open; 0 turns it off.
  void setRowWindow(int rows) { m_windowRows = std::max(0, rows); }
  int rowWindow() const { return m_windowRows; }
  // The fields a windowed dataset keeps for each row (a grid's columns; the
  // key is always kept). Empty: every field. Applies from the next open.
  void setCompactFields(const QStringList& fields) { m_compactFields = fields; }
  // Rows read when the dataset opens (what a grid shows at first); more
  // come as they are asked for.
  void setFirstRows(int rows) { m_firstRows = std::max(1, rows); }
  // Opens the connection a windowed result is read on, ahead of the first
  // opening (it takes a log-in on a server), and looks up the unique
  // table's columns and key there and then.
  void prepareReader();
  // The number of records the result has, once counted: room for all of
  // them is made at once, so reading on to the end never moves the rows
  // already read (a pause that grows with the result). The count also lets
  // showTail() put the last rows where they belong.
  void reserveRows(int rows);
  // Whether the open result is served through a row window.
  bool isWindowed() const { return m_windowed; }
  // Rows whose values are in memory.
  int residentRowCount() const;

  // Called by post() before it writes; returning false aborts the post.
  void setBeforePost(std::function<bool()> hook) { m_beforePost = std::move(hook); }

  // Loading of the result. Rows are read from the engine in chunks: as
  // navigation reaches them, when a grid asks, and when the event loop is
  // idle, so an open statement does not stay pending on the connection.
  int loadedRowCount() const { return static_cast<int>(m_rows.size()); }
  // The number of records when known without asking the engine (the result
  // is read to its end, or the engine gave its size); -1 otherwise.
  int knownRecordCount() const;
  bool canFetchMore() const { return m_sourceActive; }
  void fetchMore(int rows);
  void fetchAll();
  // Reads the rest of the result for a move to its end: of a windowed
  // result only the keys of the rows, taken from the statement cut down to
  // its key, in its order and over the same rows (the reading connection's
  // snapshot), and run beside the window's loop (platform/database/WaitBeside.h);
  // other results are read as fetchAll() reads them. `progress`, when set,
  // is called from that work with the keys read so far. Returns false,
  // with nothing read, when the user stopped it. Throws DbError.
  bool readKeysToEnd(const std::function<void(int rows)>& progress = {});

  // A move to the end of a large result, the end first: a windowed result
  // still being read, whose statement ends in an ORDER BY that turns
  // around (platform/sql/ReversedOrder.h) and whose number of records is known
  // (reserveRows), reads its last rows at once through the turned-around
  // statement on its reading connection (the same snapshot, beside the
  // window's loop, a stop ends it) and shows them as the last rows of a
  // result of that many records. The rows between those read from the
  // front and that tail hold no key yet (they show empty) until the keys
  // of the whole result, read beside the window's loop while input goes on
  // (`progress` is called from that work), replace them: the rows read
  // from the front are the truth, the current record stays current by its
  // key. NotPossible: nothing was done (read as readKeysToEnd does).
  // Throws DbError.
  enum class TailReading { NotPossible, Shown, Stopped };
  TailReading showTail(const std::function<void(int rows)>& progress = {});
  // The tail is shown and the keys before it are still being read.
  bool readingBehind() const { return m_behind != nullptr; }
  // Rows (or keys) of the open result taken from the engine since it
  // opened: where the rows the window needs came from.
  qint64 rowsTaken() const { return m_rowsTaken; }
  // Whether `row` lies between the rows read from the front and the tail.
  bool isInGap(int row) const;
  // Waits beside the window's loop for the keys behind the tail (a move
  // into the gap, a change of the rows); false after a stop, the tail
  // then dropped.
  bool waitForRowsBehind();
  // Stops that reading and drops the tail and the gap: the rows read from
  // the front stay, the last of them current when the current one was
  // dropped.
  void stopReadingBehind();
 signals:
  void stateChanged(vm::Dataset::State state);
  void currentRowChanged(int row);
  void afterOpen();
  void afterClose();
  void beforePost();
  void afterPost();
  // After any move to a record, even when the position stays the same (the
  // record under it may have changed, as after a delete).
  void afterScroll();
  void dataChanged(int row);
  void rowsAboutToBeInserted(int first, int last);
  void rowsInserted(int first, int last);
  void rowsAboutToBeRemoved(int first, int last);
  void rowsRemoved(int first, int last);
  // Around open, close and refresh: the fields and all rows change.
  void aboutToReset();
  void resetDone();
  // The reading behind a shown tail ended: with the whole result in place,
  // or the tail dropped after a stop (stopped), a failure (error) or a
  // closing (neither).
  void readingBehindEnded(bool whole, bool stopped, const QString& error);
  // Reading on from the front (as a grid scrolls, a fetch, a count read
  // row by row) ended before the result's end: a failed step or a lost
  // session. The rows read so far stay and no more come (readError() says
  // why) until the result is opened again. Queued: it comes after the rows
  // read are in and the fetch has returned, and not for a result closed or
  // opened again meanwhile. An opening that fails throws instead.
  void readFailed(const QString& error);

 private:
  using FieldKind = Database::ColumnKind;
  using Row = QVariantList;

  void requireDatabase() const;
  void requireOpen() const;
  void requireCurrent() const;
  void requireModifiable() const;
  int requireField(const QString& field) const;
  void openSource();
  QString keyToRaceWith() const;
  void serveByKeys(PackedKeys keys);
  void readFieldKinds(const Database& reader);
  // Kinds and value types of the fields from the engine's declared types.
  void setFieldKinds(std::vector<FieldKind> kinds, const std::vector<int>& plainTypes);
  QVariant sourceValue(int column) const;
  void resolveBaseTable() const;
  QVariant convert(int column, const QVariant& raw) const;
  QVariant cell(int row, int column) const;
  // The raw value of a row's field, wherever it is held.
  const QVariant& rawCell(int row, int column) const;
  QVariant coerce(int column, const QVariant& value) const;
  // Reads up to `rows` rows; in a windowed dataset rows before keysOnlyBelow
  // keep only their keys.
  int readChunk(int rows, bool notify, int keysOnlyBelow = -1);
  bool nextSourceRow(int wanted);
  // Emits readFailed with readError(), queued.
  void reportReadFailure();
  void endSource();
  // The keys held followed by the rest of the result's, read on its
  // reading connection's snapshot; false after a stop.
  bool readAllKeys(PackedKeys* result, const std::function<void(int)>& progress);
  // The reading of readAllKeys made ready on this thread, the held keys
  // being the first `heldRows`; its work may then run on any one thread.
  class KeyReading;
  std::unique_ptr<KeyReading> prepareKeyReading(size_t heldRows, const std::function<void(int)>& progress);
  // Reads the last `rows` rows by the turned-around statement; false after
  // a stop or a failure (*failure set).
  void readFetchedRows();
  // `meanwhile` runs in the same wait, after the reading.
  // On SQLite a `scanSql` (the same rows by another plan) is raced with it.
  bool readTail(const QString& sql, const QString& scanSql, int rows, std::vector<Row>* tail, QVariantList* keys,
                QString* failure, const std::function<void()>& meanwhile);
  // Shows `rows` rows read by `sql` (turned around when `reversed`) at
  // `start` of a result of m_expectedCount records, the rows read from the
  // front before them and gaps around them until the keys of the whole
  // result, read behind, take their place (as showTail).
  TailReading showBlock(const QString& sql, const QString& scanSql, int start, int rows, bool reversed,
                        const std::function<void(int)>& progress);
  // Where a record stands in the result's order: the fields of the ORDER
  // BY, which ends in the key, and the record's values of them as read.
  struct Place {
    std::vector<int> columns;
    std::vector<bool> descending;
    QVariantList values;
  };
  bool placeOf(int row, Place* place) const;
  // The row the record of `place` now stands at (or the one that follows
  // where it stood), made current with the rows around it; false when the
  // engine could not say (nothing moved).
  bool goToPlace(const Place& place);
  // Counts of the open result's records before `place` and at or after it,
  // taken beside the window's loop on the reading connection's snapshot;
  // false when stopped or failed.
  bool countAround(const Place& place, qint64* before, qint64* rest);
  // "(…)": the rows of `alias` that come before `place` in its order.
  QString beforeCondition(const Place& place, const QString& alias) const;
  void behindRead(quint64 serial);
  // True when the whole result took the tail's place.
  bool endBehind(bool stopped);
  void dropTail();
  void requireRowsBehind();
  // Row window.
  Database* readerFor(bool* cursor);
  void setupWindow();
  int slotOf(int column) const { return m_slotOf.empty() ? column : m_slotOf[column]; }
  Row keptValues(const std::function<QVariant(int)>& valueOf) const;
  bool isResident(int row) const { return !m_windowed || !m_rows[row].isEmpty(); }
  // Reads the rows around `row` that hold only their keys: at most
  // `most` of them (one lookup statement's worth when not given).
  void makeResident(int row) const;
  void makeResident(int row, int most) const;
  // The statement makeResident reads rows by key with (throws DbError).
  QSqlQuery* residentLookup() const;
  // Lets a statement prepared on the shared connection go: on a server
  // that is a statement too, and waits as one.
  void dropPrepared(std::unique_ptr<QSqlQuery>& query) const;
  void trimWindow() const;
  // The whole record at `row`, read by key (null values when it is gone).
  Row readWhole(int row) const;
  // The current record with every field (the pending one while editing).
  Row& wholeCurrent() const;
  void forgetWhole() const;
  void settleSource();
  void idleFetch();
  bool ensureRow(int row);
  void setCurrent(int row, bool bof, bool eof);
  void setState(State state);
  void checkBrowseMode();
  void beginRecord(int position);
  void removeRow(int row);
  bool postPending(bool anyway);
  void postInsert();
  void postUpdate(bool anyway);
  void insertWholeRow();
  // The changed base columns whose stored value is no longer the one read.
  QStringList changedMeanwhile(const std::vector<int>& columns, bool* gone) const;
  // Whether two values of a field are the same (null and empty text alike).
  bool sameStored(int column, const QVariant& a, const QVariant& b) const;
  QVariantList keyValues(int row) const;
  QVariantList keyValuesOfWhole(const Row& row) const;
  QString keyCondition() const;
  void clearResult();
  void setFields(QStringList names);
  bool reuseShape(const QStringList& names, bool ownReader);
  // A table's columns and primary key, looked up once (throws DbError).
  const QStringList& tableColumns(const QString& table) const;
  QStringList tablePrimaryKey(const QString& table) const;
  bool matches(int row, const std::vector<int>& columns, const QVariantList& values) const;

  Database* m_db = nullptr;
  QString m_sql;
  QString m_uniqueTable;
  QStringList m_requestedKeys;

  State m_state = State::Inactive;
  QStringList m_fields;
  QHash<QString, int> m_fieldLookup;  // case-folded name -> its first field
  std::vector<FieldKind> m_kinds;
  std::vector<int> m_types;         // QMetaType id of each field's values
  mutable std::vector<Row> m_rows;  // cells are converted in place on first read
  int m_current = -1;
  bool m_bof = true;
  bool m_eof = true;

  // The base table, found on first need (a read-only view never asks).
  mutable bool m_baseResolved = false;
  mutable QString m_baseTable;
  mutable QStringList m_keyFields;
  mutable std::vector<bool> m_baseField;               // per field: a column of the base table
  mutable std::vector<int> m_keyColumns;               // field indexes of the key
  mutable QHash<QString, QStringList> m_tableColumns;  // base table -> its columns
  mutable QHash<QString, QStringList> m_tablePrimaryKeys;
  mutable QString m_plainTableSql;  // the statement m_plainTable was found in
  mutable QString m_plainTable;

  // What the last opening derived from its statement and its fields, kept
  // when it closed: a reopening of the same statement (a refresh, the same
  // node clicked again) takes it back instead of working it out again.
  struct Shape {
    QString sql, uniqueTable;
    QStringList requestedKeys, compactFields;
    bool ownReader = false;  // read on a connection of its own (a windowed result)
    QStringList fields;
    QHash<QString, int> fieldLookup;
    std::vector<FieldKind> kinds;
    std::vector<int> types;
    bool baseResolved = false;
    QString baseTable;
    QStringList keyFields;
    std::vector<bool> baseField;
    std::vector<int> keyColumns;
    bool windowed = false;
    std::vector<int> slotOf;
    QString lookupSql;
  };
  Shape m_shape;

  // Row window: settings, then the state of the open result.
  int m_windowRows = 0;
  int m_firstRows = 64;
  QStringList m_compactFields;
  bool m_windowed = false;
  std::vector<int> m_slotOf;    // field -> its place in a kept row, -1; empty: every field in order
  PackedKeys m_keys;            // the key of every row
  QSet<QString> m_removedKeys;  // of records taken out of the result while it is still read
  QString m_lookupSql;          // the rows of given keys (engine's dialect, "IN" list appended)
  mutable std::unique_ptr<QSqlQuery> m_residentQuery;  // residentLookup's, prepared for one opening
  mutable quint64 m_residentOpening = 0;               // that opening
  mutable bool m_residentByName = false;               // it reads the kept fields alone, in their order
  mutable std::unique_ptr<QSqlQuery> m_wholeQuery;     // readWhole's, prepared for one opening
  mutable quint64 m_wholeOpening = 0;
  mutable int m_resident = 0;  // rows holding their values
  mutable int m_focus = 0;     // the row last used: the window stays around it
  mutable Row m_whole;         // every field of the current record
  mutable int m_wholeRow = -1;
  // Why the current record could not be read whole (the connection failed,
  // not a record gone): empty when it was read. Shown, not edited, so.
  mutable QString m_wholeFailure;
  mutable Row m_peek;  // every field of another row asked for once
  mutable int m_peekRow = -1;
  std::unique_ptr<Database> m_reader;  // the connection a windowed result is read on
  bool m_ownReader = false;            // the open result is read on m_reader

  // The engine's result still being read.
  QSqlQuery m_source;
  std::unique_ptr<SqliteRows> m_sqliteRows;  // or stepped by the engine's own calls (SQLite on m_reader)
  QString m_sourceError;                     // why the reading ended early
  bool m_cursor = false;                     // read through a server cursor on m_reader
  bool m_cursorDone = false;                 // its last FETCH came back short
  bool m_sourceActive = false;
  bool m_sourcePending = false;  // the engine keeps a statement open for it
  int m_sourceRemaining = -1;    // rows not yet read, when known
  int m_sourceRead = 0;
  bool m_reading = false;
  quint64 m_openings = 0;    // results opened: one a long read began on may be gone when it ends
  qint64 m_rowsTaken = 0;    // rowsTaken()
  int m_expectedCount = -1;  // records of the open result, when counted
  // A tail shown before the rows between: the keys read behind it, the
  // rows read from the front and the rows of the tail.
  std::unique_ptr<KeyReading> m_behind;
  int m_headRows = 0;
  int m_tailRows = 0;    // rows read at the place (the tail's at the end)
  int m_blockStart = 0;  // the first of them
  int m_remainingBeforeTail = -1;
  BesideRunner m_behindRunner;  // what a wait for the keys runs beside
  bool m_waitingBehind = false;
  quint64 m_behindSerial = 0;
  mutable QVariant m_gapCell;  // what a row of the gap holds
  QTimer m_idleFetch;

  // Pending record.
  Row m_original;
  std::vector<bool> m_changed;
  bool m_modified = false;

  std::function<bool()> m_beforePost;
};

// Tests: called on the worker that reads the keys behind a shown tail
// before it reads them; a stop sets `stopped`.
void SetKeysBehindHook(std::function<void(const std::atomic<bool>& stopped)> hook);
// Tests: pauses before the last rows of a key-word search are read by the
// walk and by the scan (SQLite, see Dataset::showTail), standing for slow
// plans (a stop or the other plan's win ends them), and `readBy` called
// with the statement whose rows were shown.
void SetTailRaceForTests(int walkDelayMs, int scanDelayMs, std::function<void(const QString& sql)> readBy = {});

// The text a grid or a line editor shows for a value: dates as yyyy-MM-dd
// (with the time when it is not midnight), everything else as its text.
QString FieldDisplayText(const QVariant& value);

}  // namespace vm

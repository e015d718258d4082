#pragma once
// The stored records the duplicates of an import step are written into,
// looked up for all the step's duplicates at once: their keys (names,
// e-mail addresses, company names and addresses, phone pieces) go into a
// temporary table joined once with CLIENTINFO by the engine's own
// comparisons, instead of one statement per row.
//
// Phone pieces are found anywhere inside a number, which no index serves:
// every record's numbers are read once and searched for the pieces of many
// rows ahead (the statement deciding among the pairs tests visibility),
// and later lookups read again only what may have changed since (SQLite:
// everything again once another connection committed or rows were written
// the run did not tell of; a server: the rows written by transactions the
// last read did not see). The engine's own LIKE then decides among the
// pairs found.
//
// The run writes the duplicates one after another, so a row sees what the
// rows before it wrote. The lookup keeps the stored values it read and the
// run writes them back here; when a write changes a record so that it
// might match a later row differently (a name, an e-mail address, a phone
// or its visibility), the lookup ends there and the rows after it are
// looked up again.
//
// Every routine throws DbError; a lookup runs inside the step's transaction.

#include "core/import/ImportDuplicates.h"
#include "core/view/SubstringSearch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace vm {

class Database;
class ImportMapping;
class Query;
struct ImportTable;
struct Session;

class DuplicateLookup {
 public:
  // `storedValues`: the run needs the stored values of the mapped fields
  // (to append to them); otherwise only what decides a match is read.
  DuplicateLookup(Database& conn, const Session& session, const ImportTable& table, const ImportMapping& mapping,
                  const DuplicateRules& rules, bool storedValues);

  // Looks up the stored records of records[first, end): each one visible to
  // the session and matching any of the row's keys. On PostgreSQL the
  // records are locked, lowest key first, before their values are read.
  void lookUp(const QList<ImportRecord>& records, int first, int end);
  // Forgets the lookup: a step starts (or starts again).
  void clear();
  // The step's writes are done, each told through written(): what is
  // written after this is someone else's.
  void settled();
  // Whether record `index` was looked up and nothing written since changed
  // what it finds.
  bool covers(int index) const { return index >= m_first && index < m_end; }

  // The stored records found for record `index`, lowest key first: numbers
  // for storedKey and storedValue.
  const QList<int>& found(int index) const { return m_found[size_t(index - m_first)]; }
  QString storedKey(int record) const { return m_records[size_t(record)].key; }
  // SQLite: the stored record's row number (its rowid), invalid elsewhere.
  QVariant storedRowId(int record) const {
    return m_rowIdColumn < 0 ? QVariant() : m_records[size_t(record)].values[m_rowIdColumn];
  }
  // Whether CLIENTINFO has the field. Known after the first lookUp.
  bool hasField(const QString& field) const { return m_fields.contains(field.toLower()); }
  // The column of a field among the stored values read, -1 when not read.
  int column(const QString& field) const { return m_columns.value(field.toLower(), -1); }
  const QVariant& storedValue(int record, int column) const { return m_records[size_t(record)].values[column]; }

  // The run wrote `values` into `columns` (column numbers, -1 for a field
  // not read) of a stored record for record `index`: later rows see them.
  // Ends the lookup after `index` when the change may alter what a later
  // row finds.
  void written(int index, int record, const QList<int>& columns, const QVariantList& values);

 private:
  enum KeyKind { KeyName, KeyEmail, KeyCoName, KeyCoAddress, KeyPhone, KeyKinds };
  struct Stored {
    QString key;
    QVariantList values;
  };
  struct Key {
    int item;
    KeyKind kind;
    QString text;
  };
  void reset();
  // SQLite: what changes when another connection commits or this one
  // writes a row.
  QString embeddedChanges();
  QList<Key> keysOf(const ImportRecord& record, int item) const;
  QString pairsStatement(const QString& keyTable, const QString& columns) const;
  // The columns read of each record found: its key, the mapped fields, the
  // columns the keys are compared with and those of its visibility.
  void chooseColumns();
  // Keeps the record of the current row of `q` (its columns from `first`
  // on) unless it is kept already; returns its number.
  int keep(const Query& q, int first);
  // The pairs (row, visible record) of rows [m_first, m_end) whose phone
  // numbers hold one of the row's pieces, or look as if they might, with
  // the piece: into m_nearTable, or a server's into m_nearItems, m_nearKeys
  // and m_nearTexts.
  void findNearPhones(const QList<ImportRecord>& records);
  // The pieces of rows [first, end) into a new m_near.
  void seekPieces(const QList<ImportRecord>& records, int first, int end);
  // Reads every record's numbers (those changed since the last read when
  // `changedOnly`) and notes the rows whose pieces they hold.
  void readPhones(bool changedOnly);
  // Notes the pieces of m_near the numbers of `key` hold; returns whether
  // one of their rows lies in (index, m_end).
  bool notePhones(const QString& key, const QStringList& numbers, int index = -1);
  // Adds to m_hits the pieces found in a number read as the engine's text.
  void seekInUtf8(QByteArrayView number);
  // Notes the pieces of m_hits for the record `key`; as notePhones.
  bool noteHits(const QString& key, int index = -1);
  // The records of `keys` still visible; `lock`: a server's, locked lowest
  // key first and read under the lock.
  void readStored(const QStringList& keys, bool lock);
  bool mayMatchLater(int index, int record, const bool kinds[KeyKinds]);
  // Indexes the keys of the range for mayMatchLater, at its first call.
  void indexKeys();

  Database& m_conn;
  const Session& m_session;
  const ImportTable& m_table;
  const ImportMapping& m_mapping;
  const DuplicateRules& m_rules;
  int m_first = 0;
  int m_end = 0;
  bool m_kindUsed[KeyKinds] = {};
  std::vector<QList<int>> m_found;  // per record of the range
  std::vector<Stored> m_records;
  QHash<QString, int> m_recordOfKey;
  bool m_storedValues = false;
  QSet<QString> m_fields;          // CLIENTINFO's columns in lower case
  QStringList m_read;              // the columns read, in order; ClientID first
  int m_rowIdColumn = -1;          // the rowid among them (SQLite)
  QHash<QString, int> m_columns;  // lower-case field name -> column among m_read
  std::vector<int> m_kindsOfColumn;  // per column read: the kinds of key compared with it (bits)
  std::vector<bool> m_visibilityColumn;
  std::vector<int> m_lastItemOf;  // per stored record: the last row that found it
  QList<Key> m_keys;  // the range's keys
  QString m_nearTable;
  QStringList m_nearItems, m_nearKeys, m_nearTexts;  // a server's pairs, as three arrays
  bool m_keysIndexed = false;
  // Keys of the range without regard to case, with the last row giving
  // each: what a changed record might match.
  QHash<QString, int> m_lastItemOfText[KeyPhone];
  // The phone pieces of rows [first, end), sought ahead of the lookups,
  // and the stored records whose numbers hold some of them: kept across
  // lookups and steps. Pieces are only ever added to a record's list (a
  // write rolled back leaves the record's old ones), so the list holds
  // every piece the record's numbers may hold; the engine decides.
  struct NearPhones {
    const QList<ImportRecord>* records = nullptr;
    int first = 0;
    int end = 0;
    SubstringSearch pieces;
    std::vector<int> rowOf;                      // per piece
    QStringList textOf;                          // per piece: its LIKE pattern
    // A stored record (its key; SQLite: its row number) -> its pieces, ascending.
    QHash<QString, std::vector<int>> piecesOf;
    // What tells the next read what changed: SQLite's data_version and rows
    // written by the connection, a server's oldest running transaction.
    QString since;
    QSet<quint32> seen;  // a server: transactions since `since` whose rows were read, and the run's
    bool read = false;
    bool verify = false;  // a step started: look for others' writes
    bool stale = false;   // SQLite: something was written since the last step
  };
  NearPhones m_near;
  std::vector<int> m_hits;
  std::vector<char16_t> m_folded;  // a number being sought, folded
};

}  // namespace vm

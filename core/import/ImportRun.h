#pragma once
// The import run: new records added and duplicates updated or appended to,
// in transactions of RowsPerTransaction rows so the wizard can show
// progress and honour a stop between them. A commit costs about as much as
// a few thousand inserts (the engine writes back every page the rows
// touched), so a transaction holds a fraction of a second's work.
//
// Each new record joins its target group in the transaction that adds it,
// so a stop, a failure or a lost connection never leaves an added record
// outside its group. The run's new records are the session's last-import
// marks (SessionMarks.h) for the commands that follow in the same session.
// A row that cannot be stored as it stands (a text longer than its
// column, a date or number that is none, characters the file's encoding
// did not give, no name) is not written and the run goes on; the run names
// each such row, its field and why (refusals()). A row the database
// refuses all the same ends the run: the rows before it stay, the message
// names the row and gives the engine's words. A transaction the
// engine gives up for a conflict with another workstation is tried again.

#include "core/groups/GroupWrite.h"
#include "core/import/ImportDuplicateLookup.h"
#include "core/import/ImportDuplicates.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportTable.h"
#include "core/users/Session.h"
#include "platform/database/RowInserter.h"
#include "platform/sql/SqlText.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

namespace vm {

class Database;

enum class DuplicateMode { Update = 1, Append = 2 };

// Where the new records go.
struct ImportGroupTarget {
  enum class Kind {
    None,   // no group (the records keep only their group text)
    Auto,   // the group their group text names, made when missing
    Group,  // the group classId (0: the root), which takes its caption as their text
  };
  Kind kind = Kind::None;
  int classId = 0;

  static ImportGroupTarget none() { return {}; }
  static ImportGroupTarget automatic() { return {Kind::Auto, 0}; }
  static ImportGroupTarget group(int id) { return {Kind::Group, id}; }
};

// A row of the file left out of an import, and why.
struct ImportRefusal {
  int row = 0;    // of the ImportTable; the file's row number is row + 1
  QString field;  // the field's caption
  QString reason;
  bool operator==(const ImportRefusal&) const = default;
};

// "第 5 行  手机：最多 50 个字符，这里有 51 个字符"
QString RefusalLine(const ImportRefusal& refusal);
// The list as a comma-separated file (UTF-8 with its mark, so every
// character of a cell quoted in a reason survives): "行号,字段,原因", then a
// line per row.
QByteArray RefusalsFileBytes(const QList<ImportRefusal>& refusals);

extern const QString kUndecodableCellMessage;  // "含有无法识别的字符（文件的编码与内容不符）"
extern const QString kNoNameMessage;           // "没有姓名"

struct ImportPlan {
  ImportTable table;
  ImportMapping mapping;
  QList<int> newRows;              // rows of the table to add
  QList<ImportRecord> duplicates;  // rows to write into their stored record
  QList<int> unnamedRows;          // rows with content but no name: never offered, named among the refusals
  DuplicateRules rules;            // the lookup of a spreadsheet's duplicates
  DuplicateMode mode = DuplicateMode::Update;
  bool mayUpdate = false;  // right 103; without it no duplicate is written
  ImportGroupTarget group;
};

// The value a new record's field gets from a cell (already trimmed), by
// the field's kind. `set` false: the field keeps its preset value. A cell
// that is no value of the field (a date or number field's text that is
// none) gives `refused` its reason, and `set` false.
QVariant NewRecordValue(const QString& field, const QString& cell, ImportFileKind kind, const QDate& today, bool* set,
                        QString* refused = nullptr);
// The value a duplicate's field gets; `stored` is its stored value.
QVariant DuplicateValue(const QString& field, const QString& cell, const QVariant& stored, ImportFileKind kind,
                        DuplicateMode mode, bool* set, QString* refused = nullptr);

// Why a cell is refused that (as it would be written) holds more characters
// than its field's column takes: "最多 50 个字符，这里有 51 个字符".
QString OverlongCellMessage(int limit, qsizetype length);

// Right 103 (changing customer records) of the session's rights group:
// updating duplicates needs it. Throws DbError.
bool MayUpdateRecords(Database& conn, const Session& session);

class ImportRun {
 public:
  // Rows written per transaction on `engine`: the stop question comes
  // between transactions. An embedded commit costs a few thousand inserts,
  // so SQLite takes large ones; a server's commit is cheap and each row a
  // round trip, so smaller ones keep the stop prompt on a distant server.
  static int RowsPerTransaction(DbEngine engine) { return engine == DbEngine::SQLite ? 10000 : 2000; }

  ImportRun(Database& conn, const Session& session, ImportPlan plan);
  ImportRun(const ImportRun&) = delete;  // the lookup refers to the plan it holds
  ImportRun& operator=(const ImportRun&) = delete;

  // Writes the next rows in one transaction. Returns true while rows remain
  // and nothing failed.
  bool step();
  // The first step also clears the session's marks of the last import, so
  // a run without rows still takes one step.
  bool finished() const { return m_failed || (m_cleared && m_done >= total()); }

  int done() const { return m_done; }
  int total() const { return static_cast<int>(m_plan.newRows.size() + m_plan.duplicates.size()); }
  int added() const { return m_added; }
  // The rows left out because they could not be stored as they stand, by
  // row; rows without a name first among them as they come.
  QList<ImportRefusal> refusals() const;
  int updated() const { return m_updated; }
  bool failed() const { return m_failed; }
  QString errorString() const { return m_error; }
  // What a run that ended early (stopped or failed) tells the user: what
  // was imported, and that the rest was not.
  QString summary() const;

 private:
  void writeRange(int from, int to, int* at);
  void refuse(int row, const QString& field, const QString& reason);
  bool undecodable(int row, int column) const;
  void writeItems(int from, int to, int* at);
  void fileNewRecords(GroupWrite& w);
  void prepareInsert();
  void addRecord(int row);
  // Duplicate `index` of the plan, looked up with the step's duplicates up
  // to `end`.
  void updateDuplicate(int index, int end);
  // The UPDATE of a set of fields (numbers among m_duplicateFields, a byte each).
  RowInserter& updateStatement(const QByteArray& set);
  // Writes the updates gathered for a server, as one statement.
  void writePendingUpdates();

  Database& m_conn;
  Session m_session;
  ImportPlan m_plan;
  QDate m_today;
  QStringList m_newColumns;                   // the INSERT's columns
  QList<int> m_newCells;                      // the column of the file for each, -1 for a preset
  QList<int> m_newKinds;                      // the value rule of each
  QList<int> m_newLimits;                     // the characters each takes from a cell, 0: any
  QStringList m_newCaptions;                  // the field's caption, for a refused row
  std::unique_ptr<RowInserter> m_insert;      // prepared once for the run
  std::unique_ptr<DuplicateLookup> m_lookup;  // the stored records of the step's duplicates
  // An UPDATE of one record prepared once for each set of fields written.
  QHash<QByteArray, std::shared_ptr<RowInserter>> m_updates;
  struct DuplicateField {
    QString name;
    int cell;    // its column of the file
    int kind;    // its value rule
    int stored;  // its column among the lookup's stored values, -1 when not read
    int limit;   // the characters its column takes, 0: any
    QString caption;
  };
  QList<DuplicateField> m_duplicateFields;  // the mapped fields a duplicate gets
  bool m_duplicateFieldsKnown = false;
  // A duplicate's write, kept between rows for their storage.
  QByteArray m_rowSet;
  QList<int> m_rowColumns;
  QVariantList m_rowValues;
  // Updates gathered for a server: their fields, and per row the key and
  // the values in the engine's form; each record once.
  // A server step's updates in one batch: each batch costs a table filled
  // and analyzed.
  static constexpr int kUpdatesPerBatch = 2000;
  QByteArray m_pendingSet;
  QStringList m_pendingFields;
  QList<QVariantList> m_pendingRows;
  QSet<QString> m_pendingKeys;
  bool m_batchRefused = false;  // the last batch was refused: the step is written again row by row
  bool m_rowByRow = false;
  QVariantList m_presets;                        // a new record's preset values, bound as they are
  int m_classViewColumn = -1;                    // ClassView among m_newColumns
  QString m_groupCaption;                        // the chosen group's caption in this step, or empty
  QList<QPair<QString, QString>> m_stepRecords;  // the step's new records: key, group text
  QSet<qint64> m_badCells;                       // row and column of the cells that could not be decoded
  QList<ImportRefusal> m_refusals;
  bool m_cleared = false;
  int m_done = 0;
  int m_added = 0;
  int m_updated = 0;
  bool m_failed = false;
  QString m_error;
};

}  // namespace vm

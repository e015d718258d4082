#pragma once
// The customer records an export writes, by scope, never more than the user
// may see: all records and the checked groups' records with the visibility
// of the "所有记录" node (view level, owner filter, owner and department
// joined); the grid's selection as far as that node or the grid's own
// statement shows it; the grid's rows through the grid's statement and sort
// order, read anew so the grid's current row stays where it is.
//
// Rows are read forward, one at a time; only the fields asked for are kept.

#include "core/users/Session.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace vm {

class Database;
class Query;
class SqliteRows;

enum class ExportScope { All = 1, Selected = 2, View = 3, Groups = 4 };

struct ExportSelection {
  ExportScope scope = ExportScope::All;
  Session session;
  QStringList selectedIds;  // Selected: the grid's selection, in its order
  QString viewSql;          // Selected, View: the grid's statement (CurrentViewSql)
  QString orderBy;          // All, View, Groups: the grid's sort tail (CurrentOrderBy)
  QList<int> groupIds;      // Groups: the checked groups
};

class ExportRecords {
 public:
  // Keys per IN list (SQLite refuses expressions deeper than 1000).
  static constexpr int kKeysPerList = 500;

  ExportRecords(Database& conn, ExportSelection selection, QStringList fields);
  ~ExportRecords();
  ExportRecords(const ExportRecords&) = delete;
  ExportRecords& operator=(const ExportRecords&) = delete;

  // Counts and opens the records. Throws DbError, also when a field is not
  // a column of the records.
  void open();
  // The progress maximum: the records, or for Selected the selected IDs.
  int total() const { return m_total; }
  // Records read, or for Selected the IDs looked at (a stale ID counts).
  int position() const { return m_position; }
  // The next record; false at the end. Throws DbError.
  bool next();
  // The value of the i-th field of the constructor's list; NULL as a null
  // QVariant, dates as QDate or QDateTime on every engine.
  QVariant value(int field) const;
  // The i-th field's text as ExportValueText(value(i)) gives it, in UTF-8
  // straight from the engine's row (valid until next()), where the engine's
  // text is that text already; false where it takes value()'s conversion.
  bool engineText(int field, QByteArrayView* utf8) const;
  // Leaves value() unread by next(): a caller that takes every field by
  // engineText() reads only the fields that text does not cover.
  void setValuesOnDemand(bool on) { m_onDemand = on; }

  // The statement of the "所有记录" node for the session.
  static QString VisibleRecordsSql(Database& conn, const Session& session);

 private:
  void openQuery(const QString& sql, const QStringList& fields, const QVariantList& params = {});
  QVariantList readRow() const;
  QVariant readValue(size_t field) const;
  bool fetch();
  void closeRows();
  bool nextSelected();
  void loadChunk();

  Database& m_conn;
  ExportSelection m_sel;
  QStringList m_fields;
  std::unique_ptr<Query> m_query;      // other engines, and bound statements
  std::unique_ptr<SqliteRows> m_rows;  // SQLite
  std::vector<int> m_columns;          // column of each field in m_query
  std::vector<int> m_kinds;            // Database::ColumnKind of each field
  mutable QVariantList m_current;
  mutable std::vector<bool> m_read;  // on demand: the fields of m_current read for this row
  bool m_onDemand = false;
  int m_total = 0;
  int m_position = 0;
  bool m_open = false;
  // Selected
  QString m_visibleSql;
  QStringList m_ids;
  int m_nextChunk = 0;
  QStringList m_chunkIds;
  QHash<QString, QVariantList> m_chunkRows;
  int m_inChunk = 0;
};

// True when CLIENTINFO holds no record at all. Throws DbError.
bool ClientTableEmpty(Database& conn);

}  // namespace vm

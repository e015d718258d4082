#pragma once
// The statements of the print dialog: which customers a report prints and
// in which order. The statements are set on the print query as text, so
// the values inside them are quoted with SqlQuote.

#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

class Database;
struct Session;

struct PrintSortKey {
  QString field;  // a column of CLIENTINFO
  bool descending = false;
};

// " ORDER BY CI.a ASC ,CI.b DESC" over the keys in order; empty without
// keys. The fields are qualified: the owner's table has columns of the same
// names.
QString PrintOrderBy(const QList<PrintSortKey>& keys);

// The condition on CI.ClientID for the given IDs: quoted, in IN lists of at
// most 500 joined by OR, inside one pair of parentheses. "(1 = 0)" for none.
QString BuildClientIdFilter(const QStringList& ids);

// Every record the user may see (view level and owner filter), with the
// owner's Name and DeptName.
QString PrintAllStatement(const Session& session);
// The records of the given IDs that the user may read (any record for an
// administrator).
QString PrintSelectedStatement(const QStringList& ids, const Session& session);
// Every record of the grid's whole result (its own statement, selected as a
// whole), ready for an ORDER BY of PrintOrderBy.
QString PrintWholeResultStatement(const QString& resultSql);
// The records linked to any of the groups, each once, that the user may
// see (view level and owner filter).
QString PrintGroupsStatement(const QList<int>& groupIds, const Session& session);
// How many records PrintGroupsStatement lists. Throws DbError.
int CountPrintGroupRecords(Database& conn, const QList<int>& groupIds, const Session& session);

struct PrintSortField {
  QString field;
  QString display;
};
// The customer fields offered as sort keys: VIEWCFG rows of CLIENTINFO not
// hidden from the search views, in FieldID order, that are columns of
// CLIENTINFO. Throws DbError.
QList<PrintSortField> ReadPrintSortFields(Database& conn);

struct PrintGroup {
  int id = 0;
  QString caption;
  QList<PrintGroup> children;
};
// The groups below the view level `range`, as a tree under the root (0),
// each level in ClassSort order. Throws DbError.
QList<PrintGroup> ReadPrintGroups(Database& conn, int range);

}  // namespace vm

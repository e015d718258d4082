#pragma once
// The custom sort order of the customer view: the fields a user may sort
// by, and the sort terms composed from up to four chosen keys in the form
// BuildOrderBy (CustomerQuery.h) reads.

#include <QList>
#include <QString>

namespace vm {

class Database;

struct SortField {
  QString field;    // VIEWCFG.OldFieldName, a sortable CLIENTINFO column
  QString display;  // VIEWCFG.DisplayName
};
// The CLIENTINFO fields of VIEWCFG offered for sorting (IsSeachView = 0),
// in FieldID order; only columns BuildOrderBy accepts, so every choice
// sorts. Throws DbError.
QList<SortField> ReadSortFields(Database& conn);

struct SortKey {
  bool checked = false;
  QString field;
  bool descending = false;
};
// "a ASC /b DESC": each checked key in order, its field followed by " ASC "
// or " DESC ", joined by "/", the last term without its trailing blank;
// empty when no key is checked.
QString ComposeSortTerms(const QList<SortKey>& keys);

// The index of the last entry of `field` in `fields`; -1 when absent.
int LastIndexOfField(const QList<SortField>& fields, const QString& field);

}  // namespace vm

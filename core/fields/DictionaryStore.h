#pragma once
// The data dictionary editor's reads and writes of DICT: the groups with
// their lists, a list's items by Taxis, and adding, changing and deleting
// items. Item texts are bound, never pasted into the statements.

#include <QList>
#include <QString>

namespace vm {

class Database;

struct DictList {
  QString caption;  // SortSmName
  QString field;    // SortSmOldName of the first row met
  QString group;    // SortName
};
struct DictGroup {
  QString name;  // SortName
  QList<DictList> lists;
};
struct DictItem {
  int id = 0;
  QString content;
};

// The groups in the order their first row is met, each with its distinct
// captions in the same way. Throws DbError.
QList<DictGroup> LoadDictTree(Database& conn);
// The items of one list by Taxis. Throws DbError.
QList<DictItem> LoadDictItems(Database& conn, const QString& group, const QString& caption);
// Appends an item with the given Taxis and returns its ID. Throws DbError.
int InsertDictItem(Database& conn, const DictList& list, const QString& content, int taxis);
// Throws DbError.
void UpdateDictItem(Database& conn, int id, const QString& content);
// Deletes the rows, all or none. Throws DbError.
void DeleteDictItems(Database& conn, const QList<int>& ids);

}  // namespace vm

#pragma once
// The options dialog's field lists over the CLIENTINFO rows of VIEWCFG:
// which fields the grid shows, the search looks in, fast input offers and a
// similar record copies, each with its order; and the dictionary captions
// that follow the fields' display names. Column names come only from the
// fixed table below, never from input.

#include <QList>
#include <QString>

namespace vm {

class Database;

// One field-list page: the flag that marks a chosen field, the column that
// orders the chosen ones, and the flag that keeps a field off the page.
struct FieldListColumns {
  const char* choice;
  const char* order;
  const char* offer;
};
// Pages 1 (grid), 2 (search), 3 (fast input) and 5 (similar record); null
// for the other pages.
const FieldListColumns* FieldListColumnsOfPage(int page);

// Fast input places at most this many fields.
constexpr int kFastInputLimit = 33;

struct FieldListItem {
  int fieldId = 0;
  QString displayName;
};

// The offered fields not chosen and the chosen ones, each in the order
// column's order. Throws DbError.
void LoadFieldLists(Database& conn, const FieldListColumns& columns, QList<FieldListItem>* offered,
                    QList<FieldListItem>* chosen);

// Clears the choice of every CLIENTINFO field, then chooses the listed
// fields with order 0, 1, 2 …; with a limit only the first `limit` fields.
// Runs in the caller's transaction. Throws DbError.
void SaveFieldSelection(Database& conn, const FieldListColumns& columns, const QList<int>& fieldIds, int limit = -1);

// The grids of the fast-input widths page (FieldID, DisplayName,
// DefaultInputWidth, InputWidth of the fast-input fields in their order) and
// of the field-names page (FieldID, DisplayName, DefaultDisplayName of the
// fields users edit, in ViewSort order).
QString FastInputWidthsSql();
QString FieldCaptionsSql();

// The fields whose dictionary lists take the field's display name as
// their caption, in the order they are renamed.
const QStringList& DictCaptionFields();
// Sets SortSmName of the field's DICT rows to the display name of its
// VIEWCFG row; false (nothing written) when the field has no such row.
// Throws DbError.
bool RenameDictCategory(Database& conn, const QString& fieldName);
// All the renames of DictCaptionFields in one transaction. Throws DbError
// (then nothing is renamed).
void RenameDictCategories(Database& conn);

}  // namespace vm

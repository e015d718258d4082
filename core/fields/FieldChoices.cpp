/*
 * Drives the options dialog's field-list pages over VIEWCFG. A page number maps to an entry of
 * kPages, whose column names are spliced into the SQL. LoadFieldLists reads the offered and the
 * chosen lists through ReadList, and SaveFieldSelection writes the user's choice back. The
 * dictionary renames copy each field's DisplayName into DICT.SortSmName inside one transaction.
 */
#include "core/fields/FieldChoices.h"

#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

#include <QStringList>

namespace vm {

namespace {

const FieldListColumns kPages[] = {
    {"IsDisplay", "DisplaySort", "IsSeachView"},
    {"IsSeach", "SeachSort", "IsSeachView"},
    {"IsFastInput", "InputSort", "IsFastInputView"},
    {"IsAgain", "AgainSort", "IsAgainView"},
};

QString L(const char* name) { return QString::fromLatin1(name); }

QList<FieldListItem> ReadList(Database& conn, const FieldListColumns& c, int chosen) {
  Query q(conn);
  // The arg chain fills %1 (in both places) with the choice flag, then %2 with 0 or 1, then %3 and
  // %4. Page 1 with chosen 1 selects rows with IsDisplay = 1 and IsSeachView = 0, ordered by
  // DisplaySort.
  q.open(QStringLiteral("SELECT VIEWCFG.FieldID,VIEWCFG.OldFieldName,VIEWCFG.DisplayName,VIEWCFG.%1 FROM VIEWCFG "
                        "WHERE ((%1 = %2) and (%3 = 0) and (TableName = 'CLIENTINFO')) ORDER BY %4 ASC")
             .arg(L(c.choice))
             .arg(chosen)
             .arg(L(c.offer), L(c.order)));
  QList<FieldListItem> items;
  while (q.next()) items.append({q.integer(QStringLiteral("FieldID")), q.text(QStringLiteral("DisplayName"))});
  return items;
}

}  // namespace

const FieldListColumns* FieldListColumnsOfPage(int page) {
  switch (page) {
    case 1: return &kPages[0];
    case 2: return &kPages[1];
    case 3: return &kPages[2];
    // Page 4 has no entry, so it gives null like any other unlisted number.
    case 5: return &kPages[3];
    default: return nullptr;
  }
}

void LoadFieldLists(Database& conn, const FieldListColumns& columns, QList<FieldListItem>* offered,
                    QList<FieldListItem>* chosen) {
  *offered = ReadList(conn, columns, 0);
  *chosen = ReadList(conn, columns, 1);
}

void SaveFieldSelection(Database& conn, const FieldListColumns& columns, const QList<int>& fieldIds, int limit) {
  const QString choice = L(columns.choice);
  // Clearing first means any field left out of fieldIds ends up unchosen, whatever it was before.
  conn.execute(QStringLiteral("UPDATE VIEWCFG SET %1 = 0 WHERE ((%1 = 1) and (TableName = 'CLIENTINFO'))").arg(choice));
  // With 40 ids and limit kFastInputLimit (33), the first 33 get order 0 … 32 and the other 7 stay
  // cleared. A limit of 0 only clears.
  const int count = limit < 0 ? int(fieldIds.size()) : std::min(limit, int(fieldIds.size()));
  for (int i = 0; i < count; ++i) {
    conn.execute(QStringLiteral("UPDATE VIEWCFG SET %1 = 1,%2 = ? WHERE (VIEWCFG.FieldID = ?)").arg(choice, L(columns.order)),
                 {i, fieldIds[i]});
  }
}

const QStringList& DictCaptionFields() {
  static const QStringList fields = {
      QStringLiteral("ClientSex"),    QStringLiteral("ClientGrade"), QStringLiteral("CODepartment"),
      QStringLiteral("COHeadship"),   QStringLiteral("ClientSource"), QStringLiteral("Gov"),
      QStringLiteral("Duty"),         QStringLiteral("Specialty"),   QStringLiteral("COIndustry"),
      QStringLiteral("COKind"),       QStringLiteral("IDClass"),     QStringLiteral("Knowledge"),
      QStringLiteral("COOPeration")};
  return fields;
}

bool RenameDictCategory(Database& conn, const QString& fieldName) {
  Query q(conn);
  q.open(QStringLiteral("select DisplayName from VIEWCFG where ((OldFieldName = ?) and (TableName = 'CLIENTINFO'))"), {fieldName});
  if (!q.next()) return false;
  const QString caption = q.text(QStringLiteral("DisplayName"));
  // The match is on SortSmOldName alone, so this field's lists in every SortName group are
  // renamed.
  conn.execute(QStringLiteral("update DICT set SortSmName = ? where (SortSmOldName = ?)"), {caption, fieldName});
  return true;
}

void RenameDictCategories(Database& conn) {
  Transaction tx(conn);
  // A field without a VIEWCFG row is passed over; only a thrown DbError stops the batch before
  // commit.
  for (const QString& field : DictCaptionFields()) RenameDictCategory(conn, field);
  tx.commit();
}

QString FastInputWidthsSql() {
  // There is no TableName filter, which matches the rows ReadFastInputFields places.
  return QStringLiteral(
      "SELECT VIEWCFG.FieldID,VIEWCFG.DisplayName,VIEWCFG.DefaultInputWidth,VIEWCFG.InputWidth FROM VIEWCFG "
      "WHERE (VIEWCFG.IsFastInput = 1) ORDER BY VIEWCFG.InputSort");
}

QString FieldCaptionsSql() {
  return QStringLiteral(
      "SELECT VIEWCFG.FieldID,VIEWCFG.DisplayName,VIEWCFG.DefaultDisplayName FROM VIEWCFG WHERE "
      "((VIEWCFG.IsModify = 0) and (TableName = 'CLIENTINFO')) ORDER BY VIEWCFG.ViewSort");
}

}  // namespace vm

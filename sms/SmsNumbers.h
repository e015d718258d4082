#pragma once
// Mobile numbers of the SMS window: the validity test against the active
// prefix list, prefix lists as comma texts, typed numbers, and the
// recipient list with its cleaning commands.

#include <QString>
#include <QStringList>

#include <vector>

namespace vm {

// False only for 11 ASCII digits starting with "1" whose first three equal
// an item of the prefix list; an empty list makes every number bad.
bool IsBadMobileNumber(const QString& number, const QString& prefixList);

// A prefix list read once for checking many numbers: only items "1" + two
// digits can match a valid number, so it is a set of the 100 such items.
class MobilePrefixes {
 public:
  explicit MobilePrefixes(const QString& prefixList);
  bool IsBad(QStringView number) const;

 private:
  bool FActive[100] = {};
};

// A prefix list read by position, as it is stored: while a "," remains, its
// first three characters are an item and four are dropped when seven or
// more remain (else reading stops); then exactly three characters left are
// the last item. Sorted. Only well-formed lists give sensible items, but no
// list makes it loop.
QStringList CommaTextToStringList(const QString& text);
// The items in order joined by ",".
QString StringListToCommaText(const QStringList& items);

// The numbers of a typed text: the trimmed text is cut at each ","; every
// piece before a comma is taken (trimmed) whatever its form, the piece
// after the last comma only when it has exactly 11 characters.
QStringList SplitTypedNumbers(const QString& text);

// One recipient row (RecipientRow).
struct RecipientRow {
  QString Number;
  QString Name;  // empty for typed numbers
  bool Invalid = false;
};

class RecipientList {
 public:
  const std::vector<RecipientRow>& rows() const { return FRows; }
  int count() const { return static_cast<int>(FRows.size()); }
  void reserve(int extra) { FRows.reserve(FRows.size() + extra); }

  // AddNumberNode: appends a row flagged against the prefix list.
  void AddNumberNode(const QString& number, const QString& prefixList, const QString& name = QString());
  void AddNumberNode(QString number, const MobilePrefixes& prefixes, QString name = QString());
  void clear() { FRows.clear(); }
  // Deletes the rows at these indexes (any order, repeats allowed).
  void removeRows(const QList<int>& indexes);

  // actDelError: deletes the invalid rows; returns how many went.
  int DeleteErrors();
  // actNumDelSame: keeps the first row of every number; returns how many
  // later rows went.
  int DeleteSame();
  // actLoadAgain: flags every row anew; returns the number of valid rows.
  int Recheck(const QString& prefixList);

  // The numbers of the valid rows in row order (repeats kept).
  QStringList ValidNumbers() const;

 private:
  std::vector<RecipientRow> FRows;
};

}  // namespace vm

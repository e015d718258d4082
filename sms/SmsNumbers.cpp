#include "sms/SmsNumbers.h"

#include <QSet>

#include <algorithm>

namespace vm {

bool IsBadMobileNumber(const QString& number, const QString& prefixList) {
  if (number.size() != 11 || number.at(0) != QLatin1Char('1')) return true;
  for (const QChar ch : number)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return true;
  const QStringView prefix = QStringView(number).left(3);
  for (const QStringView item : QStringView(prefixList).split(QLatin1Char(',')))
    if (item.trimmed() == prefix) return false;
  return true;
}

QStringList CommaTextToStringList(const QString& text) {
  QStringList items;
  QStringView rest(text);
  while (rest.contains(QLatin1Char(','))) {
    items << rest.left(3).toString();
    if (rest.size() < 7) break;
    rest = rest.mid(4);
  }
  if (rest.size() == 3) items << rest.toString();
  items.sort();
  return items;
}

QString StringListToCommaText(const QStringList& items) { return items.join(QLatin1Char(',')); }

QStringList SplitTypedNumbers(const QString& text) {
  const QStringList pieces = text.trimmed().split(QLatin1Char(','));
  QStringList numbers;
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) numbers << pieces.at(i).trimmed();
  const QString last = pieces.last().trimmed();
  if (last.size() == 11) numbers << last;
  return numbers;
}

void RecipientList::AddNumberNode(const QString& number, const QString& prefixList, const QString& name) {
  FRows.push_back(rTreeData{number, name, IsBadMobileNumber(number, prefixList)});
}

void RecipientList::removeRows(const QList<int>& indexes) {
  std::vector<char> drop(FRows.size(), 0);
  for (const int index : indexes)
    if (index >= 0 && index < count()) drop[static_cast<size_t>(index)] = 1;
  size_t at = 0;
  FRows.erase(std::remove_if(FRows.begin(), FRows.end(), [&](const rTreeData&) { return drop[at++] != 0; }),
              FRows.end());
}

int RecipientList::DeleteErrors() {
  const int before = count();
  FRows.erase(std::remove_if(FRows.begin(), FRows.end(), [](const rTreeData& row) { return row.Invalid; }),
              FRows.end());
  return before - count();
}

int RecipientList::DeleteSame() {
  const int before = count();
  QSet<QString> seen;
  seen.reserve(before);
  FRows.erase(std::remove_if(FRows.begin(), FRows.end(),
                             [&](const rTreeData& row) {
                               if (seen.contains(row.Number)) return true;
                               seen.insert(row.Number);
                               return false;
                             }),
              FRows.end());
  return before - count();
}

int RecipientList::Recheck(const QString& prefixList) {
  int valid = 0;
  for (rTreeData& row : FRows) {
    row.Invalid = IsBadMobileNumber(row.Number, prefixList);
    if (!row.Invalid) ++valid;
  }
  return valid;
}

QStringList RecipientList::ValidNumbers() const {
  QStringList numbers;
  for (const rTreeData& row : FRows)
    if (!row.Invalid) numbers << row.Number;
  return numbers;
}

}  // namespace vm

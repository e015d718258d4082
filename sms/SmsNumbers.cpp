#include "sms/SmsNumbers.h"

#include <QSet>

#include <algorithm>

namespace vm {

namespace {
bool IsAsciiDigit(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }
}  // namespace

MobilePrefixes::MobilePrefixes(const QString& prefixList) {
  for (const QStringView item : QStringView(prefixList).split(QLatin1Char(','))) {
    const QStringView prefix = item.trimmed();
    if (prefix.size() == 3 && prefix[0] == QLatin1Char('1') && IsAsciiDigit(prefix[1]) && IsAsciiDigit(prefix[2]))
      FActive[(prefix[1].unicode() - '0') * 10 + (prefix[2].unicode() - '0')] = true;
  }
}

bool MobilePrefixes::IsBad(QStringView number) const {
  if (number.size() != 11 || number[0] != QLatin1Char('1')) return true;
  for (const QChar ch : number)
    if (!IsAsciiDigit(ch)) return true;
  return !FActive[(number[1].unicode() - '0') * 10 + (number[2].unicode() - '0')];
}

bool IsBadMobileNumber(const QString& number, const QString& prefixList) {
  return MobilePrefixes(prefixList).IsBad(number);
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
  FRows.push_back(RecipientRow{number, name, IsBadMobileNumber(number, prefixList)});
}

void RecipientList::AddNumberNode(QString number, const MobilePrefixes& prefixes, QString name) {
  const bool invalid = prefixes.IsBad(number);
  FRows.push_back(RecipientRow{std::move(number), std::move(name), invalid});
}

void RecipientList::removeRows(const QList<int>& indexes) {
  std::vector<char> drop(FRows.size(), 0);
  for (const int index : indexes)
    if (index >= 0 && index < count()) drop[static_cast<size_t>(index)] = 1;
  size_t at = 0;
  FRows.erase(std::remove_if(FRows.begin(), FRows.end(), [&](const RecipientRow&) { return drop[at++] != 0; }),
              FRows.end());
}

int RecipientList::DeleteErrors() {
  const int before = count();
  FRows.erase(std::remove_if(FRows.begin(), FRows.end(), [](const RecipientRow& row) { return row.Invalid; }),
              FRows.end());
  return before - count();
}

int RecipientList::DeleteSame() {
  const int before = count();
  QSet<QString> seen;
  seen.reserve(before);
  FRows.erase(std::remove_if(FRows.begin(), FRows.end(),
                             [&](const RecipientRow& row) {
                               if (seen.contains(row.Number)) return true;
                               seen.insert(row.Number);
                               return false;
                             }),
              FRows.end());
  return before - count();
}

int RecipientList::Recheck(const QString& prefixList) {
  const MobilePrefixes prefixes(prefixList);
  int valid = 0;
  for (RecipientRow& row : FRows) {
    row.Invalid = prefixes.IsBad(row.Number);
    if (!row.Invalid) ++valid;
  }
  return valid;
}

QStringList RecipientList::ValidNumbers() const {
  QStringList numbers;
  for (const RecipientRow& row : FRows)
    if (!row.Invalid) numbers << row.Number;
  return numbers;
}

}  // namespace vm

/*
 * Keeps items sorted case-insensitively by their whole text through Add, which SetTexts also uses,
 * while the lookups scan the list in order. Name and Value split an entry at its first '='.
 */
#include "controls/calendar/ColorStringList.h"

#include <algorithm>

namespace vm {

QString ColorStringList::Name(int index) const {
  const QString& text = m_items.at(index).text;
  // Only the first '=' splits, so "0101=a=b" has the name "0101" and the value "a=b".
  const int eq = text.indexOf(u'=');
  return eq < 0 ? text : text.left(eq);
}

QString ColorStringList::Value(int index) const {
  const QString& text = m_items.at(index).text;
  const int eq = text.indexOf(u'=');
  return eq < 0 ? QString() : text.mid(eq + 1);
}

int ColorStringList::Add(const QString& text, const QColor& color) {
  const auto less = [](const Item& item, const QString& t) {
    return QString::compare(item.text, t, Qt::CaseInsensitive) < 0;
  };
  // The binary search relies on the list being sorted by this same case-insensitive order. The
  // whole text, value included, is compared, so "0101=A" and "0101=B" are two entries, and a
  // matching text keeps its original colour.
  const auto it = std::lower_bound(m_items.begin(), m_items.end(), text, less);
  const int index = int(it - m_items.begin());
  if (it != m_items.end() && QString::compare(it->text, text, Qt::CaseInsensitive) == 0) return index;
  m_items.insert(index, Item{text, color});
  return index;
}

int ColorStringList::IndexOf(const QString& text) const {
  for (int i = 0; i < Count(); ++i)
    if (QString::compare(m_items[i].text, text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int ColorStringList::IndexOfName(const QString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (QString::compare(Name(i), name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList ColorStringList::Texts() const {
  QStringList texts;
  for (const Item& item : m_items) texts << item.text;
  return texts;
}

void ColorStringList::SetTexts(const QStringList& texts) {
  m_items.clear();
  for (const QString& text : texts) Add(text, QColor(Qt::black));
}

}  // namespace vm

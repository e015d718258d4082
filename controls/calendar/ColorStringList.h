#pragma once
// A sorted list of texts, each carrying a colour: the form the festival and
// mark lists of the month calendar keep their entries in. Adding a text that
// is already there changes nothing (the sorted list ignores duplicates).

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

class ColorStringList {
 public:
  struct Item {
    QString text;
    QColor color;
    bool operator==(const Item&) const = default;
  };

  int Count() const { return int(m_items.size()); }
  const Item& At(int index) const { return m_items.at(index); }
  QString Text(int index) const { return m_items.at(index).text; }
  QColor Color(int index) const { return m_items.at(index).color; }
  QString Name(int index) const;   // the part before '=', or the whole text
  QString Value(int index) const;  // the part after '=', or empty

  // Returns the index of the text (the existing one for a duplicate).
  int Add(const QString& text, const QColor& color);
  void Delete(int index) { m_items.removeAt(index); }
  void Clear() { m_items.clear(); }

  int IndexOf(const QString& text) const;      // whole text, case-insensitive
  int IndexOfName(const QString& name) const;  // the part before '='

  // Plain texts, as stored with a form: every entry gets black.
  QStringList Texts() const;
  void SetTexts(const QStringList& texts);

  bool operator==(const ColorStringList&) const = default;

 private:
  QList<Item> m_items;
};

}  // namespace vm

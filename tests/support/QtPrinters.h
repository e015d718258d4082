#pragma once
// Readable GoogleTest output for the Qt values the control tests compare.

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < list.size(); ++i) *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
  *os << '}';
}
inline void PrintTo(const QDate& date, std::ostream* os) { *os << date.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QColor& color, std::ostream* os) {
  *os << (color.isValid() ? color.name().toStdString() : std::string("(no colour)"));
}

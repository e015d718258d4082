#pragma once
// Dates as users type them and files hold them: "1980-02-29", "1980-2-9",
// "1980/2/9", "1980.2.9" or "19800229". One reading for the date boxes and
// the import, so a date that one takes the other takes too.

#include <QDate>
#include <QString>

namespace vm {

// The date the text stands for (blanks around it ignored), or an invalid
// date when it is not one of the forms above or names no such day
// ("1981-02-29", "1985-13-45").
QDate ParseDateText(QStringView text);

// True when the text reads as a whole date that no further keystroke could
// turn into another: eight digits, or a day of two digits after the
// separators. "1981-02-2" is not (a 9 may follow).
bool IsFinalDateText(QStringView text);

}  // namespace vm

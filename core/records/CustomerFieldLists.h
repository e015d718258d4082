#pragma once
// Field-name and text lists of the customer record routines.

#include <QStringList>

namespace vm {

// The 66 CLIENTINFO columns that may be sort terms; five slots are empty.
const QStringList& SortableFieldNames();
// The 14 columns of the contact list the contact key word searches.
const QStringList& ContactSearchFields();
// The 8 number columns of the main window's number tools.
const QStringList& PhoneFieldNames();
// 正 .. 腊 (12) and 初一 .. 三十 (30).
const QStringList& LunarMonthNames();
const QStringList& LunarDayNames();

}  // namespace vm

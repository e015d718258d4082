#pragma once
// Layout of a report: a pure function from a template and its rows to
// pages of placed items, in millimetres from the page's top-left corner.
//
// Every page gets the page header and column header at its top and the
// page footer at its bottom; the report title opens the first page and the
// summary follows the last row. A band that does not fit above the footer
// starts a new page. A master-data band with several columns places its
// rows across, then down.

#include "platform/report/ReportData.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportTemplate.h"

#include <QDate>
#include <QLineF>
#include <QList>
#include <QStringList>

#include <functional>

namespace vm::report {

struct PlacedItem {
  enum Kind { Text, Line };
  Kind kind = Text;
  QRectF rect;      // Text: the object's box on the page
  QLineF line;      // Line: its ends on the page
  QString text;     // Text: as printed
  int band = -1;    // index of the band in the template
  int object = -1;  // index of the text or line in its band
};

struct LaidPage {
  QList<PlacedItem> items;
};

struct ReportPages {
  QSizeF pageSize;  // mm, as printed
  QList<LaidPage> pages;
};

// `today` prints as [Date]. A field the data lacks prints empty.
// `progress`, when set, is told after each page how many rows are laid
// out; false from it stops the layout (the pages so far are returned).
ReportPages LayoutReport(const ReportTemplate& report, const ReportData& data, const QDate& today,
                         const std::function<bool(int rows)>& progress = {});

// Tests: called once a page by the work that lays out, prints or writes
// pages, on the thread that does it.
void SetPageWorkHookForTests(std::function<void()> hook);
void CallPageWorkHook();

}  // namespace vm::report

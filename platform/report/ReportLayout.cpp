/*
 * Lays out a report in two passes. The first pass decides which band goes where on which page,
 * recording BandPlacements with a running y cursor that the startPage and ensureRoom lambdas
 * share. The second pass runs once the page count is known: it compiles each text object once and
 * evaluates it for every placement into PlacedItems. The page footer is not part of the first
 * pass; it is added at the same spot on each page. A test hook, kept in a function-local static,
 * is called after each page.
 */
#include "platform/report/ReportLayout.h"

#include <algorithm>
#include <vector>

namespace vm::report {

namespace {

// One band placed on a page, before its texts are evaluated (the page
// count is known only at the end).
struct BandPlacement {
  int band;
  int row;  // the data row for master data, else -1
  // Top-left corner of the band on the page, in mm; the band's objects are shifted by it.
  QPointF origin;
  double width;  // the band's width (a card column's for several columns)
};

// A single hook for the whole process, created on first use.
std::function<void()>& pageWorkHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SetPageWorkHookForTests(std::function<void()> hook) { pageWorkHook() = std::move(hook); }

void CallPageWorkHook() {
  // An empty hook does nothing.
  if (pageWorkHook()) pageWorkHook()();
}

ReportPages LayoutReport(const ReportTemplate& report, const ReportData& data, const QDate& today,
                         const std::function<bool(int rows)>& progress) {
  ReportPages out;
  const PageSetup& page = report.page;
  out.pageSize = page.orientedSize();
  const double left = page.margins.left();
  const double top = page.margins.top();
  // The printable width, e.g. an A4 page of 210 mm with margins of 10 mm gives 190 mm.
  const double width = out.pageSize.width() - page.margins.left() - page.margins.right();
  const double bottom = out.pageSize.height() - page.margins.bottom();

  // Only the first band of each type is used.
  auto find = [&](BandType type) -> int {
    for (int i = 0; i < report.bands.size(); ++i)
      if (report.bands[i].type == type) return i;
    return -1;
  };
  const int title = find(BandType::ReportTitle);
  const int header = find(BandType::PageHeader);
  const int columnHeader = find(BandType::ColumnHeader);
  const int master = find(BandType::MasterData);
  const int footer = find(BandType::PageFooter);
  const int summary = find(BandType::ReportSummary);
  // A missing band (-1) counts as height 0, so the arithmetic below needs no checks.
  auto height = [&](int band) { return band < 0 ? 0.0 : report.bands[band].height; };
  // The footer top is the same on every page.
  const double footerTop = bottom - height(footer);

  std::vector<std::vector<BandPlacement>> pages;
  double y = top;
  // The title goes only on the first page; the page header, then the column header, repeat on each
  // page.
  auto startPage = [&](bool first) {
    pages.emplace_back();
    y = top;
    if (first && title >= 0) {
      pages.back().push_back({title, -1, {left, y}, width});
      y += height(title);
    }
    for (int band : {header, columnHeader})
      if (band >= 0) {
        pages.back().push_back({band, -1, {left, y}, width});
        y += height(band);
      }
  };
  // A band that does not fit goes to a new page, unless the page holds
  // nothing of the body yet (it would not fit on any page).
  double bodyTop = 0;
  auto ensureRoom = [&](double h) {
    // The 1e-9 tolerance keeps a band that exactly fills the space from being pushed by rounding.
    // The bodyTop test places a band taller than the body area anyway, overflowing, instead of
    // starting pages without end.
    if (y + h > footerTop + 1e-9 && y > bodyTop + 1e-9) {
      startPage(false);
      bodyTop = y;
    }
  };
  startPage(true);
  // On the first page the body begins below the title and headers.
  bodyTop = y;

  // Rows print only when the master band's dataset matches the data's, ignoring case; the summary
  // prints either way.
  if (master >= 0 && report.bands[master].dataset.compare(data.dataset, Qt::CaseInsensitive) == 0) {
    const Band& band = report.bands[master];
    // A column count below 1 counts as 1.
    const int columns = qMax(1, band.columns);
    const double columnWidth = width / columns;
    for (int row = 0; row < data.rows.size(); ++row) {
      // With 3 columns and 7 rows, rows 0–2 fill the first line, rows 3–5 the second and row 6 the
      // third. Room is checked only at column 0, so a line of cards stays on one page, and y
      // advances after the last column or the last row.
      const int column = row % columns;
      if (column == 0) ensureRoom(band.height);
      pages.back().push_back({master, row, {left + column * columnWidth, y}, columnWidth});
      if (column == columns - 1 || row == data.rows.size() - 1) y += band.height;
    }
  }
  if (summary >= 0) {
    ensureRoom(height(summary));
    pages.back().push_back({summary, -1, {left, y}, width});
    y += height(summary);
  }

  // Evaluate the texts now that the page count is known.
  FieldCatalog catalog{data.dataset, data.fields};
  std::vector<std::vector<CompiledText>> compiled(report.bands.size());
  for (int b = 0; b < report.bands.size(); ++b)
    for (const TextObject& t : report.bands[b].texts) {
      CompiledText c;
      QString error;
      // Unknown fields print empty. Text that still fails to compile (a bad bracket or another
      // dataset) prints as written.
      if (!CompileText(t.text, catalog, &c, &error, true)) c = {{ExprPart::Literal, t.text, -1}};
      compiled[b].push_back(c);
    }
  const int total = int(pages.size());
  const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
  out.pages.reserve(total);
  for (int p = 0; p < total; ++p) {
    LaidPage laid;
    auto place = [&](const BandPlacement& at) {
      const Band& band = report.bands[at.band];
      // Non-master bands get no row, so their field expressions print empty.
      const QStringList* row = at.row >= 0 ? &data.rows[at.row] : nullptr;
      for (int i = 0; i < band.lines.size(); ++i) {
        PlacedItem item;
        item.kind = PlacedItem::Line;
        // Line ends are relative to the band, shifted by its origin.
        item.line = QLineF(band.lines[i].from + at.origin, band.lines[i].to + at.origin);
        item.band = at.band;
        item.object = i;
        laid.items << item;
      }
      for (int i = 0; i < band.texts.size(); ++i) {
        PlacedItem item;
        item.rect = band.texts[i].rect.translated(at.origin);
        item.text = EvaluateText(compiled[at.band][i], row, p + 1, total, date);
        item.band = at.band;
        item.object = i;
        laid.items << item;
      }
    };
    // Highest data row on the page: a page holding rows 0–39 reports 40, and a page without rows
    // reports 0.
    int lastRow = -1;
    for (const BandPlacement& at : pages[p]) {
      place(at);
      lastRow = std::max(lastRow, at.row);
    }
    // The footer is placed last, after the body items.
    if (footer >= 0) place({footer, -1, {left, footerTop}, width});
    out.pages << laid;
    CallPageWorkHook();
    // Stopping drops the pages not yet evaluated; the pages so far are returned.
    if (progress && !progress(lastRow >= 0 ? lastRow + 1 : 0)) break;
  }
  return out;
}

}  // namespace vm::report

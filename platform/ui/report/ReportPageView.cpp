/*
 * Shows the laid-out pages stacked vertically in a scroll area, each page's pixel size taken from
 * its size in mm, the screen's logical DPI and the zoom. Painting works out from the scroll
 * position which pages the dirty area covers and draws only those. m_lastCurrent holds the current
 * page: scrolling recomputes it, while setCurrentPage sets it directly and raises m_settingPage so
 * that its own scroll does not recompute it.
 */
#include "platform/ui/report/ReportPageView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vm::report {

namespace {

constexpr int kGap = 12;  // pixels around and between the pages
constexpr double kMinZoom = 0.05, kMaxZoom = 8.0;

}  // namespace

ReportPageView::ReportPageView(const ReportTemplate& report, const ReportPages& pages, QWidget* parent)
    : QAbstractScrollArea(parent), m_pages(pages), m_painter(report) {
  setObjectName(QStringLiteral("ReportPageView"));
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

QSizeF ReportPageView::pagePixels(double zoom) const {
  // Falls back to 210 × 297 mm when the pages carry no valid size; at 96 dpi and zoom 1 the width
  // is 210 / 25.4 × 96 ≈ 794 px.
  const QSizeF mm = m_pages.pageSize.isValid() ? m_pages.pageSize : QSizeF(210, 297);
  return QSizeF(mm.width() / 25.4 * logicalDpiX() * zoom, mm.height() / 25.4 * logicalDpiY() * zoom);
}

double ReportPageView::fitZoom(ZoomMode mode) const {
  const QSizeF one = pagePixels(1.0);
  const QSize room = viewport()->size() - QSize(2 * kGap, 2 * kGap);
  // An empty page, or a viewport no bigger than the gaps, leaves the zoom unchanged.
  if (one.isEmpty() || room.isEmpty()) return m_zoom;
  const double byWidth = room.width() / one.width();
  return mode == ZoomMode::FitToWidth ? byWidth : std::min(byWidth, room.height() / one.height());
}

void ReportPageView::applyZoom(double zoom, ZoomMode mode) {
  // The page is read before the zoom changes and set again after the ranges are updated, so the
  // same page stays at the top and setValue is not clamped to the old range.
  const int page = currentPage();
  m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  m_mode = mode;
  updateScrollBars();
  setCurrentPage(page);
  viewport()->update();
}

void ReportPageView::setZoomFactor(double zoom) { applyZoom(zoom, ZoomMode::Custom); }
void ReportPageView::fitInView() { applyZoom(fitZoom(ZoomMode::FitInView), ZoomMode::FitInView); }
void ReportPageView::fitToWidth() { applyZoom(fitZoom(ZoomMode::FitToWidth), ZoomMode::FitToWidth); }

void ReportPageView::updateScrollBars() {
  const QSizeF page = pagePixels(m_zoom);
  const int n = std::max(1, pageCount());
  // Each page is followed by a gap, plus one leading gap; 3 pages of 800 px give 3 × 812 + 12 =
  // 2448 px, so a 600 px view scrolls over 0..1848.
  const double height = n * (page.height() + kGap) + kGap;
  const double width = page.width() + 2 * kGap;
  const QSize view = viewport()->size();
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(width)) - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
}

int ReportPageView::currentPage() const { return m_lastCurrent; }

int ReportPageView::pageAtScroll() const {
  if (pageCount() == 0) return 1;
  const double step = pagePixels(m_zoom).height() + kGap;
  // The page the upper part of the view shows: at most half a page down,
  // so the first page is current at the start even when pages are small.
  const double y = verticalScrollBar()->value() + std::min(viewport()->height() / 3.0, step / 2);
  // Example: step 812, scroll value 1000 and a 600 px view give y = 1000 + 200 = 1200, which is
  // page 2.
  return std::clamp(int(y / step) + 1, 1, pageCount());
}

void ReportPageView::setCurrentPage(int page) {
  page = std::clamp(page, 1, std::max(1, pageCount()));
  const double step = pagePixels(m_zoom).height() + kGap;
  // The page chosen stays current even where the view cannot scroll it to
  // its top (the last pages).
  m_settingPage = true;
  verticalScrollBar()->setValue(int((page - 1) * step));
  m_settingPage = false;
  // Emitted only on a change, whether the call came from the controls or from a zoom.
  if (page != m_lastCurrent) {
    m_lastCurrent = page;
    emit currentPageChanged(page);
  }
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Fit modes recompute the zoom for the new size, and that also updates the scroll bars; a custom
  // zoom only needs new ranges.
  if (m_mode == ZoomMode::Custom)
    updateScrollBars();
  else
    applyZoom(fitZoom(m_mode), m_mode);
}

void ReportPageView::scrollContentsBy(int, int) {
  viewport()->update();
  // While setCurrentPage is scrolling, the page it chose is kept rather than derived from the
  // position.
  if (m_settingPage) return;
  const int page = pageAtScroll();
  if (page != m_lastCurrent) {
    m_lastCurrent = page;
    emit currentPageChanged(page);
  }
}

void ReportPageView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // Reset before the early return, so that a report without pages counts zero pages drawn.
  m_paintedLast = 0;
  if (pageCount() == 0) return;
  const QSizeF page = pagePixels(m_zoom);
  const double step = page.height() + kGap;
  const QRect area = event->rect();
  const double top = verticalScrollBar()->value() + area.top();
  const double bottom = verticalScrollBar()->value() + area.bottom();
  // The first and last page slots the dirty band touches, clamped to real pages; the intersects
  // check below skips pages outside the area.
  const int first = std::clamp(int((top - kGap) / step), 0, pageCount() - 1);
  const int last = std::clamp(int(bottom / step), 0, pageCount() - 1);
  // Centred while narrower than the view.
  const double room = viewport()->width() - page.width() - 2 * kGap;
  const double x = kGap + std::max(0.0, room / 2) - horizontalScrollBar()->value();
  for (int p = first; p <= last; ++p) {
    const QRectF paper(x, kGap + p * step - verticalScrollBar()->value(), page.width(), page.height());
    if (!paper.intersects(area)) continue;
    painter.fillRect(paper.translated(3, 3), palette().color(QPalette::Shadow));
    painter.fillRect(paper, Qt::white);
    m_painter.paintPage(painter, m_pages.pages[p], m_pages.pageSize, paper);
    ++m_paintedLast;
  }
}

}  // namespace vm::report

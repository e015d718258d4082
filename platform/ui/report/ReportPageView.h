#pragma once
// The pages of a laid-out report on screen, one below the other, each
// drawn when it comes into view: a report of thousands of pages opens at
// once and costs no more to show than its visible pages.

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/ReportTemplate.h"

#include <QAbstractScrollArea>

namespace vm::report {

class ReportPageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class ZoomMode { Custom, FitToWidth, FitInView };

  // `report` and `pages` must outlive the view.
  ReportPageView(const ReportTemplate& report, const ReportPages& pages, QWidget* parent = nullptr);

  int pageCount() const { return int(m_pages.pages.size()); }
  // The page at the top of the view, from 1 (1 for a report without pages).
  int currentPage() const;
  void setCurrentPage(int page);

  // 1: a page at the screen's own size.
  double zoomFactor() const { return m_zoom; }
  ZoomMode zoomMode() const { return m_mode; }
  void setZoomFactor(double zoom);
  void zoomIn(double factor = 1.25) { setZoomFactor(m_zoom * factor); }
  void zoomOut(double factor = 1.25) { setZoomFactor(m_zoom / factor); }
  void fitInView();
  void fitToWidth();

  // Pages drawn by the last paint (tests).
  int pagesPaintedLast() const { return m_paintedLast; }

 signals:
  void currentPageChanged(int page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QSizeF pagePixels(double zoom) const;  // one page at `zoom`, in screen pixels
  void applyZoom(double zoom, ZoomMode mode);
  void updateScrollBars();
  double fitZoom(ZoomMode mode) const;
  int pageAtScroll() const;  // the page the scroll position shows

  const ReportPages& m_pages;
  ReportPainter m_painter;
  double m_zoom = 1.0;
  ZoomMode m_mode = ZoomMode::FitInView;
  int m_lastCurrent = 1;
  bool m_settingPage = false;
  int m_paintedLast = 0;
};

}  // namespace vm::report

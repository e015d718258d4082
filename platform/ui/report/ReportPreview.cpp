/*
 * Print preview that owns a template and its laid-out pages and shows them through a
 * ReportPageView, with a toolbar for paging, zoom, printing and PDF export. The spin box and the
 * navigation actions follow the view's current page through updatePageControls. Printing paints
 * the chosen range under a progress runner that can stop it. Printing into a PDF file goes through
 * a temporary file whose bytes are reworked before a single write to the destination.
 */
#include "platform/ui/report/ReportPreview.h"

#include "platform/files/SaveFile.h"
#include "platform/report/PdfTextMap.h"
#include "platform/report/ReportPainter.h"
#include "platform/system/WorkerThreads.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace vm::report {

ReportPreview::ReportPreview(ReportTemplate report, ReportPages pages, const QString& title, QWidget* parent)
    : QDialog(parent), m_report(std::move(report)), m_pages(std::move(pages)), m_title(title) {
  setWindowTitle(title.isEmpty() ? QStringLiteral("打印预览") : QStringLiteral("打印预览 - ") + title);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  resize(900, 700);

  toolBar = new QToolBar(this);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  actPrint = toolBar->addAction(QStringLiteral("打印..."));
  actPdf = toolBar->addAction(QStringLiteral("导出PDF..."));
  toolBar->addSeparator();
  actFirst = toolBar->addAction(QStringLiteral("首页"));
  actPrior = toolBar->addAction(QStringLiteral("上一页"));
  spinPage = new QSpinBox(toolBar);
  // The maximum is at least 1, so a report without pages still has a valid range.
  spinPage->setRange(1, qMax(1, pageCount()));
  toolBar->addWidget(spinPage);
  lblPages = new QLabel(QStringLiteral(" / %1 ").arg(pageCount()), toolBar);
  toolBar->addWidget(lblPages);
  actNext = toolBar->addAction(QStringLiteral("下一页"));
  actLast = toolBar->addAction(QStringLiteral("末页"));
  toolBar->addSeparator();
  actZoomIn = toolBar->addAction(QStringLiteral("放大"));
  actZoomOut = toolBar->addAction(QStringLiteral("缩小"));
  actWholePage = toolBar->addAction(QStringLiteral("整页"));
  actPageWidth = toolBar->addAction(QStringLiteral("页宽"));
  toolBar->addSeparator();
  actClose = toolBar->addAction(QStringLiteral("关闭"));

  // The view keeps references to m_report and m_pages, so the destructor deletes it before moving
  // the pages away.
  view = new ReportPageView(m_report, m_pages, this);
  connect(view, &ReportPageView::currentPageChanged, this, &ReportPreview::updatePageControls);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar);
  layout->addWidget(view, 1);

  connect(actFirst, &QAction::triggered, this, [this] { setCurrentPage(1); });
  connect(actPrior, &QAction::triggered, this, [this] { setCurrentPage(currentPage() - 1); });
  connect(actNext, &QAction::triggered, this, [this] { setCurrentPage(currentPage() + 1); });
  connect(actLast, &QAction::triggered, this, [this] { setCurrentPage(pageCount()); });
  // updatePageControls sets the value with signals blocked, so it does not loop back here.
  connect(spinPage, &QSpinBox::valueChanged, this, [this](int page) {
    if (page != currentPage()) setCurrentPage(page);
  });
  connect(actZoomIn, &QAction::triggered, view, [this] { view->zoomIn(1.25); });
  connect(actZoomOut, &QAction::triggered, view, [this] { view->zoomOut(1.25); });
  connect(actWholePage, &QAction::triggered, view, &ReportPageView::fitInView);
  connect(actPageWidth, &QAction::triggered, view, &ReportPageView::fitToWidth);
  connect(actPrint, &QAction::triggered, this, &ReportPreview::printWithDialog);
  connect(actPdf, &QAction::triggered, this, &ReportPreview::pdfWithDialog);
  connect(actClose, &QAction::triggered, this, &QDialog::reject);
  // Fitting does not change the page, so the signal does not fire; the controls are refreshed once
  // by hand.
  view->fitInView();
  updatePageControls();
}

ReportPreview::~ReportPreview() {
  // Thousands of pages take a while to free: that is done beside the
  // window, once the view that draws them is gone.
  delete view;
  view = nullptr;
  // A single page is freed in place; more pages are moved out with std::exchange, leaving
  // m_pages.pages empty, and are cleared on a worker thread.
  if (m_pages.pages.size() > 1)
    WorkerThreads().start([pages = std::exchange(m_pages.pages, {})]() mutable { pages.clear(); });
}

int ReportPreview::currentPage() const { return view->currentPage(); }

void ReportPreview::setCurrentPage(int page) {
  // Bounded here as well, so the spin box shows the page actually set.
  view->setCurrentPage(qBound(1, page, qMax(1, pageCount())));
  updatePageControls();
}

double ReportPreview::zoomFactor() const { return view->zoomFactor(); }

void ReportPreview::updatePageControls() {
  const QSignalBlocker block(spinPage);
  spinPage->setValue(currentPage());
  actFirst->setEnabled(currentPage() > 1);
  actPrior->setEnabled(currentPage() > 1);
  actNext->setEnabled(currentPage() < pageCount());
  actLast->setEnabled(currentPage() < pageCount());
}

void ReportPreview::preparePrinter(QPrinter* printer) const {
  printer->setDocName(m_title);
  // Full page with zero margins, so the target rectangle in paintPages starts at the paper's
  // corner.
  printer->setFullPage(true);
  printer->setPageSize(QPageSize(m_report.page.size, QPageSize::Millimeter));
  printer->setPageOrientation(m_report.page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool ReportPreview::paintPages(QPrinter* printer, bool* stopped) {
  // Copies and page ranges chosen in the print dialog.
  int from = 1, to = pageCount();
  // Only a range with a positive start narrows the pages. With 10 pages, a range of 3..20 prints
  // pages 3 to 10.
  if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
    from = qMax(1, printer->fromPage());
    to = qMin(pageCount(), printer->toPage());
  }
  bool painted = false;
  *stopped = RunWithProgress(
      {this, QStringLiteral("打印"), QStringLiteral("正在打印 ...")}, [&](const BesideProgress& progress) {
        QPainter painter;
        if (!painter.begin(printer)) return;
        ReportPainter drawer(m_report);
        const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
        // Full paper width, and the height that keeps the page's aspect ratio: 210 × 297 mm on
        // 4960 px gives 4960 × 297 / 210 ≈ 7015 px.
        const QRectF target(0, 0, paper.width(), paper.width() * m_pages.pageSize.height() / m_pages.pageSize.width());
        for (int p = from; p <= to; ++p) {
          // The printer already starts on a page, so a new one is needed only after the first.
          if (p > from) printer->newPage();
          drawer.paintPage(painter, m_pages.pages[p - 1], m_pages.pageSize, target);
          CallPageWorkHook();
          // A false from the progress callback aborts the job and leaves painted false.
          if (!progress(p - from + 1, to - from + 1)) {
            printer->abort();
            return;
          }
        }
        // Counts as painted only when end() succeeds; a failed begin() leaves it false as well.
        painted = painter.end();
      });
  return painted && !*stopped;
}

bool ReportPreview::printTo(QPrinter* printer) {
  preparePrinter(printer);
  return printPages(printer);
}

bool ReportPreview::printPages(QPrinter* printer) {
  // Only PDF output with a file name takes the temporary-file path; other printing paints straight
  // to the printer.
  const QString file = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
  bool stopped = false;
  if (file.isEmpty()) return paintPages(printer, &stopped);
  // Printed into a file: drawn into a private file of its own first, its
  // text made what was printed (as a saved PDF's), then put in place whole
  // by the one writer, which refuses the files it must never replace.
  QString error;
  QTemporaryFile drawn(QDir::tempPath() + QStringLiteral("/vomarkcrm-print-XXXXXX.pdf"));
  if (!drawn.open()) {
    error = QStringLiteral("%1: %2").arg(drawn.fileName(), drawn.errorString());
  } else {
    // Switched to the temporary file for the painting and set back afterwards, so the printer
    // still names the user's file.
    printer->setOutputFileName(drawn.fileName());
    const bool painted = paintPages(printer, &stopped);
    printer->setOutputFileName(file);
    // A stop shows no message and writes nothing to the destination.
    if (stopped) return false;
    if (!painted)
      error = QStringLiteral("不能写入文件 %1").arg(QDir::toNativeSeparators(drawn.fileName()));
    else if (QString why;
             !SaveWholeFile(file, NameDrawnCharactersInTextMaps(drawn.readAll(), TextsDrawn(m_report, m_pages)), &why))
      error = QStringLiteral("不能写入文件 %1").arg(why);
  }
  if (error.isEmpty()) return true;
  ShowMessageBox(error, QStringLiteral("系统提示"), QMessageBox::Warning, QMessageBox::Ok, this);
  return false;
}

void ReportPreview::printWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  preparePrinter(&printer);
  // Prints only when the dialog is accepted, offering the pages 1..pageCount, and at least 1.
  if (RunPrintDialog(&printer, this, 1, qMax(1, pageCount()))) printPages(&printer);
}

bool ReportPreview::exportPdf(const QString& path) {
  QString error;
  bool written = false;
  const bool stopped = RunWithProgress({this, QStringLiteral("导出PDF"), QStringLiteral("正在导出PDF ...")},
                                       [&](const BesideProgress& progress) {
                                         written = WriteReportPdf(m_report, m_pages, path, &error, m_title, progress);
                                       });
  if (written) return true;
  // A stop with no error is silent; any error that was reported is shown, even after a stop.
  if (stopped && error.isEmpty()) return false;
  ShowMessageBox(error, QStringLiteral("系统提示"), QMessageBox::Warning, QMessageBox::Ok, this);
  return false;
}

void ReportPreview::pdfWithDialog() {
  const QString path = ChooseSaveFileName(this, QStringLiteral("导出PDF"), m_title + QStringLiteral(".pdf"),
                                          QStringLiteral("PDF 文件 (*.pdf)"));
  // An empty path means the dialog was cancelled.
  if (!path.isEmpty()) exportPdf(path);
}

}  // namespace vm::report

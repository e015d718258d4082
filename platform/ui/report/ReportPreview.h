#pragma once
// The report preview (modal): the laid-out pages on screen with page
// navigation, zoom, whole page and page width, and from there printing
// (the program's print dialog, FileDialogs.h) or a PDF file. Pages are
// drawn as they come into view; printing and the PDF are drawn beside the
// window with progress and a stop (ProgressBeside.h).

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplate.h"
#include "platform/ui/report/ReportPageView.h"

#include <QDialog>

class QAction;
class QLabel;
class QPrinter;
class QSpinBox;
class QToolBar;

namespace vm::report {

class ReportPreview : public QDialog {
  Q_OBJECT
 public:
  ReportPreview(ReportTemplate report, ReportPages pages, const QString& title, QWidget* parent = nullptr);
  ~ReportPreview() override;

  int pageCount() const { return int(m_pages.pages.size()); }
  const ReportPages& pages() const { return m_pages; }
  int currentPage() const;  // from 1
  void setCurrentPage(int page);
  double zoomFactor() const;

  // Prints every page on `printer` (set to the template's paper); a PDF
  // file is written whole or not at all. False (with the reason shown)
  // when the pages could not be printed, or the user stopped.
  bool printTo(QPrinter* printer);
  // Writes the pages as a PDF file; shows the error and returns false when
  // the file cannot be written, or the user stopped.
  bool exportPdf(const QString& path);

  QToolBar* toolBar;
  QAction* actFirst;
  QAction* actPrior;
  QAction* actNext;
  QAction* actLast;
  QAction* actZoomIn;
  QAction* actZoomOut;
  QAction* actWholePage;
  QAction* actPageWidth;
  QAction* actPrint;
  QAction* actPdf;
  QAction* actClose;
  QSpinBox* spinPage;
  QLabel* lblPages;
  ReportPageView* view;

 private:
  // Draws the chosen pages on `printer` beside the window; false after a
  // stop (*stopped) or a failure.
  bool paintPages(QPrinter* printer, bool* stopped);
  bool printPages(QPrinter* printer);
  void preparePrinter(QPrinter* printer) const;
  void printWithDialog();
  void pdfWithDialog();
  void updatePageControls();

  ReportTemplate m_report;
  ReportPages m_pages;
  QString m_title;
};

}  // namespace vm::report

#pragma once
// Draws laid-out report pages on any paint device: a preview image, a
// printer or a PDF file. Millimetres become device pixels by the scale of
// the target rectangle; fonts follow the same scale.

#include "platform/report/PdfTextMap.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplate.h"

#include <QFont>
#include <QHash>

#include <functional>

class QPainter;

namespace vm::report {

class ReportPainter {
 public:
  // `report` must outlive the painter.
  explicit ReportPainter(const ReportTemplate& report) : m_report(report) {}

  // Draws `page` into `target` (device pixels) of `painter`'s device; the
  // page's paper (`pageSize`, mm) fills the target's width.
  void paintPage(QPainter& painter, const LaidPage& page, const QSizeF& pageSize, const QRectF& target);

 private:
  const QFont& fontFor(int band, int object, double pxPerMm, int dpiY);

  const ReportTemplate& m_report;
  QHash<qint64, QFont> m_fonts;
  double m_fontScale = -1;
};

// The texts of `pages` with the font each is drawn in (at the template's
// size), for naming the characters in a PDF's text.
DrawnTexts TextsDrawn(const ReportTemplate& report, const ReportPages& pages);

// Every page as one PDF file. Returns false with a message in `error` when
// the file cannot be written. `progress`, when set, is told each page
// drawn; false from it stops the writing: false returns with `error` empty
// and the file as it was.
bool WriteReportPdf(const ReportTemplate& report, const ReportPages& pages, const QString& path, QString* error,
                    const QString& title = {}, const std::function<bool(int done, int total)>& progress = {});

}  // namespace vm::report

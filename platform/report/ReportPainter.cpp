/*
 * Draws laid-out pages with QPainter and writes them as a PDF. ReportPainter turns millimetres
 * into device pixels by the ratio of the target width to the page width, and caches one QFont per
 * text object for the current scale. WriteReportPdf draws every page into an in-memory QPdfWriter.
 * It then passes the bytes, with the characters TextsDrawn collects per font, through
 * NameDrawnCharactersInTextMaps and saves the result as one file.
 */
#include "platform/report/ReportPainter.h"

#include "platform/files/SaveFile.h"
#include "platform/report/PdfTextMap.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>

namespace vm::report {

namespace {
constexpr double kPaddingMm = 0.5;  // between a text's frame and its letters
}

const QFont& ReportPainter::fontFor(int band, int object, double pxPerMm, int dpiY) {
  // pxPerMm × 25.4 is pixels per inch; dividing by the device's dpi gives the factor for point
  // sizes. The PDF has k = 300/25.4 px/mm at 300 dpi, giving 1, so 10 pt stays 10 pt. A 96-dpi
  // preview at 2× zoom (k ≈ 7.56) gives 2.
  const double scale = pxPerMm * 25.4 / dpiY;
  // Every cached size depends on the scale, so the whole cache is dropped when it changes.
  if (scale != m_fontScale) {
    m_fonts.clear();
    m_fontScale = scale;
  }
  // The band goes in the high 32 bits and the object in the low 32. The quint32 cast keeps the
  // object from sign-extending into the band bits.
  const qint64 key = (qint64(band) << 32) | quint32(object);
  auto it = m_fonts.find(key);
  if (it != m_fonts.end()) return *it;
  const TextObject& t = m_report.bands[band].texts[object];
  QFont font(t.fontFamily);
  // Point sizes have a floor of 0.5.
  font.setPointSizeF(qMax(0.5, t.fontSize * scale));
  font.setBold(t.bold);
  font.setItalic(t.italic);
  font.setUnderline(t.underline);
  // Letters placed at the scaled size, not snapped to screen pixels, so a
  // preview breaks lines as the printed page does.
  font.setHintingPreference(QFont::PreferNoHinting);
  return *m_fonts.insert(key, font);
}

void ReportPainter::paintPage(QPainter& painter, const LaidPage& page, const QSizeF& pageSize, const QRectF& target) {
  // Pixels per mm, e.g. a 210 mm page in the 2480-px-wide PDF target gives about 11.81.
  const double k = target.width() / pageSize.width();
  // A painter without a device assumes 96 dpi.
  const int dpiY = painter.device() ? painter.device()->logicalDpiY() : 96;
  auto px = [&](const QPointF& mm) { return QPointF(target.left() + mm.x() * k, target.top() + mm.y() * k); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The font is set only when the object changes. -1 matches no key, because items with a negative
  // band are skipped.
  qint64 lastFont = -1;  // the object whose font the painter holds
  for (const PlacedItem& item : page.items) {
    // Items whose indexes fall outside the template are skipped.
    if (item.band < 0 || item.band >= m_report.bands.size()) continue;
    const Band& band = m_report.bands[item.band];
    if (item.kind == PlacedItem::Line) {
      if (item.object >= band.lines.size()) continue;
      const LineObject& l = band.lines[item.object];
      // Pens are at least 1 device pixel wide.
      painter.setPen(QPen(l.color, qMax(1.0, l.width * k)));
      painter.drawLine(px(item.line.p1()), px(item.line.p2()));
      continue;
    }
    if (item.object >= band.texts.size()) continue;
    const TextObject& t = band.texts[item.object];
    const QRectF box(px(item.rect.topLeft()), item.rect.size() * k);
    if (t.fill.isValid()) painter.fillRect(box, t.fill);
    // A full frame is one rectangle; otherwise each flagged side is drawn on its own.
    if (t.frameLines == FrameAll) {
      painter.setPen(QPen(t.frameColor, qMax(1.0, t.frameWidth * k)));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(box);
    } else if (t.frameLines) {
      painter.setPen(QPen(t.frameColor, qMax(1.0, t.frameWidth * k)));
      if (t.frameLines & FrameLeft) painter.drawLine(box.topLeft(), box.bottomLeft());
      if (t.frameLines & FrameTop) painter.drawLine(box.topLeft(), box.topRight());
      if (t.frameLines & FrameRight) painter.drawLine(box.topRight(), box.bottomRight());
      if (t.frameLines & FrameBottom) painter.drawLine(box.bottomLeft(), box.bottomRight());
    }
    // Empty text still gets its fill and frame.
    if (item.text.isEmpty()) continue;
    const qint64 fontKey = (qint64(item.band) << 32) | quint32(item.object);
    if (fontKey != lastFont) {
      painter.setFont(fontFor(item.band, item.object, k, dpiY));
      lastFont = fontKey;
    }
    painter.setPen(t.color);
    // Padding is horizontal only: 0.5 mm on each side, scaled.
    const double pad = kPaddingMm * k;
    int flags = int(t.alignment);
    if (t.wordWrap) flags |= Qt::TextWordWrap;
    painter.drawText(box.adjusted(pad, 0, -pad, 0), flags, item.text);
  }
  painter.restore();
}

DrawnTexts TextsDrawn(const ReportTemplate& report, const ReportPages& pages) {
  // One text per font, each character once.
  QHash<qint64, int> slot;
  DrawnTexts drawn;
  for (const LaidPage& page : pages.pages) {
    for (const PlacedItem& item : page.items) {
      if (item.kind == PlacedItem::Line || item.text.isEmpty()) continue;
      if (item.band < 0 || item.band >= report.bands.size() || item.object >= report.bands[item.band].texts.size())
        continue;
      const TextObject& t = report.bands[item.band].texts[item.object];
      QFont font(t.fontFamily);
      font.setPointSizeF(qMax(0.5, double(t.fontSize)));
      font.setBold(t.bold);
      font.setItalic(t.italic);
      const qint64 key = qHash(font.toString());
      auto it = slot.find(key);
      if (it == slot.end()) {
        it = slot.insert(key, int(drawn.size()));
        drawn.append({font, QString()});
      }
      QString& text = drawn[*it].second;
      for (const QChar c : item.text) {
        // Works on UTF-16 units and keeps the order in which they are first seen.
        if (!text.contains(c)) text += c;
      }
    }
  }
  return drawn;
}

bool WriteReportPdf(const ReportTemplate& report, const ReportPages& pages, const QString& path, QString* error,
                    const QString& title, const std::function<bool(int done, int total)>& progress) {
  // Drawn in memory and put in place whole: a failure keeps the old file.
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&bytes);
  pdf.setResolution(300);
  pdf.setTitle(title);
  pdf.setCreator(QStringLiteral("vomarkcrm"));
  pdf.setPageSize(QPageSize(pages.pageSize, QPageSize::Millimeter));
  // Zero margins put the origin at the paper's corner, matching the layout's millimetres from the
  // top-left; the target is the page size in 300-dpi device units.
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  if (!painter.begin(&pdf)) {
    if (error) *error = QStringLiteral("不能写入文件 %1").arg(path);
    return false;
  }
  ReportPainter drawer(report);
  const QRectF target(0, 0, pages.pageSize.width() / 25.4 * pdf.resolution(),
                      pages.pageSize.height() / 25.4 * pdf.resolution());
  for (int i = 0; i < pages.pages.size(); ++i) {
    // The writer starts with one page, so newPage is called only before the second and later
    // pages.
    if (i > 0) pdf.newPage();
    drawer.paintPage(painter, pages.pages[i], pages.pageSize, target);
    CallPageWorkHook();
    if (progress && !progress(i + 1, int(pages.pages.size()))) {
      // Stopping returns before any saving, with `error` empty and the existing file unchanged.
      painter.end();
      if (error) error->clear();
      return false;
    }
  }
  if (pages.pages.isEmpty()) painter.drawText(QPointF(0, 0), QString());
  // end() finishes the PDF into the buffer; its failure is reported like a write failure.
  if (!painter.end()) {
    if (error) *error = QStringLiteral("不能写入文件 %1").arg(path);
    return false;
  }
  QString why;
  // The bytes get their text maps renamed from the same pages' characters before the whole file is
  // saved; `why` receives the save's message.
  if (!SaveWholeFile(path, NameDrawnCharactersInTextMaps(bytes.data(), TextsDrawn(report, pages)), &why)) {
    if (error) *error = QStringLiteral("不能写入文件 %1").arg(why);
    return false;
  }
  return true;
}

}  // namespace vm::report

// Painting of the lunar month view: the background bitmap and the cells.
#include "controls/calendar/LunarMonthCalendar.h"

#include "controls/calendar/CalendarFonts.h"
#include "controls/calendar/LunarMonthGrid.h"

#include <QLocale>
#include <QPainter>

namespace vm {
namespace {

// Indexed by weekday with 0 = Sunday, one character per day, for header cells too narrow for full
// names.
const char16_t kShortWeekdays[] = u"日一二三四五六";

QFont SongTi9() { return UiFont(QStringLiteral("SimSun"), 9); }

// Size of a picture scaled to fit `box` keeping its proportions.
QSize FitSize(const QSize& picture, const QSize& box) {
  // An empty picture yields a null size; this guard also prevents division by a zero width or
  // height below.
  if (picture.isEmpty()) return {};
  QSize size;
  // A wide picture is first fitted to the box width, then to the height if still too tall. For
  // example, 200x100 into 100x40 gives 100x50 first, and then 80x40. Integer division truncates.
  if (picture.width() > picture.height()) {
    size = QSize(box.width(), picture.height() * box.width() / picture.width());
    if (size.height() > box.height()) size = QSize(picture.width() * box.height() / picture.height(), box.height());
  } else {
    size = QSize(picture.width() * box.height() / picture.height(), box.height());
    if (size.width() > box.width()) size = QSize(box.width(), picture.height() * box.width() / picture.width());
  }
  return size;
}

void DrawElided(QPainter& p, const QRect& rect, int flags, const QString& text) {
  // Elides at the right to the rect width; TextSingleLine stops wrapping.
  p.drawText(rect, flags | Qt::TextSingleLine, p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

void LunarMonthCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Only blits the cached background; the cells are painted by the grid child through DrawCell.
  if (!m_background.isNull()) p.drawImage(0, 0, m_background);
}

void LunarMonthCalendar::RenderBackground() {
  // The cache is reallocated only when the widget size changed; an empty size gives a null image
  // and the early return.
  if (m_background.size() != size()) m_background = QImage(size(), QImage::Format_RGB32);
  if (m_background.isNull()) return;
  m_background.fill(Qt::white);
  QPainter p(&m_background);
  if (m_showFrame) {
    p.setPen(m_colorShowFrame);
    p.drawRect(m_background.rect().adjusted(0, 0, -1, -1));
  }
  const QRect grid = m_grid->geometry();
  if (m_showBackYearMonth && m_dateTime.isValid()) {
    // Splits the grid height at half its bottom edge, with the year drawn above and the month
    // below. For example, a bottom of 199 gives middle = 100.
    const int middle = (grid.bottom() + 1) / 2;
    QFont yearFont = UiFont(QStringLiteral("Arial Black"), 48, true);
    p.setFont(yearFont);
    p.setPen(m_colorBackYear);
    p.drawText(QRect(grid.left(), grid.top() + 6, grid.width(), middle - grid.top()), Qt::AlignCenter,
               QString::number(m_dateTime.year()));
    QFont monthFont = yearFont;
    monthFont.setPointSize(90);
    p.setFont(monthFont);
    p.setPen(m_colorBackMonth);
    p.drawText(QRect(grid.left(), middle, grid.width(), grid.bottom() + 1 - middle), Qt::AlignCenter,
               QString::number(m_dateTime.month()));
  }
  // With no picture, the cache holds only the frame and the year/month text.
  if (m_backGround.isNull()) return;

  // The picture is first drawn onto a white full-size layer, so that the colour key and the blend
  // can work pixel by pixel.
  QImage layer(size(), QImage::Format_RGB32);
  layer.fill(Qt::white);
  {
    QPainter lp(&layer);
    const QSize own = m_backGround.size();
    QRect target;
    // Three placements are possible. Centred without stretch uses the natural size, with negative
    // offsets cropping a larger picture. Stretch uses FitSize, either centred or at the origin.
    // Otherwise the picture keeps its natural size at the top-left.
    if (m_center && !m_stretch) {
      target = QRect(QPoint((width() - own.width()) / 2, (height() - own.height()) / 2), own);
    } else if (m_stretch) {
      const QSize fitted = FitSize(own, size());
      target = m_center ? QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted)
                        : QRect(QPoint(0, 0), fitted);
    } else {
      target = QRect(QPoint(0, 0), own);
    }
    lp.drawPixmap(target, m_backGround);
  }
  // The layer's top-left colour counts as transparent.
  const QRgb transparent = layer.pixel(0, 0);
  // The share is the picture's percentage in the mix. With 30, an old value of 200 and a picture
  // value of 100 give (70*200 + 30*100)/100 = 170.
  const int share = m_alphaBlend % 100;
  // Ends the painter on m_background before its pixels are edited directly through scanLine.
  p.end();
  for (int y = 0; y < layer.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    QRgb* dst = reinterpret_cast<QRgb*>(m_background.scanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      // Key-coloured pixels, including the white where the picture does not reach, leave the frame
      // and the year/month text untouched.
      if (src[x] == transparent) continue;
      const auto mix = [share](int old, int pic) {
        return std::clamp(((100 - share) * old + share * pic) / 100, 0, 255);
      };
      dst[x] =
          qRgb(mix(qRed(dst[x]), qRed(src[x])), mix(qGreen(dst[x]), qGreen(src[x])), mix(qBlue(dst[x]), qBlue(src[x])));
    }
  }
}

// Row 0 is the header, column 0 shows week texts and column 8 stays blank. The other cells map
// through CellNumber to m_cells; indexes up to 39 are date cells and higher indexes draw a single
// text line.
void LunarMonthCalendar::DrawCell(QPainter& painter, int column, int row, const QRect& rect, bool current) {
  // Each cell starts from its part of the background so the picture shows through.
  if (!m_background.isNull())
    painter.drawImage(rect.topLeft(), m_background, rect.translated(m_grid->pos()));
  else
    painter.fillRect(rect, Qt::white);
  painter.setFont(font());

  if (row == 0) {
    const QRect text = rect.adjusted(0, 0, -2, 0);
    if (column == 0) {
      if (m_showWeekNum) {
        painter.setPen(m_colorWeekNum);
        DrawElided(painter, text, Qt::AlignCenter, QStringLiteral("W"));
      }
    } else if (column <= 7) {
      const int weekday = column - 1;  // 0 = Sunday
      // Cells wider than 36 px get the locale's full day name, where QLocale numbers Sunday as 7.
      // Narrower cells get one character.
      const QString name = text.width() > 36
                               ? QLocale(QLocale::Chinese, QLocale::China).dayName(weekday == 0 ? 7 : weekday)
                               : QString(QChar(kShortWeekdays[weekday]));
      painter.setPen(weekday == 0 || weekday == 6 ? m_colorTitleWeekEnd : m_colorTitleWeek);
      DrawElided(painter, text, Qt::AlignCenter, name);
    }
    painter.setPen(m_colorTitleWeekLine);
    // The header underline sits 3 px above the cell bottom.
    const int y = rect.bottom() - 3;
    painter.drawLine(rect.left(), y, rect.right(), y);
    if (column == 0 && m_showWeekNum && m_showWeekNumLine)
      painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    return;
  }
  if (column == 0) {
    // Row 1 uses m_weekTexts[0], since row 0 is the header.
    if (m_showWeekNum && !m_weekTexts[row - 1].isEmpty()) {
      painter.setFont(SongTi9());
      painter.setPen(m_colorWeekNum);
      painter.drawText(rect, Qt::AlignCenter, m_weekTexts[row - 1]);
      if (m_showWeekNumLine) {
        painter.setPen(m_colorTitleWeekLine);
        painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
      }
    }
    return;
  }
  if (column == 8) return;

  const int k = CellNumber(column, row);
  const TcnDateInf& cell = m_cells[k];
  // With m_hideSelection set, the highlight shows only while the grid has focus; the grid repaints
  // on focus changes.
  const bool selected = current && (!m_hideSelection || m_grid->hasFocus());
  if (selected) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, m_colorSelectedStart);
    gradient.setColorAt(1, m_colorSelectedEnd);
    painter.fillRect(rect, gradient);
  }
  if (!cell.inUse) return;

  if (k <= 39) {
    const int half = rect.height() / 2;
    const QRect upper(rect.left() + 2, rect.top() + 2, rect.width() - 4, half - 2);
    QRect lower(rect.left() + 2, rect.top() + half, rect.width() - 4, rect.height() - half - 2);
    // A line taller than the lower half (fonts with tall line boxes) ends at
    // the cell's bottom rather than being cut off.
    const int line = QFontMetrics(m_fontCnDate).height();
    // For example, a height of 24 gives half = 12 and a lower height of 10. With a 14 px line,
    // lower becomes 14 high and ends at the cell bottom.
    if (lower.height() < line) lower = QRect(lower.left(), rect.bottom() + 1 - line, lower.width(), line);
    QString dayText = cell.dayText;
    bool defaultDraw = true;
    // The hook may rewrite the text or set defaultDraw to false to skip the default drawing.
    if (OnDrawDateCell) OnDrawDateCell(cell.day, painter, rect, selected, dayText, defaultDraw);
    if (defaultDraw) {
      painter.setFont(m_fontDate);
      painter.setPen(cell.dayColor);
      DrawElided(painter, upper, Qt::AlignHCenter | Qt::AlignBottom, dayText);
    }
    QString lunarText = cell.lunarText;
    defaultDraw = true;
    if (OnDrawCnDateCell) OnDrawCnDateCell(cell.day, painter, rect, selected, lunarText, defaultDraw);
    if (defaultDraw) {
      painter.setFont(m_fontCnDate);
      painter.setPen(cell.lunarColor);
      DrawElided(painter, lower, Qt::AlignHCenter | Qt::AlignTop, lunarText);
    }
    if (selected) {
      painter.setPen(m_colorSelectedFrame);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    return;
  }
  if (cell.lunarText.isEmpty()) return;
  painter.setFont(SongTi9());
  // The 8 px top inset applies to the bottom-aligned text. Index 40 is centred; 41 is
  // right-aligned and the rest are left-aligned.
  const QRect text = rect.adjusted(0, 8, 0, 0);
  if (k == 40) {
    painter.setPen(m_colorConstellation);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignBottom, cell.lunarText);
  } else {
    painter.setPen(m_colorAnimalsYear);
    painter.drawText(text, (k == 41 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom, cell.lunarText);
  }
}

}  // namespace vm

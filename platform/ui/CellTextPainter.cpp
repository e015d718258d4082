#include "platform/ui/CellTextPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>

namespace vm {

namespace {

// Several screens of a wide grid; a layout of a short text with its glyphs
// takes about 2 KB, so at most some 4 MB.
constexpr qsizetype kMaxLaid = 2048;

// Characters that make the style's text more than one line, or that its
// elision treats apart (the separator of a text's length variants).
bool isOneLine(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x9c) return false;
  }
  return true;
}

QTextOption textOptionOf(const QStyleOptionViewItem& option) {
  QTextOption textOption;
  textOption.setWrapMode(QTextOption::ManualWrap);
  textOption.setTextDirection(option.direction);
  textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
  return textOption;
}

// One line, as wide as the text rectangle; false when the text makes more.
bool layOutLine(QTextLayout& layout, int width) {
  layout.setCacheEnabled(true);  // the shaped glyphs stay for drawing
  layout.beginLayout();
  QTextLine line = layout.createLine();
  bool one = true;
  if (line.isValid()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    one = !layout.createLine().isValid();
  }
  layout.endLayout();
  return one;
}

}  // namespace

CellTextPainter::CellTextPainter() = default;
CellTextPainter::~CellTextPainter() = default;

bool CellTextPainter::covers(const QStyleOptionViewItem& option) {
  constexpr auto other =
      QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
  // Without the decoration shown selected the style fits the text
  // rectangle to the text; item views of tables show it selected.
  // The focus frame is drawn over the text.
  return !(option.features & other) && !(option.state & (QStyle::State_Editing | QStyle::State_HasFocus)) &&
         option.showDecorationSelected &&
         (option.decorationPosition == QStyleOptionViewItem::Left ||
          option.decorationPosition == QStyleOptionViewItem::Right) &&
         isOneLine(option.text);
}

// The style's own steps for one line: the text laid out in the rectangle,
// placed by the height of its layout, elided when wider than the rectangle
// and then laid out again as elided.
CellTextPainter::Laid CellTextPainter::layOut(const QString& text, const QStyleOptionViewItem& option, int width,
                                              int height) const {
  const QTextOption textOption = textOptionOf(option);
  auto layout = std::make_shared<QTextLayout>(text, option.font);
  layout->setTextOption(textOption);
  layOutLine(*layout, width);
  const QRect textRect(0, 0, width, height);
  const QRect layoutRect = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                               layout->boundingRect().size().toSize(), textRect);
  Laid laid;
  laid.offset = QPointF(0, layoutRect.top());
  if (layout->lineCount() == 0) return laid;
  const QTextLine line = layout->lineAt(0);
  if (line.height() + layoutRect.top() <= 0) return laid;  // above the rectangle: nothing shows
  if (line.naturalTextWidth() > width) {
    const QString elided = QFontMetrics(option.font).elidedText(text, option.textElideMode, width);
    layout = std::make_shared<QTextLayout>(elided, option.font);
    layout->setTextOption(textOption);
    layOutLine(*layout, width);
  }
  laid.layout = std::move(layout);
  return laid;
}

void CellTextPainter::drawText(QPainter* painter, const QStyleOptionViewItem& option, const QStyle* style) const {
  if (option.text.isEmpty()) return;
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
  const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);

  if (!(option.font == m_font)) {
    m_laid.clear();
    m_font = option.font;
  }
  const Key key{option.text, textRect.width(), textRect.height(),
                int(option.displayAlignment) | (option.direction == Qt::RightToLeft ? 1 << 30 : 0) |
                    (int(option.textElideMode) << 24)};
  auto it = m_laid.constFind(key);
  if (it == m_laid.cend()) {
    if (m_laid.size() >= kMaxLaid) m_laid.clear();
    it = m_laid.insert(key, layOut(option.text, option, textRect.width(), textRect.height()));
  }
  if (!it->layout) return;

  QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
  painter->save();
  painter->setClipRect(option.rect, Qt::IntersectClip);
  painter->setPen(
      option.palette.color(group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  it->layout->draw(painter, QPointF(textRect.topLeft()) + it->offset);
  painter->restore();
}

}  // namespace vm

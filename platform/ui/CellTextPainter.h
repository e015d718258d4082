#pragma once
// The text of a one-line grid cell, drawn exactly as the style's item view
// painting draws it (margins, alignment, elision, colours) from a text
// layout kept between paints. The style lays a cell's text out and shapes
// it five or six times on every paint; at a screen of a thousand cells that
// was the grid's whole paint time. Here a cell's text is shaped once when
// it first shows and drawn from the kept layout afterwards.

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;
class QStyle;
class QStyleOptionViewItem;
class QTextLayout;

namespace vm {

class CellTextPainter {
 public:
  CellTextPainter();
  ~CellTextPainter();
  CellTextPainter(const CellTextPainter&) = delete;
  CellTextPainter& operator=(const CellTextPainter&) = delete;

  // True when drawText() draws this item (set up by initStyleOption) as the
  // style would: one line of text taking the whole cell, no check box, icon,
  // word wrap, focus frame or open editor.
  static bool covers(const QStyleOptionViewItem& option);

  // Draws the item's text with the style's pen, clipped to the cell. The
  // background, selection and focus frame are the caller's.
  void drawText(QPainter* painter, const QStyleOptionViewItem& option, const QStyle* style) const;

  // Layouts kept (bounded: the cache is dropped when it fills).
  int keptLayouts() const { return static_cast<int>(m_laid.size()); }

 private:
  struct Key {
    QString text;
    int width;
    int height;
    int flags;  // alignment, direction and elide mode
    bool operator==(const Key& o) const {
      return width == o.width && height == o.height && flags == o.flags && text == o.text;
    }
  };
  friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.width, k.height, k.flags); }
  struct Laid {
    std::shared_ptr<QTextLayout> layout;  // null: nothing shows
    QPointF offset;                       // from the text rectangle's top left
  };

  Laid layOut(const QString& text, const QStyleOptionViewItem& option, int width, int height) const;

  // The layouts depend on the font: another font starts the cache afresh.
  mutable QFont m_font;
  mutable QHash<Key, Laid> m_laid;
};

}  // namespace vm

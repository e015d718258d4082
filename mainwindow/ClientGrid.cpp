#include "mainwindow/ClientGrid.h"

#include "mainwindow/MainWindowIds.h"
#include "mainwindow/RecordColors.h"

#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace vm {

ClientGridModel::ClientGridModel(Dataset* dataset, QObject* parent) : DatasetModel(dataset, parent) {
  setReadOnly(true);
}

QString ClientGridModel::clientIdAt(int row) const {
  Dataset* ds = dataset();
  if (!ds || row < 0 || row >= ds->loadedRowCount()) return {};
  const int field = ds->fieldIndex(QStringLiteral("ClientID"));
  if (field < 0) return {};
  return ds->valueAt(row, field).toString();
}

QVariant ClientGridModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::ForegroundRole && index.isValid()) {
    Dataset* ds = dataset();
    const int field = ds ? ds->fieldIndex(QStringLiteral("TextColor")) : -1;
    if (field < 0 || index.row() >= ds->loadedRowCount()) return {};
    if (const auto color = RecordTextColor(ds->valueAt(index.row(), field))) return *color;
    return {};
  }
  return DatasetModel::data(index, role);
}

Qt::ItemFlags ClientGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = DatasetModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList ClientGridModel::mimeTypes() const { return {QString::fromLatin1(ClientIdsMimeType)}; }

QMimeData* ClientGridModel::mimeData(const QModelIndexList& indexes) const {
  QList<int> rows;
  QSet<int> seen;
  for (const QModelIndex& i : indexes)
    if (i.isValid() && !seen.contains(i.row())) {
      seen.insert(i.row());
      rows << i.row();
    }
  std::sort(rows.begin(), rows.end());
  QStringList ids;
  for (int row : rows) {
    const QString id = clientIdAt(row);
    if (!id.isEmpty()) ids << id;
  }
  if (ids.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(ClientIdsMimeType), ids.join(QLatin1Char('\n')).toUtf8());
  return mime;
}

IndicatorHeader::IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
  setSectionsClickable(true);
  setHighlightSections(true);
  setSectionResizeMode(QHeaderView::Fixed);
  QFont f = font();
  f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1.5));
  setFont(f);
}

// The width follows the record count (set by the view) and every row has
// the default height: nothing to measure. Measuring the numbers' text cost
// a fifth of every opening of the grid.
QSize IndicatorHeader::sizeHint() const { return {minimumWidth(), defaultSectionSize()}; }

QSize IndicatorHeader::sectionSizeFromContents(int) const { return {minimumWidth(), defaultSectionSize()}; }

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  painter->save();
  painter->fillRect(rect, palette().button());
  painter->setPen(Qt::black);
  painter->drawLine(rect.topLeft(), rect.bottomLeft());
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->setBrush(Qt::NoBrush);
  painter->drawText(rect.adjusted(3, 2, -3, -2), Qt::AlignCenter, QString::number(logicalIndex + 1));
  painter->restore();
}

CaptionHeader::CaptionHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // As the table's own header is.
  setSectionsClickable(true);
  setHighlightSections(true);
}

QSize CaptionHeader::sizeHint() const {
  QString key = style()->name() + font().key();
  if (QAbstractItemModel* m = model())
    for (int i = 0, n = count(); i < n; ++i)
      key += QChar(0x1f) + m->headerData(i, Qt::Horizontal).toString() + QChar(isSectionHidden(i) ? u'-' : u'+');
  if (key != m_measured) {
    m_measured = key;
    m_height = QHeaderView::sizeHint().height();
  }
  return {length(), m_height};
}

void ApplyAlternateRows(QTableView* grid, bool on) {
  QPalette p = grid->palette();
  p.setColor(QPalette::AlternateBase, kEvenRowColor);
  grid->setPalette(p);
  grid->setAlternatingRowColors(on);
}

}  // namespace vm

#include "querytool/CodeTableModel.h"

#include <QBrush>

namespace vm {

namespace {

struct Column {
  const char16_t* title;
  int width;
  QString CodeRow::*field;
};

const Column kColumns[] = {
    {u"简称", 40, &CodeRow::shortName}, {u"省份", 80, &CodeRow::province},     {u"区域", 75, &CodeRow::area},
    {u"城市", 90, &CodeRow::city},      {u"电话区号", 80, &CodeRow::postcode}, {u"邮政编码", 90, &CodeRow::zonecode},
};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

}  // namespace

CodeTableModel::CodeTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CodeTableModel::setRows(const QList<CodeRow>& rows) {
  beginResetModel();
  m_rows = rows;
  m_open = true;
  endResetModel();
}

void CodeTableModel::clear() {
  beginResetModel();
  m_rows.clear();
  m_open = false;
  endResetModel();
}

int CodeTableModel::columnWidth(int column) {
  return column >= 0 && column < kColumnCount ? kColumns[column].width : 0;
}

QColor CodeTableModel::bandColour() { return QColor(217, 232, 240); }

int CodeTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int CodeTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant CodeTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= kColumnCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return m_rows.at(index.row()).*kColumns[index.column()].field;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::BackgroundRole:
      // Odd record numbers (the first, third, ...) keep the window colour.
      if (index.row() % 2 == 1) return QBrush(bandColour());
      return {};
    case Qt::ForegroundRole:
      return QBrush(Qt::black);
    default:
      return {};
  }
}

QVariant CodeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf16(kColumns[section].title);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return {};
}

Qt::ItemFlags CodeTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace vm

#include "mainwindow/ClientGrid.h"

#include "mainwindow/MainWindowIds.h"
#include "mainwindow/RecordColors.h"

#include <QMimeData>
#include <QSet>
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

void ApplyAlternateRows(QTableView* grid, bool on) {
  QPalette p = grid->palette();
  p.setColor(QPalette::AlternateBase, kEvenRowColor);
  grid->setPalette(p);
  grid->setAlternatingRowColors(on);
}

}  // namespace vm

/*
 * Adapts a Dataset to Qt's table model. Columns map through m_columns to dataset field indexes,
 * rows are the dataset's loaded rows, and more rows are pulled in kFetchRows at a time as views
 * ask. The dataset's reset, insert and remove signals are relayed as the model's begin/end pairs,
 * with m_announcing set while each pair is emitted so that fetchMore and view row changes
 * triggered by those notifications are ignored. Once bindSelection is called, the dataset's
 * current row and the selection's current row follow each other, and m_syncing stops either side
 * from echoing the other's move back.
 */
#include "platform/database/DatasetModel.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>

namespace vm {

namespace {
// Rows asked of the dataset per fetchMore call from a view.
constexpr int kFetchRows = 256;
}

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent), m_dataset(dataset) {
  Q_ASSERT(dataset);
  connect(dataset, &Dataset::aboutToReset, this, [this] {
    m_announcing = true;
    beginResetModel();
    m_announcing = false;
  });
  connect(dataset, &Dataset::resetDone, this, [this] {
    // Columns are rebuilt before endResetModel, so views re-reading the layout already see the new
    // result's fields.
    rebuildColumns();
    m_announcing = true;
    endResetModel();
    m_announcing = false;
  });
  connect(dataset, &Dataset::rowsAboutToBeInserted, this, [this](int first, int last) {
    m_announcing = true;
    beginInsertRows({}, first, last);
    m_announcing = false;
  });
  connect(dataset, &Dataset::rowsInserted, this, [this] {
    m_announcing = true;
    endInsertRows();
    m_announcing = false;
  });
  connect(dataset, &Dataset::rowsAboutToBeRemoved, this, [this](int first, int last) {
    m_announcing = true;
    beginRemoveRows({}, first, last);
    m_announcing = false;
  });
  connect(dataset, &Dataset::rowsRemoved, this, [this] {
    m_announcing = true;
    endRemoveRows();
    m_announcing = false;
  });
  connect(dataset, &Dataset::dataChanged, this, [this](int row) {
    // The dataset names one row, and every cell of it is announced as changed; a row not loaded,
    // or a model with no columns, emits nothing.
    if (row >= 0 && row < rowCount() && columnCount() > 0)
      emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  });
  connect(dataset, &Dataset::currentRowChanged, this, &DatasetModel::onDatasetRowChanged);
  rebuildColumns();
}

// With no chosen fields, every dataset field becomes a column in dataset order; otherwise the
// chosen names are kept in their own order and those with no index are dropped. For example, if
// fieldIndex gives 1, -1 and 0 for a choice of three names, m_columns becomes [1, 0].
void DatasetModel::rebuildColumns() {
  m_columns.clear();
  if (!m_dataset) return;
  if (m_visibleFields.isEmpty()) {
    for (int i = 0; i < m_dataset->fieldCount(); ++i) m_columns.push_back(i);
    return;
  }
  for (const QString& f : m_visibleFields) {
    const int i = m_dataset->fieldIndex(f);
    if (i >= 0) m_columns.push_back(i);
  }
}

// The choice changes the column count, so the whole model is reset around it.
void DatasetModel::setVisibleFields(const QStringList& fields) {
  beginResetModel();
  m_visibleFields = fields;
  rebuildColumns();
  endResetModel();
}

void DatasetModel::setHeaderCaption(const QString& field, const QString& caption) {
  // Keyed by lower-case name, as headerData looks it up, so any case matches; a field not shown
  // keeps its caption for when it is.
  m_captions.insert(field.toLower(), caption);
  const int column = columnOfField(field);
  if (column >= 0) emit headerDataChanged(Qt::Horizontal, column, column);
}

void DatasetModel::setReadOnly(bool readOnly) {
  if (readOnly == m_readOnly) return;
  m_readOnly = readOnly;
  // Every cell is announced as changed, so views query the model again under the new setting.
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool DatasetModel::closedColumns() const {
  // Only with headersWhileClosed on, a dataset with no fields, and a chosen list; the chosen names
  // then make columns with no m_columns entry behind them.
  return m_headersWhileClosed && m_dataset && m_dataset->fieldCount() == 0 && !m_visibleFields.isEmpty();
}

void DatasetModel::setHeadersWhileClosed(bool on) {
  if (on == m_headersWhileClosed) return;
  beginResetModel();
  m_headersWhileClosed = on;
  endResetModel();
}

QString DatasetModel::fieldNameOfColumn(int column) const {
  // An out-of-range column, or a field index of -1, gives an empty name through value().
  if (closedColumns()) return m_visibleFields.value(column);
  return m_dataset ? m_dataset->fieldNames().value(fieldOfColumn(column)) : QString();
}

int DatasetModel::fieldOfColumn(int column) const {
  return column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[column] : -1;
}

int DatasetModel::columnOfField(const QString& field) const {
  if (!m_dataset) return -1;
  const int f = m_dataset->fieldIndex(field);
  // A name the dataset lacks gives f = -1, which no entry matches, because rebuildColumns stores
  // only indexes >= 0.
  for (size_t c = 0; c < m_columns.size(); ++c)
    if (m_columns[c] == f) return static_cast<int>(c);
  return -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !m_dataset) return 0;
  return m_dataset->loadedRowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return closedColumns() ? static_cast<int>(m_visibleFields.size()) : static_cast<int>(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !checkIndex(index) || !m_dataset) return {};
  // DisplayRole gets the dataset's display text, while EditRole gets the stored value, so an
  // editor starts from the typed value.
  const int field = m_columns[index.column()];
  switch (role) {
    case Qt::DisplayRole:
      return m_dataset->displayTextAt(index.row(), field);
    case Qt::EditRole:
      return m_dataset->valueAt(index.row(), field);
    default:
      return {};
  }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1: row 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;
  const QString name = fieldNameOfColumn(section);
  if (name.isEmpty()) return {};
  // Falls back to the field name when no caption was set.
  return m_captions.value(name.toLower(), name);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || !checkIndex(index)) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  // Editable only when not read-only and the dataset reports the column's field as a base field.
  if (!m_readOnly && m_dataset && m_dataset->isBaseField(m_columns[index.column()])) f |= Qt::ItemIsEditable;
  return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // flags covers invalid indexes, read-only mode and non-base fields.
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  try {
    // Moving may first post or cancel another record's pending changes; the value is left in Edit
    // state, not posted.
    if (!m_dataset->moveTo(index.row())) return false;
    m_dataset->edit();
    m_dataset->setValue(m_columns[index.column()], value);
  } catch (const DbError& e) {
    // Database errors become errorOccurred rather than propagating into the view.
    emit errorOccurred(e.message());
    return false;
  }
  return true;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && m_dataset && m_dataset->canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex& parent) {
  // Rows may not arrive while listeners still take in the last change;
  // views ask again when they lay the rows out.
  if (m_announcing) return;
  if (!parent.isValid() && m_dataset) m_dataset->fetchMore(kFetchRows);
}

// ---------------------------------------------------------- current row

void DatasetModel::bindSelection(QItemSelectionModel* selection) {
  // Only one selection model is bound at a time; all of the previous one's connections to this
  // model are dropped.
  if (m_selection) disconnect(m_selection, nullptr, this, nullptr);
  m_selection = selection;
  if (!selection) return;
  connect(selection, &QItemSelectionModel::currentRowChanged, this, &DatasetModel::onViewRowChanged);
  // The view jumps to the dataset's current row straight away.
  showDatasetRow();
}

void DatasetModel::showDatasetRow() {
  if (!m_selection || !m_dataset) return;
  // Keeps onViewRowChanged from treating the selection changes below as a user move.
  m_syncing = true;
  const int row = m_dataset->currentRow();
  if (row < 0 || row >= rowCount() || columnCount() == 0) {
    m_selection->clearCurrentIndex();
  } else {
    // The view's column is kept but clamped: with no current index (-1) it becomes 0, and column 5
    // with 3 columns becomes 2.
    const int column = std::max(0, m_selection->currentIndex().column());
    m_selection->setCurrentIndex(index(row, std::min(column, columnCount() - 1)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  m_syncing = false;
}

void DatasetModel::onDatasetRowChanged(int) {
  // Moves made by onViewRowChanged itself are already shown.
  if (!m_syncing) showDatasetRow();
}

void DatasetModel::onViewRowChanged(const QModelIndex& current) {
  // The view moves by itself while rows it showed come or go; the dataset
  // then says where its record is.
  if (m_announcing) return;
  if (m_syncing || !m_dataset || !current.isValid() || current.row() == m_dataset->currentRow()) return;
  const Dataset::State state = m_dataset->state();
  const bool pending = state == Dataset::State::Edit || state == Dataset::State::Insert;
  // The persistent index follows the row through inserts and removals that the guard may cause.
  const QPersistentModelIndex target(current);
  // The guard is consulted only while changes are pending; false puts the view back on the record.
  if (pending && m_leaveGuard && !m_leaveGuard()) {
    showDatasetRow();
    return;
  }
  // The guard may have saved or dropped the record, moving rows.
  if (!target.isValid()) {
    showDatasetRow();
    return;
  }
  const int row = target.row();
  m_syncing = true;
  try {
    // A row beyond the loaded count is not moved to; the check after the catch then puts the view
    // back.
    if (row < rowCount()) m_dataset->moveTo(row);
  } catch (const DbError& e) {
    m_syncing = false;
    // The view is put back where the dataset still is before the error is reported.
    showDatasetRow();
    emit errorOccurred(e.message());
    return;
  }
  m_syncing = false;
  // moveTo can refuse or fail without throwing, and the view then follows the dataset.
  if (m_dataset->currentRow() != row) showDatasetRow();
}

}  // namespace vm

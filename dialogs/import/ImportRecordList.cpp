/*
 * Keeps check states as one flag for all items plus a set of row indexes that differ from it, so
 * each state is the flag XOR that row's membership in the set. setRecords and takeRecords reset
 * the whole model. setAllChecked clears the set and emits one dataChanged for the full range.
 * setData keeps the set minimal by removing a row once it matches the flag again. In a list
 * without check boxes, no item counts as checked.
 */
#include "dialogs/import/ImportRecordList.h"

namespace vm {

ImportRecordModel::ImportRecordModel(QObject* parent) : QAbstractListModel(parent) {}

void ImportRecordModel::setRecords(QList<ImportRecord> records, bool checkable, bool checked) {
  beginResetModel();
  m_records = std::move(records);
  m_checkable = checkable;
  m_allChecked = checked;
  m_differ.clear();
  endResetModel();
}

QList<ImportRecord> ImportRecordModel::takeRecords() {
  QList<ImportRecord> records;
  beginResetModel();
  records.swap(m_records);
  m_checkable = false;
  m_allChecked = false;
  m_differ.clear();
  endResetModel();
  return records;
}

void ImportRecordModel::setAllChecked(bool checked) {
  // An empty list has no valid range for dataChanged, so the call does nothing.
  if (!m_checkable || m_records.isEmpty()) return;
  m_allChecked = checked;
  m_differ.clear();
  emit dataChanged(index(0), index(static_cast<int>(m_records.size()) - 1), {Qt::CheckStateRole});
}

// Example: m_allChecked true and m_differ {2} make row 2 unchecked and every other row checked.
bool ImportRecordModel::isChecked(int i) const { return m_checkable && (m_allChecked != m_differ.contains(i)); }

QList<ImportRecord> ImportRecordModel::checkedRecords() const {
  QList<ImportRecord> checked;
  if (!m_checkable) return checked;
  // Only when all are checked is the count known up front: the record count minus the exceptions.
  if (m_allChecked) checked.reserve(m_records.size() - m_differ.size());
  for (int i = 0; i < m_records.size(); ++i)
    if (isChecked(i)) checked.append(m_records[i]);
  return checked;
}

int ImportRecordModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

QVariant ImportRecordModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_records.size()) return {};
  const ImportRecord& record = m_records[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return record.name;
    case RowRole:
      return record.row;
    case Qt::CheckStateRole:
      if (!m_checkable) return {};
      return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
      return {};
  }
}

bool ImportRecordModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !m_checkable || !index.isValid() || index.row() >= m_records.size()) return false;
  const bool checked = value.toInt() == Qt::Checked;
  // Setting a row to the state it already has succeeds without changing the set or emitting
  // anything.
  if (checked == isChecked(index.row())) return true;
  if (checked == m_allChecked)
    m_differ.remove(index.row());
  else
    m_differ.insert(index.row());
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags ImportRecordModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (m_checkable) f |= Qt::ItemIsUserCheckable;
  return f;
}

}  // namespace vm

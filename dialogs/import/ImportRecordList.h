#pragma once
// The records page's two lists: the rows of the file offered for import,
// each with its check box. A list holds as many rows as the file (100,000
// and more), so the check states are one state for all plus the rows that
// differ from it: 全部选择 and 全部取消 are one change of the model, not one
// per row, and filling the list is one reset.

#include "core/import/ImportDuplicates.h"

#include <QAbstractListModel>
#include <QSet>

namespace vm {

class ImportRecordModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // The row of the file of an item (an int).
  static constexpr int RowRole = Qt::UserRole + 1;

  explicit ImportRecordModel(QObject* parent = nullptr);

  // The list's records, every one in `state`; without `checkable` the items
  // have no check box (and count as not checked).
  void setRecords(QList<ImportRecord> records, bool checkable, bool checked);
  void clear() { setRecords({}, false, false); }
  // The records, taken out of the list (which is empty afterwards).
  QList<ImportRecord> takeRecords();
  // Checks or unchecks every item.
  void setAllChecked(bool checked);

  bool isChecked(int index) const;
  // The checked records, in list order.
  QList<ImportRecord> checkedRecords() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QList<ImportRecord> m_records;
  bool m_checkable = false;
  bool m_allChecked = false;
  QSet<int> m_differ;  // the items whose state is not m_allChecked
};

}  // namespace vm

#pragma once
// A table model over a Dataset, for grids. Columns are the dataset's fields
// (or a chosen list of them, with captions); rows are its loaded rows, and
// the rest arrive through fetchMore as the view scrolls. Editing a cell puts
// the dataset's record into Edit state and sets the value; the post is left
// to the caller, or happens when the current record changes, as in a
// data-aware grid.

#include "platform/database/Dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include <functional>
#include <vector>

class QItemSelectionModel;

namespace vm {

class DatasetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);

  Dataset* dataset() const { return m_dataset; }

  // Fields shown as columns, in this order (names in any case; names the
  // result lacks are skipped). Empty: every field of the result.
  void setVisibleFields(const QStringList& fields);
  QStringList visibleFields() const { return m_visibleFields; }
  void setHeaderCaption(const QString& field, const QString& caption);
  // Cells never become editable, whatever the dataset allows.
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return m_readOnly; }

  int fieldOfColumn(int column) const;            // dataset field index, -1
  int columnOfField(const QString& field) const;  // -1 when not shown
  // The field name a column shows (as given to setVisibleFields while the
  // dataset is closed); empty for no column.
  QString fieldNameOfColumn(int column) const;
  // While the dataset is closed, the chosen fields still stand as empty
  // columns, so a grid shows its headers before anything is opened.
  void setHeadersWhileClosed(bool on);

  // Keeps the dataset's current record and the view's current row in step.
  // Moving the view off a record with pending changes first asks the guard
  // (when set; false keeps the view on the record), then the dataset posts;
  // a failing post keeps the view on the record and reports errorOccurred.
  void bindSelection(QItemSelectionModel* selection);
  void setLeaveRecordGuard(std::function<bool()> guard) { m_leaveGuard = std::move(guard); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  void errorOccurred(const QString& message);

 private:
  void rebuildColumns();
  // Columns from the chosen field names alone: the dataset has no fields.
  bool closedColumns() const;
  void onDatasetRowChanged(int row);
  void onViewRowChanged(const QModelIndex& current);
  void showDatasetRow();

  QPointer<Dataset> m_dataset;
  QStringList m_visibleFields;
  QHash<QString, QString> m_captions;  // lower-case field name -> caption
  std::vector<int> m_columns;          // dataset field of each column
  bool m_readOnly = false;
  bool m_headersWhileClosed = false;
  bool m_announcing = false;  // inside a change notification

  QPointer<QItemSelectionModel> m_selection;
  std::function<bool()> m_leaveGuard;
  bool m_syncing = false;
};

}  // namespace vm

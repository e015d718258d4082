#pragma once
// The recipient rows as the tree shows them: a marker column (the focused
// row), "号码" with the valid or invalid image, and "姓名"; odd rows tinted.

#include <QAbstractTableModel>
#include <QIcon>

#include "sms/SmsNumbers.h"

namespace vm {

class SmsRecipientModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { MarkerColumn, NumberColumn, NameColumn, ColumnCount };

  explicit SmsRecipientModel(RecipientList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Call around every change of the list.
  void beginChange() { beginResetModel(); }
  void endChange() { endResetModel(); }
  void setFocusedRow(int row);

  static QIcon ValidIcon();
  static QIcon InvalidIcon();
  static QIcon FocusIcon();

 private:
  RecipientList& FList;
  int FFocusedRow = -1;
};

}  // namespace vm

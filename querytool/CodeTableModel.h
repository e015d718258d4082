#pragma once
// The grid's rows of table code: a read-only snapshot with the six columns
// of the query tool (简称, 省份, 区域, 城市, 电话区号, 邮政编码), centred, and
// every second record banded.

#include "querytool/areacode/CodeTable.h"

#include <QAbstractTableModel>
#include <QColor>

namespace vm {

class CodeTableModel : public QAbstractTableModel {
 public:
  explicit CodeTableModel(QObject* parent = nullptr);

  // Replaces the rows (opening the query); clear() empties it (closing it).
  void setRows(const QList<CodeRow>& rows);
  void clear();
  bool isOpen() const { return m_open; }
  const CodeRow& row(int index) const { return m_rows.at(index); }

  static int columnWidth(int column);
  // Records 2, 4, 6, ... (rows 1, 3, 5, ...) are drawn on this colour, the
  // others on the window colour.
  static QColor bandColour();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QList<CodeRow> m_rows;
  bool m_open = false;
};

}  // namespace vm

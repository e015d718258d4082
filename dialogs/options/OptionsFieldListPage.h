#pragma once
// The options dialog's page of field lists ("tsView"): the fields offered
// and chosen for the grid (page 1), the search (2), fast input (3) and
// similar records (5), with the buttons that move them between and within
// the lists; the search page's result settings and fast input's button to
// its input widths. The dialog stores the chosen fields on apply.

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace vm {

class Database;
class MainWindowServices;

class OptionsFieldListPage : public QWidget {
  Q_OBJECT
 public:
  OptionsFieldListPage(Database& conn, MainWindowServices& main, QWidget* parent = nullptr);

  // Fills the lists of the options page (1, 2, 3 or 5); false for a page
  // that has no field lists.
  bool showLists(int page);
  // The chosen fields, in their order.
  QList<int> chosenFieldIds() const;

  QWidget* Pfind = nullptr;
  QLabel* SrcLabel = nullptr;
  QListWidget* SrcList = nullptr;
  QLabel* DstLabel = nullptr;
  QListWidget* DstList = nullptr;
  QToolButton* IncludeBtn = nullptr;
  QToolButton* IncAllBtn = nullptr;
  QToolButton* ExcludeBtn = nullptr;
  QToolButton* ExAllBtn = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* UpBtn = nullptr;
  QToolButton* DownBtn = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QWidget* PanelFindView = nullptr;
  QComboBox* BoxFindView = nullptr;
  QCheckBox* CBoxfind = nullptr;
  QCheckBox* chkSortSeach = nullptr;
  QWidget* PnlFastInput = nullptr;
  QPushButton* BBtnFastInput = nullptr;

  void IncludeBtnClick();
  void ExcludeBtnClick();
  void IncAllBtnClick();
  void ExcAllBtnClick();
  // Moves the selected items of the focused list: "Top", "Pre", "Next" or
  // "Bott"; "请选择列表框" when the focus is not on a list.
  void MoveListItem(const QString& direction);
  void BBtnFastInputClick();

 signals:
  // "高级选项" stored the fast-input choice: its input widths are wanted.
  void fastInputWidthsWanted();

 private:
  void updateMoveButtons();
  // Moves the selected items from `from` to the end of `to`, last first.
  void moveSelected(QListWidget* from, QListWidget* to);
  void moveAll(QListWidget* from, QListWidget* to);

  Database& m_conn;
  MainWindowServices& m_main;
  bool m_filling = false;  // the page sets its boxes: nothing is written back
};

}  // namespace vm

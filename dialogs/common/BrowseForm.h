#pragma once
// The browser base form: an action toolbar, a search box and a read-only
// grid over a dataset. It binds no action; descendants connect the ones
// they use and hide the rest.

#include "dialogs/common/BaseForm.h"
#include "platform/ui/FilterCondition.h"

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class QWidget;

namespace vm {

class DatasetModel;

class BrowseForm : public BaseForm {
  Q_OBJECT
 public:
  explicit BrowseForm(QWidget* parent = nullptr);

  // The search box's text colour while it shows its hint (clMedGray).
  static QColor HintColor();
  bool SearchHintShown() const { return m_hintShown; }

  QWidget* Panel3 = nullptr;
  QWidget* BXDockBrowse = nullptr;
  QToolBar* bxbarAction = nullptr;
  QToolButton* BXSItemSet = nullptr;  // "设置": actSetSeach, actSetGrid
  QWidget* bxToolWinSeach = nullptr;
  QLineEdit* BtnEdtSeach = nullptr;
  QAction* BtnEdtSeachButton = nullptr;  // the box's button at its left
  QPushButton* btnSeach = nullptr;
  QTableView* cxGridDB = nullptr;
  QLabel* cxGridFooter = nullptr;  // the grid's footer: its row count

  QAction* actSelect = nullptr;
  QAction* actInsert = nullptr;
  QAction* actEdit = nullptr;
  QAction* actDelete = nullptr;
  QAction* actPrint = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actSet = nullptr;
  QAction* actSetGrid = nullptr;
  QAction* actSetSeach = nullptr;
  QAction* actExit = nullptr;

  const FilterNode& gridFilter() const { return m_gridFilter; }

 protected:
  // The grid's model; the footer follows its row count.
  void setGridModel(DatasetModel* model);

  void BtnEdtSeachClick();
  void BtnEdtSeachEditing();
  // Opens the grid's filter builder.
  virtual void BtnEdtSeachPropertiesButtonClick();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void clearSearchHint();
  void updateFooter();

  bool m_hintShown = true;
  FilterNode m_gridFilter;
};

}  // namespace vm

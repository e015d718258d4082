#pragma once
// "查看权限信息": the query rights of one rights group, as ticks on the
// employees of a department tree (departments follow their employees).
// "应用" stores the ticked employees; it waits until the tree is filled, so
// a half-read tree never replaces the stored rights.

#include "dialogs/common/BaseForm.h"

class QPushButton;
class QTreeWidgetItem;

namespace vm {

class CheckTreeView;

class QueryRightsDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit QueryRightsDialog(QWidget* parent = nullptr);

  QString FModuleID;

  CheckTreeView* VSTreeQuery;
  QPushButton* btnApply;
  QPushButton* btnClose;

  // Whether the tree has been filled completely.
  bool filled() const { return m_filled; }

  void btnApplyClick();
  void btnCloseClick();

 signals:
  void treeFilled();

 protected:
  void FormShow() override;

 private:
  void paintTexts();
  bool m_started = false;
  bool m_filled = false;
};

}  // namespace vm

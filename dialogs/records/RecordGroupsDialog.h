#pragma once
// "分组选择窗口": the whole group tree with a check box at every group, the
// record's groups ticked. "确认" makes exactly the ticked groups the
// record's groups at once (one transaction) and puts their captions, joined
// by "/", into the client query's ClassView, where the editor's save keeps
// it. Opened from the details window it only shows the groups (SetViewOnly).
#include "dialogs/common/BaseForm.h"

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class QWidget;

namespace vm {

class GradientBanner;
class CheckTreeView;

class RecordGroupsDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit RecordGroupsDialog(QWidget* parent = nullptr);

  // The record whose groups are shown (the opener sets it: the main
  // window's current record).
  QString FClientID;
  // Hides "确认": the groups can be looked at, not changed.
  void SetViewOnly(bool viewOnly);

  GradientBanner* PaintBox;
  QLabel* Label1;
  QLabel* Label2;
  CheckTreeView* CheckTree;
  QPushButton* BtnYes;
  QPushButton* BtnClose;

  void FillTree(const QString& rootCaption);
  void CheckRecordGroups(const QString& clientId);
  void BtnYesClick();
  void BtnCloseClick();
  // The group node with this id (first in tree order), or null.
  QTreeWidgetItem* nodeOfGroup(int id) const;

 protected:
  void FormShow() override;

 private:
  bool m_filled = false;
};

}  // namespace vm

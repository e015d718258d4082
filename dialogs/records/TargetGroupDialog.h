#pragma once
// "分组选择窗口": the batch window's group chooser. Every group is a check box
// under the root "总目录", which may not be chosen. After QDialog::Accepted
// the opener reads FClassIDs (the checked groups' IDs in tree order) and
// FClassCaptions (their captions joined by "/").

#include "dialogs/common/BaseForm.h"

#include <QStringList>

class QPushButton;

namespace vm {

class GradientBanner;
class CheckTreeView;

class TargetGroupDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit TargetGroupDialog(QWidget* parent = nullptr);

  QStringList FClassIDs;
  QString FClassCaptions;

  GradientBanner* PaintBox;
  CheckTreeView* CheckTree;
  QPushButton* btnYes;
  QPushButton* btnClose;

  void BtnYesClick();
  void BtnCloseClick();

 protected:
  void FormShow() override;

 private:
  bool m_filled = false;
};

}  // namespace vm

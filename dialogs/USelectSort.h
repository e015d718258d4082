#pragma once
// "分组选择窗口": the batch window's group chooser. Every group is a check box
// under the root "总目录", which may not be chosen. After QDialog::Accepted
// the opener reads FClassIDs (the checked groups' IDs in tree order) and
// FClassCaptions (their captions joined by "/").

#include "dialogs/Ubase.h"

#include <QStringList>

class QPushButton;

namespace vm {

class GradientBanner;
class TmbCheckTreeView;

class TFSelectSort : public TFbase {
  Q_OBJECT
 public:
  explicit TFSelectSort(QWidget* parent = nullptr);

  QStringList FClassIDs;
  QString FClassCaptions;

  GradientBanner* PaintBox;
  TmbCheckTreeView* CheckTree;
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

#pragma once
// "号码段信息": assembles the active prefix list from the four carrier
// lists. Ticking a carrier merges its prefixes, unticking removes them;
// "应用" stores the list as the active one and closes with OK, "关闭" stores
// no list (the ticks are stored as they change).

#include <array>

#include "dialogs/common/BaseForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace vm {

class PrefixRulesDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit PrefixRulesDialog(QWidget* parent = nullptr);

  // The list stored by "应用".
  const QString& Result() const { return FResult; }

  QGroupBox* GroupBox3;
  QListWidget* lstNumber;
  QLabel* lblCount;
  std::array<QCheckBox*, 4> chk{};       // chk1..chk4
  std::array<QPushButton*, 4> BitBtn{};  // BitBtn1..BitBtn4
  QPushButton* btnDelete;
  QPushButton* btnClearNum;
  QPushButton* btnOK;
  QPushButton* btnClose;

 protected:
  void FormShow() override;

 private:
  void CarrierToggled(int carrier, bool ticked);
  void btnClearNumClick();
  void btnOKClick();

  QString FResult;
};

}  // namespace vm

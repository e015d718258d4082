#pragma once
// The custom sort dialog "选择排序窗口": up to four sort keys, each a check
// box enabling its field box and its direction box. "确定(&A)" stores the
// terms in the main window's sort terms; "取消(&C)" leaves them. The opener
// rebuilds CurrentOrderBy in both cases (ShowSortOrderDialog).

#include "core/view/SortTerms.h"
#include "dialogs/common/BaseForm.h"

#include <array>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vm {

class MainWindowServices;

class CustomSortDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit CustomSortDialog(MainWindowServices& services, QWidget* parent = nullptr);

  // The terms of the checked keys, in the form BuildOrderBy reads. Sets *ok
  // false (and returns empty) when a checked key has no field chosen.
  QString BuildSortClause(bool* ok = nullptr) const;

  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  QComboBox* ComboBox3;
  QComboBox* ComboBox4;
  QComboBox* cbb1;
  QComboBox* cbb2;
  QComboBox* cbb3;
  QComboBox* cbb4;
  QPushButton* btnYes;
  QPushButton* btnCancel;

 protected:
  void FormShow() override;
  void FormClose(CloseAction& action) override;

 private:
  struct Key {
    QCheckBox* check;
    QComboBox* field;
    QComboBox* direction;
  };
  std::array<Key, 4> keys() const;
  // Enables a key's field and direction boxes exactly when it is checked.
  void CheckBoxClick(const Key& key);
  void btnYesClick();
  void btnCancelClick();

  MainWindowServices& m_services;
  QList<SortField> m_fields;  // parallel to the entries of the field boxes
  bool m_filled = false;
};

// Shows the dialog modally over `parent` and frees it; whatever the answer,
// CurrentOrderBy is then rebuilt from the terms the main window holds.
// Returns the dialog's result.
int ShowSortOrderDialog(MainWindowServices& services, QWidget* parent = nullptr);

}  // namespace vm

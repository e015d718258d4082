#pragma once
// The advanced search "高级查询": refills the main window's customer view
// with the records whose registration date, birthday or anniversary falls
// on a day, in a month, in a year or in a period, or runs the main window's
// key-word search from its own box. It stays above the main window; each
// search replaces the view's statement and closing leaves the last one.

#include "core/view/DateSearch.h"
#include "dialogs/common/BaseForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vm {

class MainWindowServices;

class AdvancedSearchDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit AdvancedSearchDialog(MainWindowServices& services, QWidget* parent = nullptr);

  // The date column the conditions test (FDateField).
  QString dateField() const { return FDateField; }
  // The search the date boxes describe now.
  DateSearch currentSearch() const;
  // A date edit shows this date as a blank: no date chosen.
  static QDate emptyDate();

  // " 按关键字查询 "
  QComboBox* Edtkey;
  QAction* EdtkeyButton;  // the box's search button
  // " 按时间查询 "
  QComboBox* cbox_Field;
  QRadioButton* cxRBtnDay;
  QRadioButton* cxRtnMonth;
  QRadioButton* cxRBtnYear;
  QRadioButton* cxRBtnDate;
  QRadioButton* cxRBtnAll;
  QLabel* cxLbS;
  QLabel* cxLbE;
  QDateEdit* cxDESDay;
  QDateEdit* cxDEEDay;
  QComboBox* cxCboxYear;
  QComboBox* cxCboxMonth;
  // " 按金额查询 ": they only enable each other; no search reads them.
  QCheckBox* cxCBoxAmount;
  QComboBox* cxCboxAmountOp;
  QDoubleSpinBox* cxCalcAmount;
  QCheckBox* cxCBoxKeep;
  QComboBox* cxCboxKeepOp;
  QDoubleSpinBox* cxCalcKeep;
  // PnlB
  QPushButton* cxBtnYes;
  QPushButton* cxBtnDAll;
  QPushButton* cxBtnClose;

 protected:
  void FormShow() override;
  void FormClose(CloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildKeywordGroup(QGroupBox* group);
  void buildDateGroup(QGroupBox* group);
  void buildFeeGroup(QGroupBox* group);

  void cbox_FieldPropertiesChange(int index);
  void cxRBtnDayClick();
  void cxRtnMonthClick();
  void cxRBtnYearClick();
  void cxRBtnDateClick();
  void cxRBtnAllClick();
  void cxCBoxAmountClick();
  void cxCBoxKeepClick();
  void cxBtnYesClick();
  void cxBtnDAllClick();
  // Enter in the key-word box or its button: the main window's search.
  void EdtkeyPropertiesButtonClick();

  void hideDateBoxes();
  void place(QWidget* widget, int left);  // on the mode row, shown
  // A label of the mode row, as wide as the room before its box.
  void placeLabel(QLabel* label, const QString& text, int left, int boxLeft);
  // The years of FDateField into the year box, with its text empty.
  void FillDateLists();
  // A box's number when its text is complete; 0 otherwise.
  static int boxNumber(const QComboBox* box);

  MainWindowServices& m_services;
  QString FDateField = QStringLiteral("InputDate");
};

}  // namespace vm

#pragma once
// The options dialog's reminder and prompt page ("tsmsg"): every control
// writes its option the moment it changes. Its yes/no program options the
// dialog fills and writes with those of the other pages.

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;

namespace vm {

class Database;

class OptionsReminderPage : public QWidget {
  Q_OBJECT
 public:
  explicit OptionsReminderPage(Database& conn, QWidget* parent = nullptr);

  // Shows the options as they stand; nothing is written back meanwhile.
  void fill();

  QComboBox* cbbDayContact = nullptr;
  QSpinBox* SEditDays = nullptr;
  QComboBox* cboxRemindPage = nullptr;
  QCheckBox* chkWav = nullptr;
  QLineEdit* edtWav = nullptr;
  QPushButton* btnWavOpen = nullptr;
  QMenu* pmwav = nullptr;
  QAction* N5 = nullptr;
  QAction* N2 = nullptr;
  QCheckBox* CheckBoxRemind = nullptr;
  QCheckBox* chkCnBirthday = nullptr;
  QSpinBox* seCloseTime = nullptr;
  QCheckBox* CheckBoxViewMessage = nullptr;
  QCheckBox* chkNoSort = nullptr;
  QCheckBox* chkmob = nullptr;
  QCheckBox* chkSameNumber = nullptr;
  QCheckBox* chkMobileValid = nullptr;

  void cbbDayContactChange(int index);
  void N5Click();
  void N2Click();

 private:
  Database& m_conn;
  bool m_filling = false;
};

}  // namespace vm

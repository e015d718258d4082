#pragma once
// The options dialog's general page ("tsForm"): which editor pages show,
// start-up and tray options, the window caption and the customer-number
// rule. The editor pages, the photo panel, the start page and 开机自动运行
// are written the moment they change; the caption and numbering when the
// dialog applies the page. Its yes/no program options the dialog fills and
// writes with those of the other pages.

#include "dialogs/common/MainWindowServices.h"

#include <QList>
#include <QWidget>

#include <utility>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vm {

class Database;

class OptionsGeneralPage : public QWidget {
  Q_OBJECT
 public:
  OptionsGeneralPage(Database& conn, MainWindowServices& main, QWidget* parent = nullptr);

  // Shows the options as they stand; nothing is written back meanwhile.
  // "自定义名片" is enabled when a card designer is there to open.
  void fill(bool canDesignCards);
  // Stores the caption and the numbering rule; false (nothing stored) when
  // the rule is refused, with a message. Throws DbError.
  bool apply();

  QCheckBox* CheckBoxNormal = nullptr;
  QCheckBox* CheckBoxPerson = nullptr;
  QCheckBox* CheckBoxCo = nullptr;
  QCheckBox* CheckBoxInput = nullptr;
  QCheckBox* CheckBoxCard = nullptr;
  QCheckBox* CheckBoxDetail = nullptr;
  QCheckBox* CheckBoxContact = nullptr;
  QCheckBox* chkAttachment = nullptr;
  QCheckBox* CheckBoxImage = nullptr;
  QCheckBox* CheckBoxUDisk = nullptr;
  QComboBox* BoxDefaultViewPage = nullptr;
  QCheckBox* chkSplash = nullptr;
  QCheckBox* CheckBoxUpdate = nullptr;
  QCheckBox* chkAutoStart = nullptr;
  QCheckBox* chkStartLoad = nullptr;
  QCheckBox* chkCloseToIcon = nullptr;
  QCheckBox* chkMinToIcon = nullptr;
  QCheckBox* chkViewSysNode = nullptr;
  QPushButton* BitBtnCardSet = nullptr;
  QLineEdit* edtCaption = nullptr;
  QLineEdit* edtAutoID = nullptr;
  QLineEdit* edtIDcount = nullptr;
  QToolButton* btnAutoIdRead = nullptr;
  QToolButton* btnIdCount = nullptr;

  void chkAutoStartClick(bool checked);
  void btnAutoIdReadClick();

 signals:
  // "自定义名片".
  void cardDesignerWanted();

 private:
  QList<std::pair<QCheckBox*, MainWindowServices::EditorPage>> pageBoxes() const;

  Database& m_conn;
  MainWindowServices& m_main;
  bool m_filling = false;
};

}  // namespace vm

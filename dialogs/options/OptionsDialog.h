#pragma once
// The options dialog "选项": a tree of eight pages on the left. Most
// controls write their option (or the main window's state) the moment they
// change; the general page's caption and numbering, and the field lists,
// are stored by "应用(&S)" for the page showing. An apply that fails says
// why and keeps the dialog open with nothing of it stored.
//
// The pages are built in files of their own: UsetGeneral (general page),
// UsetRemind (reminders and prompts), UsetFields (field lists, field grid
// and dictionary page).

#include "core/app/ProgramOptions.h"
#include "dialogs/common/BaseForm.h"
#include "dialogs/common/MainWindowServices.h"

#include <QPointer>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

class Database;
class Dataset;
class DatasetModel;
class DictionaryDialog;

class OptionsDialog : public BaseForm {
  Q_OBJECT
 public:
  // Works on `conn` and the field-settings query `qrySet` (on `conn`).
  OptionsDialog(Database& conn, Dataset* qrySet, MainWindowServices& main, QWidget* parent = nullptr);
  ~OptionsDialog() override;

  // The card designer behind "自定义名片", opened modally with this dialog as
  // owner; the button is disabled while none is set.
  static std::function<void(QWidget* owner)> OpenCardDesigner;

  // Clears the tree and adds the eight nodes, each carrying its page.
  static void FillOptionTree(QTreeWidget* tree);
  // Chooses the node of the page (0..6, 8); false for another number.
  bool selectPage(int page);
  int currentPage() const { return FPage; }
  // On while the dialog is not filling its controls; write-backs wait for it.
  bool isLoaded() const { return FLoaded; }

  // Frame.
  QTreeWidget* tvSelect = nullptr;
  QWidget* pb_Set = nullptr;
  QLabel* lblView = nullptr;
  QStackedWidget* pgc_set = nullptr;
  QWidget* tsForm = nullptr;
  QWidget* tsView = nullptr;
  QWidget* tsBoxList = nullptr;
  QWidget* tsCfield = nullptr;
  QWidget* tsmsg = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnClose = nullptr;
  QPushButton* Button1 = nullptr;

  // General page.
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

  // Reminder and prompt page.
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

  // Field-list pages.
  QWidget* Pfind = nullptr;
  QLabel* SrcLabel = nullptr;
  QListWidget* SrcList = nullptr;
  QLabel* DstLabel = nullptr;
  QListWidget* DstList = nullptr;
  QToolButton* IncludeBtn = nullptr;
  QToolButton* IncAllBtn = nullptr;
  QToolButton* ExcludeBtn = nullptr;
  QToolButton* ExAllBtn = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* UpBtn = nullptr;
  QToolButton* DownBtn = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QWidget* PanelFindView = nullptr;
  QComboBox* BoxFindView = nullptr;
  QCheckBox* CBoxfind = nullptr;
  QCheckBox* chkSortSeach = nullptr;
  QWidget* PnlFastInput = nullptr;
  QPushButton* BBtnFastInput = nullptr;

  // Field grid page.
  QTableView* cxGridSet = nullptr;
  QToolBar* cxDBNav = nullptr;
  QPushButton* BBtnRstore = nullptr;
  QPushButton* BBtnCClose = nullptr;
  QPushButton* btnListBox = nullptr;

  // Dictionary page.
  QWidget* pnlDict = nullptr;
  QPointer<DictionaryDialog> FDictEditor;

  // Handlers.
  void tvSelectChange(QTreeWidgetItem* node);
  void OKBtnClick();
  void Button1Click();
  void BitBtnCardSetClick();
  void btnAutoIdReadClick();
  void chkAutoStartClick(bool checked);
  void cbbDayContactChange(int index);
  void N5Click();
  void N2Click();
  void IncludeBtnClick();
  void ExcludeBtnClick();
  void IncAllBtnClick();
  void ExcAllBtnClick();
  // Moves the selected items of the focused list: "Top", "Pre", "Next" or
  // "Bott"; "请选择列表框" when the focus is not on a list.
  void MoveListItem(const QString& direction);
  void BBtnFastInputClick();
  void BBtnCCloseClick();
  void BBtnRstoreClick();
  void btnListBoxClick();

 protected:
  void FormShow() override;
  void FormClose(CloseAction& action) override;
  void FormDestroy() override;

 private:
  void buildFrame();
  QWidget* buildGeneralPage();
  QWidget* buildRemindPage();
  QWidget* buildFieldListPage();
  QWidget* buildFieldGridPage();
  QWidget* buildDictPage();
  // The check boxes that edit a yes/no option at once, with their option.
  QList<std::pair<QCheckBox*, bool ProgramOptionsRecord::*>> optionBoxes() const;
  QList<std::pair<QCheckBox*, MainWindowServices::EditorPage>> pageBoxes() const;
  void fillGeneralPage();
  void fillRemindPage();
  // Writes back when loaded.
  void guardedWrite(const std::function<void()>& write);

  void showFieldListPage(int page);
  void showFieldGrid(bool inputWidths);
  void showDictPage();
  void updateMoveButtons();
  // Moves the selected items from `from` to the end of `to`, last first.
  void moveSelected(QListWidget* from, QListWidget* to);
  void moveAll(QListWidget* from, QListWidget* to);
  QList<int> chosenFieldIds() const;
  void closeQrySet();
  void postQrySet();

  // The page's stores; throws DbError, false when refused with a message.
  bool applyGeneralPage();
  void applyPage();

  Database& m_conn;
  Dataset* m_set;
  MainWindowServices& m_main;
  DatasetModel* m_gridModel = nullptr;
  int FPage = 0;
  bool FLoaded = true;
};

// The open options dialog, if any.
extern QPointer<OptionsDialog> Fset;

// The commands "选项" and "查找参数设置": a new dialog into Fset (through
// the window's registered factory), shown modally on `page`, freed after.
int ShowOptionsDialog(int page = 0);
// The print dialog's "打印设置": a non-modal dialog owned by `owner`, made
// only when none is open.
void OpenOptionsDialogFrom(QWidget* owner);

}  // namespace vm

#pragma once
// The options dialog "选项": a tree of eight pages on the left. Most
// controls write their option (or the main window's state) the moment they
// change; the general page's caption and numbering, and the field lists,
// are stored by "应用(&S)" for the page showing. An apply that fails says
// why and keeps the dialog open with nothing of it stored.
//
// Each page is a widget of its own (OptionsGeneralPage, OptionsFieldListPage,
// OptionsFieldGridPage, OptionsDictionaryPage, OptionsReminderPage) that the
// dialog shows, fills and applies; the yes/no program options of all pages
// the dialog fills and writes itself.

#include "core/app/ProgramOptions.h"
#include "dialogs/common/BaseForm.h"
#include "dialogs/common/MainWindowServices.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

class Database;
class Dataset;
class OptionsDictionaryPage;
class OptionsFieldGridPage;
class OptionsFieldListPage;
class OptionsGeneralPage;
class OptionsReminderPage;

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

  // General (page 0) and reminders (8).
  OptionsGeneralPage* general = nullptr;
  OptionsReminderPage* reminders = nullptr;
  // Field lists (pages 1, 2, 3, 5), field grid (4, and 3's input widths),
  // dictionary (6).
  OptionsFieldListPage* fieldLists = nullptr;
  OptionsFieldGridPage* fieldGrid = nullptr;
  OptionsDictionaryPage* dictionary = nullptr;

  // Handlers.
  void tvSelectChange(QTreeWidgetItem* node);
  void OKBtnClick();
  void Button1Click();

 protected:
  void FormShow() override;
  void FormClose(CloseAction& action) override;
  void FormDestroy() override;

 private:
  void buildFrame();
  void buildPages();
  // The check boxes of the pages that edit a yes/no option at once, with
  // their option.
  QList<std::pair<QCheckBox*, bool ProgramOptionsRecord::*>> optionBoxes() const;
  // Writes back when loaded.
  void guardedWrite(const std::function<void()>& write);

  void showFieldListPage(int page);
  void showFieldGrid(bool inputWidths);

  // The page's stores; throws DbError.
  void applyPage();

  Database& m_conn;
  Dataset* m_set;
  MainWindowServices& m_main;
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

#pragma once
// The import wizard "导入向导": customers from a spreadsheet (.xls, .xlsx)
// or comma-separated text, through seven pages: kind of file, file, field
// mapping, duplicate rules, records to add and duplicates to update, the
// target group, and the run. The work of each step is in core/Import*.

#include "core/import/ImportDuplicates.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportRun.h"
#include "core/import/ImportTable.h"
#include "core/users/Session.h"
#include "dialogs/common/WizardFrame.h"

#include <QTreeWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QProgressBar;
class QRadioButton;

namespace vm {

class Database;
class ImportRecordModel;
class CheckTreeView;

// One of the two field lists of the mapping page. A drag carries the index
// of the item pressed in the list it started from; a drop from the other
// list is handed to the wizard.
class ImportFieldList : public QTreeWidget {
  Q_OBJECT
 public:
  static const QString kMimeType;
  explicit ImportFieldList(QWidget* parent = nullptr);
  int pressedIndex() const { return m_pressed; }

 signals:
  // A drop of the other list's pressed item onto `targetIndex` (-1: no item).
  void fieldDropped(ImportFieldList* source, int sourceIndex, int targetIndex);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

 private:
  int m_pressed = -1;
};

class ImportWizard : public WizardFrame {
  Q_OBJECT
 public:
  ImportWizard(Database& conn, const Session& session, QWidget* parent = nullptr);
  ~ImportWizard() override;

  // Tests: called on the thread that lets go of rows the wizard no longer
  // needs (the file's, the lists'), as it begins.
  static void SetLetGoHookForTests(std::function<void()> hook);

  // Files the marked records under the groups named in their ClassView
  // (the main window's automatic groups). Unset: the wizard does it itself
  // for administrators.
  // Fills the missing pinyin initials of the records the last run added
  // (the main window's command); "自动添加姓名首字拼音" is offered after a
  // run when set.
  void setInitialsHandler(std::function<void()> handler) { m_initials = std::move(handler); }
  // A run has written records (or tried to): the opener shows the groups'
  // new counts.
  bool importRan() const { return m_imported; }

  // Page 0
  QListWidget* ListBoxFile;
  QLabel* LabelRead;
  // Page 1
  QPushButton* BtnBrowse;
  QLineEdit* EditFileName;
  QLabel* Label8;
  // Page 2
  ImportFieldList* ListViewOld;
  ImportFieldList* ListViewNew;
  QPushButton* BtnAutoMap;
  QPushButton* BtnClearMap;
  QPushButton* btnViewDemo;
  // Page 3
  QCheckBox* CBoxRule[RuleCount];  // CBoxNameCheck .. CBoxCoAddrCheck
  QCheckBox* CBoxIsCheck;
  QLabel* Label4;
  // Page 4
  QGroupBox* GroupBoxNew;
  // Each item: the row's name, its row of the file (ImportRecordModel::RowRole)
  // and its check box.
  QListView* CListBoxNewRecord;
  QPushButton* BtnNewAS;
  QPushButton* BtnNewAU;
  QGroupBox* GroupBoxReport;
  QListView* CListBoxReportRecord;
  QPushButton* BtnReportAS;
  QPushButton* BtnReportAU;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QLabel* lblReplaceRead;
  // Page 5
  QRadioButton* rbSortAuto;
  QRadioButton* rbSortCostom;
  CheckTreeView* CheckTVSort;
  // Page 6
  QLabel* LabelFinish;
  QProgressBar* GaugeF;
  QPushButton* btnCheckPY;
  // The rows the run left out, each with its field and reason, and the
  // button that saves that list as a file.
  QListWidget* lstRefused;
  QPushButton* btnSaveRefused;

  int FFileKind = 1;       // 1 spreadsheet, 2 comma-separated text
  int FDuplicateMode = 1;  // 1 update, 2 append
  int FGroupMode = 1;      // 1 automatic groups, 2 the checked group

  const ImportTable& table() const { return m_table; }
  const ImportMapping& mapping() const { return m_mapping; }

  void ListBoxFileClick();
  void BtnBrowseClick();
  void BtnAutoMapClick();
  void BtnClearMapClick();
  void btnViewDemoClick();
  // A drop on a list: `source` is the other list, its item sourceIndex.
  void ListViewNewDragDrop(int oldIndex, int localIndex);
  void ListViewOldDragDrop(int localIndex);

 protected:
  bool CanLeavePage(int FromPage, int ToPage) override;
  void ChangePage(int FromPage, int ToPage) override;
  void btnExitClick() override;
  void btnHelpClick() override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildPages();
  void InitRuleCaptions();
  void ReadFile();
  void FillLists();
  // Runs the duplicate check beside the window's loop; false when the user
  // stopped it.
  bool CheckDuplicatesBeside();
  void CheckDuplicatesStep();
  void FillGroupTree(CheckTreeView* tree, const QString& rootCaption);
  void RunImport();
  void ShowRefusals(const QList<ImportRefusal>& refusals);
  void SaveRefusals();
  // The import's target group on page 5 (0: none checked).
  int CheckedGroupId() const;
  bool askStop();

  Database& m_conn;
  Session m_session;
  ImportTable m_table;
  ImportMapping m_mapping;
  std::function<void()> m_initials;
  bool m_started = false;
  bool m_imported = false;  // a finished run; only reading the file again allows another
  QString m_resultText;
  QList<ImportRefusal> m_refusals;
  bool m_mayUpdate = false;
  // The last duplicate check, shown by the records page.
  DuplicateResult m_checked;
  bool m_checkedNamed = false;
  QString m_checkError;
  ImportRecordModel* m_newRecords = nullptr;
  ImportRecordModel* m_reportRecords = nullptr;
};

}  // namespace vm

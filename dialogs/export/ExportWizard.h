#pragma once
// The export wizard "导出向导": customer records written as a workbook
// (opened in the desktop's spreadsheet program), as comma-separated text or
// as an e-mail list for mass mailing, through three pages: the form, the
// records and fields, and the run. The work is in core/Export*.
//
// Opened modally by the main window's "导出数据..." after the export right:
//   ExportWizard w(*DM->ADOCM, services, parent); w.exec();

#include "core/export/ExportRun.h"
#include "dialogs/common/WizardFrame.h"

#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QRadioButton;

namespace vm {

class Database;
class MainWindowServices;
class CheckTreeView;

class ExportWizard : public WizardFrame {
  Q_OBJECT
 public:
  ExportWizard(Database& conn, MainWindowServices& services, QWidget* parent = nullptr);

  // Stands in for the save dialog: given the default name and the filter,
  // returns the chosen file name (empty: cancelled).
  using SaveFileNameProvider = std::function<QString(const QString& defaultName, const QString& filter)>;
  void setSaveFileNameProvider(SaveFileNameProvider provider) { m_saveFileName = std::move(provider); }
  // Called between records of a run (tests stop a run from here).
  void setRecordWrittenHook(std::function<void(int done)> hook) { m_recordWritten = std::move(hook); }

  // Page 0
  QListWidget* ListBoxFile;
  QLabel* LabelRead;
  // Page 1
  QRadioButton* RBtnAll;
  QRadioButton* RBtnSelect;
  QRadioButton* RBtnTree;
  QRadioButton* RBtnView;
  CheckTreeView* CTree;
  QListWidget* CheckLBoxField;
  QPushButton* BtnSelect;
  QPushButton* BtnUnSelect;
  QPushButton* btnSaveList;
  // Page 2
  QLabel* LabelFinish;
  QProgressBar* GaugeF;
  QPushButton* btnViewFolder;

  int FExportKind = 3;  // 3 workbook, 4 comma text, 7 e-mail list
  int FScope = 1;       // 1 all, 2 selected rows, 3 the grid's rows, 4 checked groups
  QString FExportFileName;  // the last file written
  QStringList FieldNames;   // OldFieldName of each item of CheckLBoxField

  // The outcome of the last run: true when it wrote its file.
  bool lastRunWorked() const { return m_lastRunWorked; }

  void ListBoxFileClick();
  void FillGroupTree(CheckTreeView* tree, const QString& rootCaption);
  void btnSaveListClick();
  void btnViewFolderClick();

  // "蓝栎客户管理_yy_mmdd" for today.
  static QString DefaultFileName();

 protected:
  void ChangePage(int FromPage, int ToPage) override;
  void btnExitClick() override;
  void btnHelpClick() override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildPages();
  void FillFieldList();
  void setScope(int scope);
  void RunExport();
  bool Export(ExportKind kind);
  bool runToEnd(ExportRun& run);
  QString askFileName(const QString& filter, const QString& extension);
  ExportSelection selection() const;

  Database& m_conn;
  MainWindowServices& m_services;
  SaveFileNameProvider m_saveFileName;
  std::function<void(int)> m_recordWritten;
  bool m_started = false;
  bool m_lastRunWorked = false;
  QString m_finishNote;  // said in place of the plain "finished" text
};

}  // namespace vm

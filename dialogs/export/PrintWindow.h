#pragma once
// The print dialog "打印": the user chooses which customers to print (all,
// the rows selected in the grid, the grid's rows, or the records of checked
// groups), up to four sort keys and a template of the report folder, then
// previews the report (and prints it or saves a PDF from there) or designs
// the template.
//
// The dialog gets what it needs when it is made: the connection, the user,
// the print query, the grid's statement and its selected IDs.

#include "core/export/PrintStatements.h"
#include "core/users/Session.h"
#include "platform/report/ReportTemplate.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;
class QWidget;

namespace vm {

class Database;
class Dataset;
class CheckTreeView;

struct PrintDialogInputs {
  Database* db = nullptr;
  Session session;
  Dataset* qryPrint = nullptr;  // DM->QryPrint: left open with the last previewed records
  QString gridSql;              // the grid's statement as it stands (scope 3)
  QStringList selectedIds;      // the grid's selected ClientIDs (scope 2)
  QString selectedResultSql;    // or the grid's whole result, selected (scope 2)
  QString reportFolder;         // the templates' folder, ending in '/'
};

// The inputs as the program holds them: the data module's connection and
// print query, the logged-in user, the grid's statement and the templates'
// folder of the program folder, with the grid's selected IDs.
PrintDialogInputs PrintInputsFromProgram(const QStringList& selectedIds, const QString& selectedResultSql = {});

class PrintWindow : public QDialog {
  Q_OBJECT
 public:
  explicit PrintWindow(PrintDialogInputs inputs, QWidget* parent = nullptr);
  ~PrintWindow() override;

  // How the preview and designer windows are shown; exec() unless a test
  // replaces it.
  static std::function<void(QDialog*)> ShowModal;
  // Opens the options dialog non-modally with this dialog as owner; set by
  // the options dialog's unit. Without it "打印设置" is disabled.
  static std::function<void(QWidget* owner)> OpenOptionsDialog;

  int FScope = 1;

  void ListTemplates(const QString& folder, QComboBox* box);
  void FillGroupTree();
  QString BuildOrderBy() const;
  static QString BuildClientIdFilter(const QStringList& ids) { return vm::BuildClientIdFilter(ids); }

  // The print query's statement for the chosen scope and keys; empty when
  // a message stopped it (nothing selected, no group, no record).
  QString PrintStatement();
  // Sets and opens the print query for the chosen scope; false when a
  // message stopped it or the database refused (the error was shown).
  bool OpenPrintQuery();
  // The template chosen in CBoxReport; false (the name and the reason
  // shown) when it cannot be read.
  bool LoadChosenTemplate(report::ReportTemplate* out);

  void BBtnReviewClick();
  void BBtnDesignClick();

  // The check boxes and boxes of the sort keys, 0-based.
  QCheckBox* keyCheck(int key) const { return m_checks[key]; }
  QComboBox* keyField(int key) const { return m_fields[key]; }
  QComboBox* keyDirection(int key) const { return m_directions[key]; }
  // The field names parallel to the field boxes' entries.
  QStringList sortFieldNames() const { return m_sortFieldNames; }
  // The IDs of the checked groups, in tree order.
  QList<int> checkedGroups() const;

  QWidget* PaintBox;
  QLabel* Label1;
  QLabel* Label2;
  QWidget* PnlSelect;
  QRadioButton* RBtnAll;
  QRadioButton* RBtnTree;
  QRadioButton* RBtnView;
  QRadioButton* RBtnSelect;
  CheckTreeView* CTree;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  QComboBox* ComboBox3;
  QComboBox* ComboBox4;
  QComboBox* ComboBox11;
  QComboBox* ComboBox21;
  QComboBox* ComboBox31;
  QComboBox* ComboBox41;
  QComboBox* CBoxReport;
  QPushButton* BBtnReview;
  QPushButton* BBtnDesign;
  QPushButton* BBtnSet;
  QPushButton* BBtnExit;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FillSortFields();
  void setScope(int scope);
  void addGroups(QTreeWidgetItem* parent, const QList<PrintGroup>& groups);
  QString templatePath() const;

  PrintDialogInputs m_in;
  bool m_shown = false;
  QStringList m_sortFieldNames;
  QCheckBox* m_checks[4];
  QComboBox* m_fields[4];
  QComboBox* m_directions[4];
};

}  // namespace vm

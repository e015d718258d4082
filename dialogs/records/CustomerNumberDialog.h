#pragma once
// "添加编号": gives customer records their numbers, or clears them, for all
// records, the rows selected in the grid, the grid's rows or the records of
// checked groups. The rule (pattern and counter) lives in ProgramOptions;
// "应用规则" changes it at once and the main window stores it when it closes.
// The database work is core/numbering/CustomerNumbering.

#include "core/numbering/CustomerNumbering.h"
#include "dialogs/common/BaseForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace vm {

class Database;
class Dataset;
class MainWindowServices;
class CheckTreeView;

class CustomerNumberDialog : public BaseForm {
  Q_OBJECT
 public:
  // `viewQuery` is the grid's query (its statement is scope 3).
  CustomerNumberDialog(Database& conn, MainWindowServices& main, Dataset* viewQuery, QWidget* parent = nullptr);

  QLineEdit* edtAutoID;
  QLineEdit* edtIDcount;
  QToolButton* btnFormatHelp;
  QToolButton* btnCountHelp;
  QPushButton* Button1;  // 应用规则
  QPlainTextEdit* mmoView;
  QRadioButton* RBtnAll;
  QRadioButton* RBtnTree;
  QRadioButton* RBtnView;
  QRadioButton* RBtnSelect;
  CheckTreeView* CTree;
  QComboBox* ComboBox1;   // sort field
  QComboBox* ComboBox11;  // 升序 / 降序
  QCheckBox* chknotnull;
  QPushButton* Button3;  // 添加编号
  QPushButton* Button2;  // 删除编号
  QPushButton* Button4;  // 退出
  QProgressBar* gview;
  QLabel* lblview;

  NumberingScope scope() const { return m_scope; }
  // Transactions of this many rows (tests make them small).
  void setBatchRows(int rows) { m_batchRows = rows; }

  void Button1Click();
  void Button3Click();
  void Button2Click();
  void RBtnTreeClick();
  // The five numbers after `counter`, or why the pattern is refused.
  static void ShowPreview(QPlainTextEdit* memo, const QString& format, qint64 counter);
  void LoadGroupTree(const QString& rootCaption);

 protected:
  void FormShow() override;
  bool FormCloseQuery() override;

 private:
  // The records the buttons work on; false (after saying why) when the
  // scope has none to offer.
  bool buildTarget(NumberingTarget* target);
  void setRunning(bool on);
  void showError(const QString& message);

  Database& m_conn;
  MainWindowServices& m_main;
  Dataset* m_viewQuery;
  NumberingScope m_scope = NumberingScope::All;
  QStringList m_sortFields;  // the field of each entry of ComboBox1
  bool m_started = false;
  bool m_running = false;
  std::atomic<bool> m_stop{false};  // Esc or the close box while numbering
  int m_batchRows = 50000;
};

}  // namespace vm

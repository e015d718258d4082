#pragma once
// "数据字典": the drop-down lists of the editors. The groups and their lists
// form a tree; the chosen list's items are added, changed and deleted here,
// each reaching DICT at once. Used standalone or embedded in the options
// dialog without its header and close button.

#include "core/fields/DictionaryStore.h"
#include "dialogs/common/BaseForm.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

class Database;

class DictionaryDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit DictionaryDialog(Database& conn, QWidget* parent = nullptr);

  // Hides the header and close button and fills `host` as a borderless
  // child.
  void embedIn(QWidget* host);

  // Re-reads the groups and lists; the item list is emptied.
  void FillTree();
  // The chosen list (empty caption while a group or nothing is chosen).
  const DictList& chosenList() const { return FChosen; }

  QWidget* pnlHeader = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QWidget* pnlLeft = nullptr;
  QTreeWidget* tvDict = nullptr;
  QWidget* PaintBox = nullptr;
  QLabel* lblName = nullptr;
  QListWidget* ListBox = nullptr;
  QWidget* pnlbutton = nullptr;
  QPushButton* btnInsert = nullptr;
  QPushButton* btnEdit = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnClose = nullptr;

  void tvDictChange(QTreeWidgetItem* node);
  void btnInsertClick();
  void btnEditClick();
  void btnDeleteClick();

 protected:
  void FormShow() override;

 private:
  // Reloads the chosen list's items; false after showing a database error.
  bool loadItems();
  // Runs a write; false after showing the database's error.
  bool guarded(const std::function<void()>& write);

  Database& m_conn;
  DictList FChosen;
};

}  // namespace vm

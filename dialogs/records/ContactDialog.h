#pragma once
// "联系内容窗口": adds a contact record to a customer or edits one, through
// the contact query (editors bound to its current row). OK posts the row
// and logs the change; "取消(&C)" and the close box discard it.
//
//   auto* dlg = new ContactDialog(owner);
//   dlg->FMode = 1; dlg->FClientID = id; dlg->FClientName = name;
//   dlg->exec();  // frees itself after closing

#include "dialogs/common/BaseForm.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vm {

class Database;
class Dataset;
class FieldBinder;
class RecordConflict;

class ContactDialog : public BaseForm {
  Q_OBJECT
 public:
  // `query` is the contact query to add to or edit (the data module's
  // QryContact when null).
  explicit ContactDialog(QWidget* parent = nullptr, Dataset* query = nullptr);
  ~ContactDialog() override;

  int FMode = 1;  // 1 add, 2 edit the current row
  QString FClientID;
  QString FClientName;

  // The customer's name, or an empty text when there is no such customer.
  static QString GetClientName(Database& conn, const QString& clientId);

  void cxBtnYesClick();
  void cxBtnNoClick();

  QComboBox* cxContactMode;
  QComboBox* cxContactType;
  QComboBox* cxClientType;
  QComboBox* cxContactCourse;
  QDateTimeEdit* cxContactBeginTime;
  QLineEdit* cxContactAddress;
  QPlainTextEdit* cxContactContent;
  QDateTimeEdit* cxNextContactDate;
  QPlainTextEdit* BEdt_NextTaskMatter;
  QPlainTextEdit* cxRemark;
  QDateTimeEdit* cxInputDate;
  QLineEdit* cxCName;
  QPushButton* cxBtnYes;
  QPushButton* cxBtnNo;

 protected:
  void FormShow() override;
  bool FormCloseQuery() override;

 private:
  bool pending() const;
  // Puts the customer's name into the list's name column of the row.
  void showCustomerInList(const QString& name);
  // Shows which text is longer than its column; true when there is one.
  bool refuseOverlongText();
  bool refuseWithoutCustomer();
  // The label of a field's editor, without blanks ("联系内容").
  QString captionOf(const QString& field) const;
  // Reads the row being edited again, so that what another workstation
  // saved since the list was read is what is shown and edited. False, with
  // the user told and the window closing, when it was deleted meanwhile.
  bool readCurrentAgain();
  // A save that met another workstation's change: reload, overwrite or go
  // on editing, as the user chooses. True when the row was written.
  bool resolveSaveConflict(const RecordConflict& conflict);
  void fillLists();
  void showDates();
  QDateTimeEdit* dateTimeEdit(const QString& name, const QString& field);

  Dataset* m_query;
  FieldBinder* m_binder;
  QList<QPair<QDateTimeEdit*, QString>> m_dates;
  bool m_showingDates = false;
};

}  // namespace vm

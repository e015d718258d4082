#pragma once
// "信息": one customer record on three pages, a summary with the photo, a
// text listing of its fields ("复制信息" copies it) and every modifiable
// field in a read-only property grid. Administrators hand the record to
// another owner ("修改所属"); users with the edit right make it public or
// private ("确认(&A)"). Both are written at once; a failed write is shown.
//
// The opener sets FClientID and shows it modally, then frees it
// (ShowRecordDetails).

#include <QDialog>
#include <QPixmap>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace vm {

class Database;
class Dataset;

class RecordDetailsDialog : public QDialog {
  Q_OBJECT
 public:
  // `viewQuery` is the main grid's query: its current record gives the
  // values of the property grid.
  RecordDetailsDialog(Database& conn, Dataset* viewQuery, QWidget* parent = nullptr);

  QString FClientID;

  // The owner as shown (employee ID and department ID).
  QString ownerId() const { return m_ownerId; }
  QString ownerDeptId() const { return m_ownerDeptId; }

  // How a row of the property grid shows its value.
  enum class RowEditor { Text, Date, Memo, GroupButton };
  static RowEditor EditorOfField(const QString& field);

  QTabWidget* pgcInfo;
  QWidget* tsNormal;
  QWidget* tsAllinfo;
  QWidget* tsField;
  QLabel* imgInfo;
  QLabel* lblName;
  QLabel* lblCompany;
  QLabel* lblKmob;
  QLabel* lblMob;
  QLabel* lblkTel;
  QLabel* lblTel;
  QLabel* lblInputDate;
  QLabel* lblLastDate;
  QLabel* lblClassView;
  QLabel* lblRange;
  QLabel* lblAutoID;
  QLabel* lblDept;
  QLabel* lblUserName;
  QCheckBox* chkPublic;
  QPlainTextEdit* mmoInfo;
  QTreeWidget* vGridInfo;  // caption, value; column 0 carries FieldID and the RowEditor
  QPushButton* btnOK;
  QPushButton* btnCancal;
  QPushButton* btnCopy;
  QPushButton* btnEdt;

  void FillFieldGrid(Database& conn, Dataset* viewQuery, QTreeWidget* grid);
  void BuildDetailText(QPlainTextEdit* memo, const QString& clientId);
  void ShowOwner(const QString& userId);

  void pgcInfoChange();
  void btnCopyClick();
  void chkPublicClick();
  void btnEdtClick();
  void btnOKClick();
  // Opens the group chooser of the current record to look at (row ClassView).
  void openGroups();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormShow();
  void showError(const QString& message);
  void showPhoto();

  Database& m_conn;
  Dataset* m_viewQuery;
  QString m_ownerId;
  QString m_ownerDeptId;
  QPixmap m_photo;
  bool m_shown = false;
};

// Opens the details of the record modally through RecordDetailsDialog's registered
// factory and frees them; the result of the modal loop.
int ShowRecordDetails(const QString& clientId);

}  // namespace vm

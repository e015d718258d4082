/*
 * Shows one customer record in a three-page dialog: a summary page, a read-only text listing, and
 * a property grid of editable fields. The constructor builds every page and fills the property
 * grid from the caller's view query at once. The summary and the listing wait for the first show
 * (FormShow), so the opener can set FClientID first. The owner buttons and the public check box
 * write through the shared connection m_conn when clicked, and m_ownerId and m_ownerDeptId keep
 * the owner currently shown. Each database read shows its DbError in a box and leaves the affected
 * widgets empty or at their defaults.
 */
#include "dialogs/records/RecordDetailsDialog.h"

#include "core/app/AppState.h"
#include "core/database/DatabaseHelpers.h"
#include "core/fields/FieldSettings.h"
#include "core/records/RecordDetails.h"
#include "core/users/Session.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/records/RecordGroupsDialog.h"
#include "dialogs/users/OwnerChangeDialog.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

// Column 0 of each property-grid row carries two values under these item roles: the FieldID and
// the RowEditor as an int.
constexpr int kFieldIdRole = Qt::UserRole;
constexpr int kEditorRole = Qt::UserRole + 1;
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0);

// Builds the summary page's larger captions: the font is set to the given point size and weight,
// and a soft shadow is drawn one pixel down and right in translucent black.
QLabel* ShadowLabel(const QString& text, QWidget* parent, int pointSize, bool bold) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  label->setFont(f);
  auto* shadow = new QGraphicsDropShadowEffect(label);
  shadow->setBlurRadius(3);
  shadow->setOffset(1, 1);
  shadow->setColor(QColor(0, 0, 0, 90));
  label->setGraphicsEffect(shadow);
  return label;
}

// A read-only value with a small button beside it.
QWidget* ButtonCell(const QString& value, const QString& hint, QWidget* parent, const std::function<void()>& press) {
  // The edit takes all spare width (stretch 1), and the button sits flush against it with no
  // margins or spacing. The press callback is connected with the cell as context, so the
  // connection ends when the cell is destroyed.
  auto* cell = new QWidget(parent);
  auto* edit = new QLineEdit(value, cell);
  edit->setReadOnly(true);
  edit->setFrame(false);
  edit->setToolTip(hint);
  auto* button = new QToolButton(cell);
  button->setText(QStringLiteral("…"));
  button->setToolTip(hint);
  QObject::connect(button, &QToolButton::clicked, cell, press);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(edit, 1);
  row->addWidget(button);
  return cell;
}

}  // namespace

// Picks the row widget by column name. Remark and CORemark match without regard to case, so
// "remark" also gives Memo. ClassView gives the group button, date columns (as IsDetailDateField
// decides) give Date, and every other column gives Text.
RecordDetailsDialog::RowEditor RecordDetailsDialog::EditorOfField(const QString& field) {
  if (IsDetailDateField(field)) return RowEditor::Date;
  if (field.compare(QLatin1String("Remark"), Qt::CaseInsensitive) == 0 ||
      field.compare(QLatin1String("CORemark"), Qt::CaseInsensitive) == 0)
    return RowEditor::Memo;
  if (field.compare(QLatin1String("ClassView"), Qt::CaseInsensitive) == 0) return RowEditor::GroupButton;
  return RowEditor::Text;
}

// FClientID is still empty here, so only the property grid, which depends on the view query alone,
// is filled in the constructor.
RecordDetailsDialog::RecordDetailsDialog(Database& conn, Dataset* viewQuery, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_viewQuery(viewQuery) {
  setObjectName(QStringLiteral("Finfo"));
  setWindowTitle(QStringLiteral("信息"));

  pgcInfo = new QTabWidget(this);
  pgcInfo->setDocumentMode(false);
  tsNormal = new QWidget;
  tsAllinfo = new QWidget;
  tsField = new QWidget;
  pgcInfo->addTab(tsNormal, QStringLiteral("常    规"));
  pgcInfo->addTab(tsAllinfo, QStringLiteral("详细资料"));
  pgcInfo->addTab(tsField, QStringLiteral("所有字段"));

  // Summary.
  imgInfo = new QLabel(tsNormal);
  imgInfo->setFixedSize(120, 150);
  imgInfo->setAlignment(Qt::AlignCenter);
  imgInfo->setFrameShape(QFrame::StyledPanel);
  lblName = ShadowLabel(QString(), tsNormal, 14, true);
  lblCompany = new QLabel(tsNormal);
  lblKmob = ShadowLabel(QStringLiteral("手机："), tsNormal, 10, false);
  lblMob = ShadowLabel(QString(), tsNormal, 10, false);
  lblkTel = ShadowLabel(QStringLiteral("电话："), tsNormal, 10, false);
  lblTel = ShadowLabel(QString(), tsNormal, 10, false);
  lblInputDate = new QLabel(tsNormal);
  lblLastDate = new QLabel(tsNormal);
  lblClassView = new QLabel(tsNormal);
  lblRange = new QLabel(tsNormal);
  lblAutoID = new QLabel(tsNormal);
  lblDept = new QLabel(tsNormal);
  lblUserName = new QLabel(tsNormal);
  chkPublic = new QCheckBox(QStringLiteral("公开"), tsNormal);
  // Right-to-left puts the box after its caption. With auto-fill on, the green Window colour
  // paints the check box's background.
  chkPublic->setLayoutDirection(Qt::RightToLeft);
  chkPublic->setAutoFillBackground(true);
  QPalette pal = chkPublic->palette();
  pal.setColor(QPalette::Window, kMoneyGreen);
  chkPublic->setPalette(pal);

  auto* head = new QGridLayout;
  head->addWidget(lblName, 0, 0, 1, 2);
  head->addWidget(lblCompany, 1, 0, 1, 2);
  head->addWidget(lblKmob, 2, 0);
  head->addWidget(lblMob, 2, 1);
  head->addWidget(lblkTel, 3, 0);
  head->addWidget(lblTel, 3, 1);
  head->setColumnStretch(1, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(imgInfo);
  top->addLayout(head, 1);
  auto* facts = new QGridLayout;
  const auto fact = [&](int row, int column, const QString& caption, QLabel* value) {
    facts->addWidget(new QLabel(caption, tsNormal), row, column * 2);
    facts->addWidget(value, row, column * 2 + 1);
  };
  fact(0, 0, QStringLiteral("创建时间："), lblInputDate);
  fact(0, 1, QStringLiteral("修改时间："), lblLastDate);
  fact(1, 0, QStringLiteral("隶属分组："), lblClassView);
  fact(1, 1, QStringLiteral("查看权限："), lblRange);
  fact(2, 0, QStringLiteral("编    号："), lblAutoID);
  fact(3, 0, QStringLiteral("所属部门："), lblDept);
  fact(3, 1, QStringLiteral("所属人员："), lblUserName);
  facts->addWidget(chkPublic, 4, 2, 1, 2, Qt::AlignRight);
  facts->setColumnStretch(1, 1);
  facts->setColumnStretch(3, 1);
  auto* normal = new QVBoxLayout(tsNormal);
  normal->addLayout(top);
  normal->addSpacing(8);
  normal->addLayout(facts);
  normal->addStretch();

  // Listing.
  mmoInfo = new QPlainTextEdit(tsAllinfo);
  mmoInfo->setReadOnly(true);
  mmoInfo->setFrameShape(QFrame::NoFrame);
  mmoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* all = new QVBoxLayout(tsAllinfo);
  all->setContentsMargins(0, 0, 0, 0);
  all->addWidget(mmoInfo);

  // Property grid.
  vGridInfo = new QTreeWidget(tsField);
  vGridInfo->setColumnCount(2);
  vGridInfo->setHeaderHidden(true);
  vGridInfo->setRootIsDecorated(false);
  vGridInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vGridInfo->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  auto* fields = new QVBoxLayout(tsField);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->addWidget(vGridInfo);

  btnOK = new QPushButton(QStringLiteral("确认(&A)"), this);
  btnOK->setDefault(true);
  btnCancal = new QPushButton(QStringLiteral("取消(&C)"), this);
  btnCopy = new QPushButton(QStringLiteral("复制信息"), this);
  btnCopy->hide();
  btnEdt = new QPushButton(QStringLiteral("修改所属"), this);
  btnEdt->hide();
  auto* panel = new QHBoxLayout;
  panel->addWidget(btnCopy);
  panel->addWidget(btnEdt);
  panel->addStretch();
  panel->addWidget(btnOK);
  panel->addWidget(btnCancal);
  auto* whole = new QVBoxLayout(this);
  whole->addWidget(pgcInfo, 1);
  whole->addLayout(panel);
  resize(460, 420);

  connect(pgcInfo, &QTabWidget::currentChanged, this, [this] { pgcInfoChange(); });
  connect(btnCopy, &QPushButton::clicked, this, &RecordDetailsDialog::btnCopyClick);
  connect(chkPublic, &QCheckBox::toggled, this, [this] { chkPublicClick(); });
  connect(btnEdt, &QPushButton::clicked, this, &RecordDetailsDialog::btnEdtClick);
  connect(btnOK, &QPushButton::clicked, this, &RecordDetailsDialog::btnOKClick);
  connect(btnCancal, &QPushButton::clicked, this, &QDialog::reject);

  // The grid's values come from the query's current row at construction time. Moving the main grid
  // later does not refresh them.
  FillFieldGrid(conn, viewQuery, vGridInfo);
}

void RecordDetailsDialog::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

void RecordDetailsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs FormShow only on the first show. Showing the dialog again does not reread the record.
  if (m_shown) return;
  m_shown = true;
  FormShow();
}

void RecordDetailsDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The photo is rescaled on each resize, so it follows the label's current content area.
  showPhoto();
}

void RecordDetailsDialog::showPhoto() {
  if (m_photo.isNull()) {
    imgInfo->clear();
    return;
  }
  // KeepAspectRatio fits the picture inside the area. For example, a 600x400 photo in a 120-wide
  // area becomes 120x80 when the height allows it.
  imgInfo->setPixmap(m_photo.scaled(imgInfo->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void RecordDetailsDialog::FormShow() {
  RecordSummary s;
  try {
    // If the read throws, the error is shown and s keeps its default-constructed values. The code
    // below then takes the branch for a record that was not found.
    s = ReadRecordSummary(m_conn, CurrentSession, FClientID);
  } catch (const DbError& e) {
    showError(e.message());
  }
  if (s.found) {
    lblCompany->setText(s.COName);
    lblName->setText(s.ClientName);
    lblMob->setText(s.MobileTel);
    lblTel->setText(s.COTel);
    // The "手机：" and "电话：" captions hide together with empty numbers, so no bare caption is left.
    lblKmob->setVisible(!s.MobileTel.isEmpty());
    lblMob->setVisible(!s.MobileTel.isEmpty());
    lblkTel->setVisible(!s.COTel.isEmpty());
    lblTel->setVisible(!s.COTel.isEmpty());
    lblInputDate->setText(s.InputDate);
    lblClassView->setText(s.ClassView);
    lblRange->setText(s.RangeEdit);
    lblAutoID->setText(s.AutoID);

    {
      // Signals are blocked so setting the stored state does not run chkPublicClick through
      // toggled. toggled fires only on a change, so the explicit chkPublicClick call below sets
      // the caption and colour even when the state stays the same.
      const QSignalBlocker block(chkPublic);
      chkPublic->setChecked(s.IsPublic);
    }
    chkPublicClick();
    // The flag can be changed only with right 103, and then only by a system user or by the
    // record's own owner. btnOKClick writes it only while the box is enabled.
    bool canEdit = CheckRight(CurrentRightModule, 103, false);
    if (!CurrentUserIsSystem && s.UserID != CurrentUserID) canEdit = false;
    chkPublic->setEnabled(canEdit);

    m_ownerId = s.UserID;
    ShowOwner(m_ownerId);
    btnEdt->setVisible(CurrentUserIsSystem);

    // An unreadable picture shows none.
    m_photo = QPixmap();
    // m_photo is reset first, so a record without a photo, or with bytes that fail to load, clears
    // the label rather than keeping an older picture.
    if (!s.Photo.isEmpty()) m_photo.loadFromData(s.Photo);
    showPhoto();
  } else {
    // Nothing to make public: the flag is written only for a record shown.
    chkPublic->setEnabled(false);
  }
  // The modify date and the listing are filled whether or not the record was found.
  lblLastDate->setText(s.LastModifyDate);
  BuildDetailText(mmoInfo, FClientID);
}

void RecordDetailsDialog::ShowOwner(const QString& userId) {
  RecordOwner o;
  try {
    // On a read error, o keeps its defaults, so the labels and m_ownerDeptId take whatever values
    // those defaults hold.
    o = ReadRecordOwner(m_conn, userId);
  } catch (const DbError& e) {
    showError(e.message());
  }
  lblUserName->setText(o.Name);
  lblDept->setText(o.DeptName);
  m_ownerDeptId = o.DeptID;
}

void RecordDetailsDialog::BuildDetailText(QPlainTextEdit* memo, const QString& clientId) {
  // Repaints are held off while the memo is cleared and refilled. The catch makes sure they are
  // turned back on even when the read fails, which leaves the memo empty.
  memo->setUpdatesEnabled(false);
  memo->clear();
  try {
    memo->setPlainText(BuildDetailLines(m_conn, CurrentSession, clientId).join(QLatin1Char('\n')));
  } catch (const DbError& e) {
    showError(e.message());
  }
  memo->setUpdatesEnabled(true);
}

// Lists the fields from ReadEditableFields in the order they are returned, one row each.
void RecordDetailsDialog::FillFieldGrid(Database& conn, Dataset* viewQuery, QTreeWidget* grid) {
  grid->clear();
  QList<EditableField> rows;
  try {
    rows = ReadEditableFields(conn);
  } catch (const DbError& e) {
    showError(e.message());
    // On a read error the grid stays cleared and no rows are added.
    return;
  }
  // Values are read only from an open query that is positioned on a row. A field the query lacks
  // gets an empty value.
  const bool withValues = viewQuery && viewQuery->isOpen() && viewQuery->currentRow() >= 0;
  for (const EditableField& f : rows) {
    QString value;
    if (withValues && viewQuery->hasField(f.column))
      value = DetailValueText(f.column, viewQuery->value(f.column));
    auto* row = new QTreeWidgetItem(grid, {f.caption, value});
    const RowEditor editor = EditorOfField(f.column);
    row->setData(0, kFieldIdRole, f.fieldId);
    row->setData(0, kEditorRole, static_cast<int>(editor));
    switch (editor) {
      case RowEditor::Text:
      case RowEditor::Date:
        break;
      case RowEditor::Memo:
        // The cell shows only the first line of a memo. For example, "a\nb" shows "a". The button
        // opens the full text, read-only, in a modal 320x200 window; the lambda holds its own copy
        // of value.
        grid->setItemWidget(row, 1, ButtonCell(value.section(QLatin1Char('\n'), 0, 0), {}, grid, [this, value] {
                              QDialog popup(this);
                              popup.setWindowTitle(windowTitle());
                              auto* memo = new QPlainTextEdit(value, &popup);
                              memo->setReadOnly(true);
                              (new QVBoxLayout(&popup))->addWidget(memo);
                              popup.resize(320, 200);
                              popup.exec();
                            }));
        break;
      case RowEditor::GroupButton:
        grid->setItemWidget(row, 1,
                            ButtonCell(value, QStringLiteral("请点击右边小按钮进行操作"), grid, [this] { openGroups(); }));
        break;
    }
  }
}

void RecordDetailsDialog::openGroups() {
  // QPointer turns null if the chooser is destroyed during exec, and deleting a null pointer does
  // nothing, so the delete below is valid either way.
  QPointer<RecordGroupsDialog> chooser = new RecordGroupsDialog(this);
  chooser->FClientID = FClientID;
  chooser->SetViewOnly(true);
  chooser->exec();
  delete chooser.data();
}

// The copy button is visible only on the listing page, the one whose text it copies.
void RecordDetailsDialog::pgcInfoChange() { btnCopy->setVisible(pgcInfo->currentWidget() == tsAllinfo); }

void RecordDetailsDialog::btnCopyClick() { QApplication::clipboard()->setText(mmoInfo->toPlainText()); }

// Sets the caption and colour from the checked state: public records read "公共信息" in red, others
// "非公共信息" in green.
void RecordDetailsDialog::chkPublicClick() {
  QPalette pal = chkPublic->palette();
  if (chkPublic->isChecked()) {
    chkPublic->setText(QStringLiteral("公共信息"));
    pal.setColor(QPalette::WindowText, Qt::red);
  } else {
    chkPublic->setText(QStringLiteral("非公共信息"));
    pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
  }
  chkPublic->setPalette(pal);
}

void RecordDetailsDialog::btnEdtClick() {
  QPointer<OwnerChangeDialog> owner = new OwnerChangeDialog(m_conn, this);
  owner->FClientID = FClientID;
  // The chooser starts on the owner and department currently shown.
  owner->FUserID = m_ownerId;
  owner->FDeptID = m_ownerDeptId;
  const int result = owner->exec();
  // The result is used only if the chooser still exists, was accepted and has an employee chosen.
  // The texts and IDs are read before the chooser is freed.
  if (owner && result == QDialog::Accepted && owner->employeeChosen()) {
    const QString deptText = owner->cbbDept->currentText();
    const QString userText = owner->cbbUser->currentText();
    const QString userId = owner->FUserID;
    const QString deptId = owner->FDeptID;
    QString error;
    // On success the members and labels take the chosen owner directly, without rereading the
    // record. On failure the previous owner stays shown.
    if (SetRecordOwner(m_conn, FClientID, userId, &error)) {
      m_ownerId = userId;
      m_ownerDeptId = deptId;
      lblDept->setText(deptText);
      lblUserName->setText(userText);
    } else {
      showError(error);
    }
  }
  delete owner.data();
}

void RecordDetailsDialog::btnOKClick() {
  // The flag is written only when the box is enabled, that is, for a record that was shown and may
  // be edited. A failed write keeps the dialog open.
  if (chkPublic->isEnabled()) {
    QString error;
    if (!SetRecordPublic(m_conn, FClientID, chkPublic->isChecked(), &error)) {
      showError(error);
      return;
    }
  }
  // On the field page the window stays while the grid's query is open.
  if (pgcInfo->currentWidget() != tsField || !m_viewQuery || !m_viewQuery->isOpen()) accept();
}

int ShowRecordDetails(const QString& clientId) {
  // The dialog comes from CreateForm's factory for this class. If no form is made, the result is
  // Rejected and nothing is shown.
  QPointer<QWidget> form = CreateForm(RecordDetailsDialog::staticMetaObject);
  if (!form) return QDialog::Rejected;
  if (auto* info = qobject_cast<RecordDetailsDialog*>(form.data())) info->FClientID = clientId;
  int result = QDialog::Rejected;
  // A form that is not a QDialog is never run, and its result stays Rejected. QPointer makes the
  // delete below a no-op if the form was already destroyed.
  if (auto* dialog = qobject_cast<QDialog*>(form.data())) result = dialog->exec();
  delete form.data();
  return result;
}

}  // namespace vm

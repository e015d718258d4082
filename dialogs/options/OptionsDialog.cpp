/*
 * Builds the options dialog: a tree of page nodes on the left drives a stacked widget of five page
 * widgets under a banner that names the chosen page. optionBoxes pairs check boxes on the pages
 * with ProgramOptionsRecord members. buildFrame connects each box to write its member at once
 * through guardedWrite, and FormShow sets the boxes from ProgramOptions with FLoaded off, so
 * filling them does not write back. OKBtnClick stores the showing page, chosen by FPage, through
 * applyPage and closes only when no DbError arose. Fset points at the one open dialog, which
 * ShowOptionsDialog runs modally and OpenOptionsDialogFrom shows non-modally.
 */
#include "dialogs/options/OptionsDialog.h"

#include "controls/SystemColors.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/fields/FieldChoices.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/common/PaintGradient.h"
#include "dialogs/options/OptionsDictionaryPage.h"
#include "dialogs/options/OptionsFieldGridPage.h"
#include "dialogs/options/OptionsFieldListPage.h"
#include "dialogs/options/OptionsGeneralPage.h"
#include "dialogs/options/OptionsReminderPage.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/Transaction.h"
#include "platform/ui/HelpTopic.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReadFailureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vm {

// Being a QPointer, it reads null once the dialog it points to is destroyed, in addition to being
// cleared in FormDestroy.
QPointer<OptionsDialog> Fset;
// Empty until set from outside; FormShow passes whether it is set to the general page, and the
// cardDesignerWanted handler does nothing while it is empty.
std::function<void(QWidget*)> OptionsDialog::OpenCardDesigner;

namespace {

struct OptionNode {
  const char* text;
  int page;
};
// There is no node for page 7, so selectPage(7) returns false. Pages 1, 2, 3 and 5 all reach
// showFieldListPage through the default case of tvSelectChange.
const OptionNode kNodes[] = {{"常规设置", 0}, {"表格字段显示", 1}, {"查找设置", 2}, {"快速输入", 3},
                             {"自定义字段", 4}, {"类似记录设置", 5}, {"可选项编辑", 6}, {"提示提醒设置", 8}};

// Packs red into the low byte, green into the next and blue into the third; for example,
// QColor(0x10, 0x20, 0x30) gives 0x302010.
TColor TColorOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The banner over the pages: a gradient from dark blue to the button face.
class GradientBanner : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaintGradient(p, 0, 0x74321A, TColorOf(syscolor::BtnFace()), rect());
  }
};

}  // namespace

OptionsDialog::OptionsDialog(Database& conn, Dataset* qrySet, MainWindowServices& main, QWidget* parent)
    : BaseForm(parent), m_conn(conn), m_set(qrySet), m_main(main) {
  setObjectName(QStringLiteral("Fset"));
  setWindowTitle(QStringLiteral("选项"));
  buildFrame();
  // No page is chosen here; FormShow or selectPage picks one later.
  FillOptionTree(tvSelect);
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::buildFrame() {
  tvSelect = new QTreeWidget(this);
  tvSelect->setObjectName(QStringLiteral("tvSelect"));
  tvSelect->setHeaderHidden(true);
  tvSelect->setRootIsDecorated(false);
  tvSelect->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvSelect->setFixedWidth(130);
  connect(tvSelect, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node) { tvSelectChange(node); });

  pb_Set = new GradientBanner(this);
  pb_Set->setObjectName(QStringLiteral("pb_Set"));
  pb_Set->setFixedHeight(26);
  lblView = new QLabel(pb_Set);
  lblView->setObjectName(QStringLiteral("lblView"));
  lblView->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  QFont bannerFont(QStringLiteral("宋体"));
  bannerFont.setPointSize(10);
  lblView->setFont(bannerFont);
  auto* bannerLayout = new QHBoxLayout(pb_Set);
  bannerLayout->setContentsMargins(8, 0, 8, 0);
  bannerLayout->addWidget(lblView);

  pgc_set = new QStackedWidget(this);
  pgc_set->setObjectName(QStringLiteral("pgc_set"));
  // buildPages must run before this loop because it sets the ts* pointers. Stack indexes follow
  // this order (0 to 4) and differ from the page numbers, so pages are always shown with
  // setCurrentWidget.
  buildPages();
  for (QWidget* sheet : {tsForm, tsView, tsBoxList, tsCfield, tsmsg}) pgc_set->addWidget(sheet);
  // optionBoxes reads check boxes of the pages, so it too must follow buildPages. Structured
  // bindings cannot be captured before C++20, hence the explicit option = option capture.
  for (const auto& [box, option] : optionBoxes()) {
    connect(box, &QCheckBox::toggled, this,
            [this, option = option](bool on) { guardedWrite([&] { ProgramOptions.*option = on; }); });
  }

  const auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  BitBtnOK = button("BitBtnOK", "应用(&S)");
  // As the default button, pressing Enter in the dialog triggers the apply.
  BitBtnOK->setDefault(true);
  BitBtnClose = button("BitBtnClose", "关闭(&C)");
  Button1 = button("Button1", "帮助(&H)");
  connect(BitBtnOK, &QPushButton::clicked, this, &OptionsDialog::OKBtnClick);
  // Closing runs FormClose, which closes the field-grid query and drops any unposted grid edit.
  connect(BitBtnClose, &QPushButton::clicked, this, [this] { close(); });
  connect(Button1, &QPushButton::clicked, this, &OptionsDialog::Button1Click);

  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  right->addWidget(pb_Set);
  right->addWidget(pgc_set, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(tvSelect);
  top->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnClose);
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(700, 520);
}

void OptionsDialog::buildPages() {
  general = new OptionsGeneralPage(m_conn, m_main);
  tsForm = general;
  connect(general, &OptionsGeneralPage::cardDesignerWanted, this, [this] {
    // The designer gets this dialog as its owner.
    if (OpenCardDesigner) OpenCardDesigner(this);
  });
  fieldLists = new OptionsFieldListPage(m_conn, m_main);
  tsView = fieldLists;
  dictionary = new OptionsDictionaryPage(m_conn);
  tsBoxList = dictionary;
  fieldGrid = new OptionsFieldGridPage(m_conn, m_set);
  tsCfield = fieldGrid;
  ShowReadFailures(m_set, this);
  // The field-list page's request opens the grid in input-width mode; when that grid is closed,
  // the view goes back to the list page without calling showLists again.
  connect(fieldLists, &OptionsFieldListPage::fastInputWidthsWanted, this, [this] { showFieldGrid(true); });
  connect(fieldGrid, &OptionsFieldGridPage::closedToLists, this, [this] { pgc_set->setCurrentWidget(tsView); });
  reminders = new OptionsReminderPage(m_conn);
  tsmsg = reminders;
}

// A new list is built on each call, and the same pairs are used both to connect the boxes and to
// fill them, so an entry added here is both loaded and written.
QList<std::pair<QCheckBox*, bool ProgramOptionsRecord::*>> OptionsDialog::optionBoxes() const {
  using R = ProgramOptionsRecord;
  return {{general->CheckBoxUDisk, &R::UDiskSave},
          {general->chkSplash, &R::IsViewSplash},
          {general->CheckBoxUpdate, &R::IsCheckUpdate},
          {general->chkStartLoad, &R::IsStartLoad},
          {general->chkCloseToIcon, &R::IsShowMinIcon},
          {general->chkMinToIcon, &R::IsMinIcon},
          {general->chkViewSysNode, &R::IsViewSysNode},
          {fieldLists->chkSortSeach, &R::IsSortSeach},
          {reminders->chkWav, &R::IsWav},
          {reminders->CheckBoxRemind, &R::IsRemind},
          {reminders->chkCnBirthday, &R::cnBirthdayRemind},
          {reminders->CheckBoxViewMessage, &R::IsVMessage},
          {reminders->chkNoSort, &R::IsShowMsgSort},
          {reminders->chkmob, &R::IsShowMsgMob},
          {reminders->chkSameNumber, &R::CheckSameNumber},
          {reminders->chkMobileValid, &R::CheckMobileValid}};
}

void OptionsDialog::showFieldListPage(int page) {
  // When FieldListColumnsOfPage gives nothing for the page, the stack stays on whatever it showed
  // before. The same result is dereferenced in applyPage for pages 1, 2, 3 and 5.
  if (!FieldListColumnsOfPage(page)) return;
  pgc_set->setCurrentWidget(tsView);
  fieldLists->showLists(page);
}

void OptionsDialog::showFieldGrid(bool inputWidths) {
  // The page is switched first, then the grid reopens its query in the mode asked for.
  pgc_set->setCurrentWidget(tsCfield);
  fieldGrid->showGrid(inputWidths);
}

void OptionsDialog::FillOptionTree(QTreeWidget* tree) {
  tree->clear();
  for (const OptionNode& n : kNodes) {
    auto* item = new QTreeWidgetItem(tree, {QString::fromUtf8(n.text)});
    item->setData(0, Qt::UserRole, n.page);
  }
}

// Looks for the first top-level node whose role equals page. If that node is already current,
// setCurrentItem would signal no change, so tvSelectChange is called directly to show the page
// again.
bool OptionsDialog::selectPage(int page) {
  for (int i = 0; i < tvSelect->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = tvSelect->topLevelItem(i);
    if (node->data(0, Qt::UserRole).toInt() != page) continue;
    if (tvSelect->currentItem() == node)
      tvSelectChange(node);
    else
      tvSelect->setCurrentItem(node);
    return true;
  }
  return false;
}

void OptionsDialog::FormShow() {
  BaseForm::FormShow();
  // With FLoaded off, the toggled signals that setChecked raises reach guardedWrite and are
  // ignored, so showing the dialog writes nothing back.
  FLoaded = false;
  general->fill(static_cast<bool>(OpenCardDesigner));
  for (const auto& [box, option] : optionBoxes()) box->setChecked(ProgramOptions.*option);
  reminders->fill();
  FLoaded = true;
  // Only the first show picks page 0; later shows keep the page that was left.
  if (!tvSelect->currentItem()) selectPage(0);
}

void OptionsDialog::guardedWrite(const std::function<void()>& write) {
  if (FLoaded) write();
}

void OptionsDialog::tvSelectChange(QTreeWidgetItem* node) {
  if (!node) return;
  lblView->setText(node->text(0));
  // FPage is set before the switch, so applyPage always stores the page that is now showing.
  FPage = node->data(0, Qt::UserRole).toInt();
  switch (FPage) {
    case 0: pgc_set->setCurrentWidget(tsForm); break;
    case 8: pgc_set->setCurrentWidget(tsmsg); break;
    case 4: showFieldGrid(false); break;
    case 6:
      pgc_set->setCurrentWidget(tsBoxList);
      // Page 6 builds the embedded editor the first time and refills its tree on each later visit.
      dictionary->showEditor();
      break;
    default: showFieldListPage(FPage); break;
  }
}

// Pages 1, 2 and 5 save the chosen field IDs in one transaction, and the main window is updated
// only after the commit. Page 3 also posts the grid's pending width edit inside the same
// transaction, so a throw from either store skips the commit. Page 6 has the main window refill
// its dictionary lists. Page 0 is applied in OKBtnClick.
void OptionsDialog::applyPage() {
  switch (FPage) {
    case 1:
    case 2:
    case 5: {
      Transaction tx(m_conn);
      SaveFieldSelection(m_conn, *FieldListColumnsOfPage(FPage), fieldLists->chosenFieldIds());
      tx.commit();
      if (FPage == 1) m_main.OpenClientView();
      if (FPage == 2) m_main.setFindView(qint16(fieldLists->BoxFindView->currentIndex()));
      break;
    }
    case 3: {
      Transaction tx(m_conn);
      // The fast-input list is saved with kFastInputLimit as an extra argument, unlike the other
      // field-list pages.
      SaveFieldSelection(m_conn, *FieldListColumnsOfPage(3), fieldLists->chosenFieldIds(), kFastInputLimit);
      fieldGrid->postQuery();
      tx.commit();
      // The query is closed only after the commit, so a failed post leaves the edit in the grid.
      fieldGrid->closeQuery();
      ShowMessageBox(QStringLiteral("当前设置下次启动才生效"), QString(), QMessageBox::NoIcon, QMessageBox::Ok, this);
      break;
    }
    case 4: {
      Transaction tx(m_conn);
      fieldGrid->postQuery();
      tx.commit();
      fieldGrid->closeQuery();
      ShowMessageBox(QStringLiteral("当前设置下次启动才生效"), QString(), QMessageBox::NoIcon, QMessageBox::Ok, this);
      break;
    }
    case 6: m_main.FillDictLists(); break;
    default: break;  // page 8 wrote its options at once
  }
}

void OptionsDialog::OKBtnClick() {
  try {
    // When the general page's apply returns false, the dialog stays open and applyPage is not run.
    if (FPage == 0 && !general->apply()) return;
    applyPage();
  } catch (const DbError& e) {
    // A pending grid edit keeps its values, so the user can correct them.
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  // Reached only when nothing threw, so a failed store keeps the dialog open.
  close();
}

void OptionsDialog::Button1Click() { ShowHelpTopic(QStringLiteral("Setup"), this); }

void OptionsDialog::FormClose(CloseAction& action) {
  BaseForm::FormClose(action);
  // The grid query is closed on every close, cancelling any edit that was not applied.
  fieldGrid->closeQuery();
}

void OptionsDialog::FormDestroy() {
  BaseForm::FormDestroy();
  // The global is cleared only when it points at this dialog, so another dialog's entry is not
  // lost.
  if (Fset == this) Fset = nullptr;
}

// When CreateForm's result is not a QDialog, it is deleted and Rejected is returned. Holding the
// form in a QPointer means that if it is destroyed during exec, data() gives null and the delete
// does nothing.
int ShowOptionsDialog(int page) {
  QPointer<QWidget> form = CreateForm(OptionsDialog::staticMetaObject);
  auto* dialog = qobject_cast<QDialog*>(form.data());
  if (!dialog) {
    delete form.data();
    return QDialog::Rejected;
  }
  if (auto* set = qobject_cast<OptionsDialog*>(dialog)) {
    Fset = set;
    // Fset is set before the page is chosen and cleared after the dialog is freed, so Fset names
    // this dialog throughout exec.
    set->selectPage(page);
  }
  const int result = dialog->exec();
  delete form.data();
  Fset = nullptr;
  return result;
}

void OpenOptionsDialogFrom(QWidget* owner) {
  // A dialog already open is brought to the front instead of making a second one.
  if (Fset) {
    Fset->show();
    Fset->raise();
    Fset->activateWindow();
    return;
  }
  auto* set = qobject_cast<OptionsDialog*>(CreateForm(OptionsDialog::staticMetaObject, owner));
  if (!set) return;
  Fset = set;
  set->setWindowFlag(Qt::Window);  // a window of its own over its owner
  set->show();
}

}  // namespace vm

/*
 * Shows a tree of departments and their employees, filled by an AdminTreeFill started on the first
 * show, which reports each node as it is added and then the end of the fill. Employees get check
 * boxes drawn as radio buttons; departments get none. As nodes arrive, the employee whose ID
 * equals FOwnerID is ticked and copied into FChosenID and FChosenName. A tick by the user unticks
 * every other employee, so at most one stays ticked. m_setting marks check changes made by the
 * dialog itself, so the itemChanged handler ignores them.
 */
#include "dialogs/users/OwnerPickerDialog.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "dialogs/common/ButtonRow.h"
#include "dialogs/users/AdminTreeFill.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vm {

namespace {

// Employees carry a check state; departments none.
bool HasRadio(const QTreeWidgetItem* node) { return node->data(0, Qt::CheckStateRole).isValid(); }

// Draws the employees' check boxes as radio buttons: one owner at a time.
class RadioDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Items without a check indicator are drawn as usual. For an employee, the item is drawn without
  // its indicator and with its text moved right of the indicator's rectangle. A radio button is
  // then painted in that rectangle, on when the item is Checked.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    const bool on = opt.checkState == Qt::Checked;
    // Without clearing these, drawControl would also paint the square check box under the radio
    // button.
    opt.checkState = Qt::Unchecked;
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // The text keeps its place beside the indicator.
    opt.rect.setLeft(box.right() + 4);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QStyleOptionButton radio;
    radio.rect = box;
    radio.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, widget);
  }
};

}  // namespace

OwnerPickerDialog::OwnerPickerDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("归属信息"));
  VSTreeQuery = new QTreeWidget(this);
  VSTreeQuery->setHeaderHidden(true);
  VSTreeQuery->setItemDelegate(new RadioDelegate(VSTreeQuery));
  btnApply = new QPushButton(QStringLiteral("应用"), this);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  connect(btnApply, &QPushButton::clicked, this, &OwnerPickerDialog::btnApplyClick);
  connect(btnClose, &QPushButton::clicked, this, &OwnerPickerDialog::btnCloseClick);
  connect(VSTreeQuery, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int column) {
    // Only user changes reach VSTreeQueryChecked: check states live in column 0, and m_setting is
    // true while the dialog sets them itself.
    if (!m_setting && column == 0 && HasRadio(node)) VSTreeQueryChecked(node);
  });

  LayOverButtons(this, VSTreeQuery, {btnApply, btnClose});
  resize(300, 420);
}

void OwnerPickerDialog::FormShow() {
  BaseForm::FormShow();
  // FormShow runs on every show; m_started lets the tree be filled only once per dialog.
  if (m_started) return;
  m_started = true;
  AdminTreeFill* fill = AdminTreeFill::Start(VSTreeQuery, DM->ADOCM->settings(), AdminTreeKind::Owners);
  connect(fill, &AdminTreeFill::nodeAdded, this, [this](QTreeWidgetItem* node, const AdminTreeRow& row) {
    // Both setFlags and setCheckState emit itemChanged, so m_setting is raised before either of
    // them.
    m_setting = true;
    if (row.CheckType != AdminCheckType::RadioButton) {
      node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);  // departments
      m_setting = false;
      return;
    }
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    // An empty FOwnerID matches no row, so nothing is ticked and both chosen fields stay empty.
    const bool owner = !FOwnerID.isEmpty() && row.ID == FOwnerID;
    node->setCheckState(0, owner ? Qt::Checked : Qt::Unchecked);
    m_setting = false;
    if (owner) {
      FChosenID = row.ID;
      FChosenName = row.Caption;
    }
  });
  connect(fill, &AdminTreeFill::filled, this, [this](bool complete, const QString& error) {
    // treeFilled is emitted whether or not the fill completed, after any error box has closed.
    if (!complete) ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    emit treeFilled();
  });
}

void OwnerPickerDialog::VSTreeQueryChecked(QTreeWidgetItem* node) {
  // itemChanged fires for unticking too, which lands here.
  if (node->checkState(0) != Qt::Checked) {
    // Unticking the choice leaves nothing chosen.
    if (AdminNodeId(node) == FChosenID) {
      FChosenID.clear();
      FChosenName.clear();
    }
    return;
  }
  // The unticks made in this loop would otherwise re-enter this method through itemChanged.
  m_setting = true;
  for (QTreeWidgetItemIterator it(VSTreeQuery); *it; ++it)
    if (*it != node && HasRadio(*it)) (*it)->setCheckState(0, Qt::Unchecked);
  m_setting = false;
  FChosenID = AdminNodeId(node);
  FChosenName = node->text(0);
}

void OwnerPickerDialog::btnApplyClick() { accept(); }

void OwnerPickerDialog::btnCloseClick() { reject(); }

}  // namespace vm

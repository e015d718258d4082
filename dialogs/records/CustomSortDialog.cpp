/*
 * Builds the four-key sort dialog and turns its choices into sort terms for the main window. The
 * constructor creates one row of check box, field box and direction box per key, and FormShow
 * fills each field box once from ReadSortFields, keeping m_fields parallel to the box entries so
 * that any box's index points into m_fields. The OK button gathers the keys through
 * BuildSortClause and hands the composed terms to the services. ShowSortOrderDialog runs the
 * dialog modally, deletes it, and rebuilds CurrentOrderBy from whatever terms the services hold
 * afterwards.
 */
#include "dialogs/records/CustomSortDialog.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/view/CustomerQuery.h"
#include "dialogs/common/MainWindowServices.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

namespace {

// The preselected field of each key.
const char* const kDefaultFields[] = {"ClientSName", "ClientName", "COName", "ClassView"};

}  // namespace

CustomSortDialog::CustomSortDialog(MainWindowServices& services, QWidget* parent) : BaseForm(parent), m_services(services) {
  setObjectName(QStringLiteral("FSOrder"));
  setWindowTitle(QStringLiteral("选择排序窗口"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  const char* const captions[] = {"第一次序", "第二次序", "第三次序", "第四次序"};
  // Pointers to the member pointers let the loop store each widget it creates into its named
  // member (CheckBox1…, ComboBox1…, cbb1…).
  QCheckBox** checks[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4};
  QComboBox** fields[] = {&ComboBox1, &ComboBox2, &ComboBox3, &ComboBox4};
  QComboBox** directions[] = {&cbb1, &cbb2, &cbb3, &cbb4};
  for (int i = 0; i < 4; ++i) {
    auto* check = new QCheckBox(QString::fromUtf8(captions[i]), this);
    check->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    auto* field = new QComboBox(this);  // a drop-down list: nothing can be typed
    field->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
    field->setMinimumWidth(150);
    field->setMaxVisibleItems(20);
    auto* direction = new QComboBox(this);
    direction->setObjectName(QStringLiteral("cbb%1").arg(i + 1));
    direction->addItems({QStringLiteral("升序"), QStringLiteral("降序")});
    direction->setCurrentIndex(0);
    // Only the first key starts checked, so only its field and direction boxes start enabled.
    check->setChecked(i == 0);
    field->setEnabled(i == 0);
    direction->setEnabled(i == 0);
    grid->addWidget(check, i, 0);
    grid->addWidget(field, i, 1);
    grid->addWidget(direction, i, 2);
    *checks[i] = check;
    *fields[i] = field;
    *directions[i] = direction;
  }
  // keys() reads the member pointers, so it must run after the loop has set them. Each lambda
  // holds its own copy of the Key.
  for (const Key& k : keys()) connect(k.check, &QCheckBox::clicked, this, [this, k] { CheckBoxClick(k); });

  btnYes = new QPushButton(QStringLiteral("确定(&A)"), this);
  btnYes->setObjectName(QStringLiteral("btnYes"));
  btnYes->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnYes, &QPushButton::clicked, this, &CustomSortDialog::btnYesClick);
  connect(btnCancel, &QPushButton::clicked, this, &CustomSortDialog::btnCancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnYes);
  buttons->addWidget(btnCancel);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(16, 16, 16, 12);
  main->addLayout(grid);
  main->addSpacing(8);
  main->addLayout(buttons);
  // The size is fixed at the layout's preferred size, widened to at least 360 pixels.
  setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

std::array<CustomSortDialog::Key, 4> CustomSortDialog::keys() const {
  return {{{CheckBox1, ComboBox1, cbb1},
           {CheckBox2, ComboBox2, cbb2},
           {CheckBox3, ComboBox3, cbb3},
           {CheckBox4, ComboBox4, cbb4}}};
}

void CustomSortDialog::FormShow() {
  BaseForm::FormShow();
  // Filling happens only on the first show, so showing the dialog again keeps the user's choices.
  if (m_filled) return;
  m_filled = true;
  try {
    // When reading fails, m_fields stays empty, and every field box is left with no entries.
    if (DM && DM->ADOCM) m_fields = ReadSortFields(*DM->ADOCM);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  const std::array<Key, 4> all = keys();
  for (int i = 0; i < 4; ++i) {
    QComboBox* box = all[i].field;
    box->clear();
    for (const SortField& f : m_fields) box->addItem(f.display);
    // Each box preselects the entry LastIndexOfField finds for its key's default field, for
    // example ClientSName for the first key and ClassView for the fourth.
    box->setCurrentIndex(LastIndexOfField(m_fields, QLatin1String(kDefaultFields[i])));
  }
}

void CustomSortDialog::CheckBoxClick(const Key& key) {
  const bool on = key.check->isChecked();
  key.field->setEnabled(on);
  key.direction->setEnabled(on);
}

QString CustomSortDialog::BuildSortClause(bool* ok) const {
  if (ok) *ok = true;
  QList<SortKey> chosen;
  for (const Key& k : keys()) {
    SortKey key;
    key.checked = k.check->isChecked();
    if (key.checked) {
      const int index = k.field->currentIndex();
      // A checked key whose box has no valid entry (index -1, as after a failed read) fails the
      // whole clause, not just that key.
      if (index < 0 || index >= m_fields.size()) {
        if (ok) *ok = false;
        return {};
      }
      key.field = m_fields[index].field;
      // Index 1 is 降序, the second of the two items added in the constructor.
      key.descending = k.direction->currentIndex() == 1;
    }
    // Unchecked keys are appended too, with checked false, so ComposeSortTerms always receives
    // four keys in row order.
    chosen << key;
  }
  return ComposeSortTerms(chosen);
}

void CustomSortDialog::btnYesClick() {
  bool ok = false;
  const QString terms = BuildSortClause(&ok);
  if (!ok) {
    // A checked key without a field: the dialog stays and the terms stay.
    ShowMessageBox(QStringLiteral("请为选中的排序次序选择字段。"), QStringLiteral("提示"), QMessageBox::Information,
                   QMessageBox::Ok, this);
    return;
  }
  m_services.setSortTerms(terms);
  accept();
}

void CustomSortDialog::btnCancelClick() { reject(); }

void CustomSortDialog::FormClose(CloseAction& action) {
  BaseForm::FormClose(action);
  m_fields.clear();
  // The dialog asks to be freed on close, whichever button closed it.
  action = CloseAction::Free;
}

int ShowSortOrderDialog(MainWindowServices& services, QWidget* parent) {
  // The QPointer becomes null if the dialog is destroyed while exec runs, and the delete below
  // then does nothing.
  QPointer<CustomSortDialog> dialog = new CustomSortDialog(services, parent);
  const int result = dialog->exec();
  delete dialog;
  // This runs for OK and for cancel alike; after a cancel it rebuilds from the unchanged terms.
  CurrentOrderBy = BuildOrderBy(services.sortTerms());
  return result;
}

}  // namespace vm

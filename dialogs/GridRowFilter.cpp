#include "dialogs/GridRowFilter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vm {

int ApplyGridRowFilter(QTableView* view, int column, const QString& text) {
  QAbstractItemModel* model = view->model();
  if (!model) return 0;
  while (model->canFetchMore({})) model->fetchMore({});
  int shown = 0;
  for (int row = 0; row < model->rowCount(); ++row) {
    const bool match =
        text.isEmpty() || column < 0 || model->index(row, column).data().toString().contains(text, Qt::CaseInsensitive);
    view->setRowHidden(row, !match);
    if (match) ++shown;
  }
  return shown;
}

GridRowFilterDialog::GridRowFilterDialog(QTableView* view, QWidget* parent) : QDialog(parent), m_view(view) {
  setWindowTitle(QStringLiteral("过滤"));
  cboxColumn = new QComboBox(this);
  cboxColumn->setObjectName(QStringLiteral("cboxColumn"));
  if (QAbstractItemModel* model = view->model()) {
    const QHeaderView* header = view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
      const int logical = header->logicalIndex(v);
      if (view->isColumnHidden(logical)) continue;
      cboxColumn->addItem(model->headerData(logical, Qt::Horizontal).toString(), logical);
    }
  }
  edtText = new QLineEdit(this);
  edtText->setObjectName(QStringLiteral("edtText"));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  QPushButton* clear = buttons->addButton(QStringLiteral("清除"), QDialogButtonBox::ResetRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  clear->setObjectName(QStringLiteral("btnClear"));
  connect(ok, &QPushButton::clicked, this, [this] {
    apply();
    accept();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    edtText->clear();
    apply();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("字段："), cboxColumn);
  form->addRow(QStringLiteral("包含："), edtText);
  form->addRow(buttons);
}

void GridRowFilterDialog::apply() {
  ApplyGridRowFilter(m_view, cboxColumn->currentData().isValid() ? cboxColumn->currentData().toInt() : -1,
                     edtText->text());
}

}  // namespace vm

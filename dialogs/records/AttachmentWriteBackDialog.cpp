#include "dialogs/records/AttachmentWriteBackDialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

// Builds a check list with OK, Cancel, select-all and select-none buttons beside it. The opener
// adds rows through addItem, which stores each attachment's ID under Qt::UserRole, and after OK it
// reads checkedRows, whose indexes lead back to those items and IDs.
AttachmentWriteBackDialog::AttachmentWriteBackDialog(QWidget* parent) : BaseForm(parent) {
  setObjectName(QStringLiteral("FupAttach"));
  setWindowTitle(QStringLiteral("更新文件"));
  auto* row = new QHBoxLayout(this);
  chklst1 = new QListWidget(this);
  chklst1->setObjectName(QStringLiteral("chklst1"));
  row->addWidget(chklst1, 1);
  auto* side = new QVBoxLayout;
  // Creates a button, assigns it through the reference and stacks it in the side column in call
  // order.
  const auto button = [&](QPushButton*& b, const char* name, const QString& caption) {
    b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    side->addWidget(b);
  };
  button(btn1, "btn1", QStringLiteral("确定"));
  button(btn2, "btn2", QStringLiteral("取消"));
  side->addSpacing(16);
  button(btn3, "btn3", QStringLiteral("全选"));
  button(btn4, "btn4", QStringLiteral("全否"));
  side->addStretch();
  row->addLayout(side);
  btn1->setDefault(true);
  connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(btn3, &QPushButton::clicked, this, &AttachmentWriteBackDialog::btn3Click);
  connect(btn4, &QPushButton::clicked, this, &AttachmentWriteBackDialog::btn4Click);
  resize(360, 240);
}

// The list widget takes ownership of the item. ItemIsUserCheckable lets the user tick it, and it
// starts unchecked, so nothing is written back unless ticked.
void AttachmentWriteBackDialog::addItem(const QString& fileName, int attachmentId) {
  auto* item = new QListWidgetItem(fileName, chklst1);
  item->setData(Qt::UserRole, attachmentId);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
}

// Returns row indexes, not IDs. For example, three items with the first and third checked give [0,
// 2]; when none is checked, the list is empty.
QList<int> AttachmentWriteBackDialog::checkedRows() const {
  QList<int> rows;
  for (int i = 0; i < chklst1->count(); ++i)
    if (chklst1->item(i)->checkState() == Qt::Checked) rows << i;
  return rows;
}

void AttachmentWriteBackDialog::btn3Click() {
  // Sets every item's check state, which affects only the items already added.
  for (int i = 0; i < chklst1->count(); ++i) chklst1->item(i)->setCheckState(Qt::Checked);
}

void AttachmentWriteBackDialog::btn4Click() {
  for (int i = 0; i < chklst1->count(); ++i) chklst1->item(i)->setCheckState(Qt::Unchecked);
}

}  // namespace vm

#include "dialogs/records/AttachmentDialog.h"

#include "core/app/FileHelpers.h"
#include "core/records/AttachmentStore.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vm {

// Lays out the attachment properties dialog as a five-row label and editor grid, with OK and
// Cancel below. Only the title and the remark can be edited. When the dialog is shown,
// FillFromPath derives the title, type and size from the path, so the opener must set edtPath
// before showing it.
AttachmentDialog::AttachmentDialog(QWidget* parent) : BaseForm(parent) {
  setObjectName(QStringLiteral("FAttachment"));
  setWindowTitle(QStringLiteral("附件"));
  auto* grid = new QGridLayout(this);
  // Each label is top-aligned, so the remark's label stays at the top of its taller row. The label
  // member is assigned through the reference.
  const auto addRow = [&](int row, QLabel*& label, const QString& caption, QWidget* editor) {
    label = new QLabel(caption, this);
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(editor, row, 1);
  };
  edtPath = new QLineEdit(this);
  edtPath->setObjectName(QStringLiteral("edtPath"));
  edtPath->setReadOnly(true);
  // The read-only path field takes the window's background colour, so it does not look like an
  // editable box.
  QPalette menu = edtPath->palette();
  menu.setColor(QPalette::Base, palette().color(QPalette::Window));
  edtPath->setPalette(menu);
  edtTitle = new QLineEdit(this);
  edtTitle->setObjectName(QStringLiteral("edtTitle"));
  mmoRemark = new QPlainTextEdit(this);
  mmoRemark->setObjectName(QStringLiteral("mmoRemark"));
  mmoRemark->setFixedHeight(80);
  edtExName = new QLineEdit(this);
  edtExName->setObjectName(QStringLiteral("edtExName"));
  edtExName->setReadOnly(true);
  edtFileSize = new QLineEdit(this);
  edtFileSize->setObjectName(QStringLiteral("edtFileSize"));
  edtFileSize->setReadOnly(true);
  addRow(0, Label1, QStringLiteral("路径"), edtPath);
  addRow(1, Label2, QStringLiteral("标题"), edtTitle);
  addRow(2, Label3, QStringLiteral("备注"), mmoRemark);
  addRow(3, Label4, QStringLiteral("类型"), edtExName);
  addRow(4, Label5, QStringLiteral("大小"), edtFileSize);

  btnOK = new QPushButton(QStringLiteral("确认"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 5, 0, 1, 2);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(420, 260);
}

void AttachmentDialog::FormShow() {
  BaseForm::FormShow();
  FillFromPath();
}

// Each call overwrites the title, so a title typed earlier is replaced. For example,
// ".../plan.v2.pdf" gives the name "plan.v2.pdf", the type ".pdf" from the last dot, and the title
// that StripFileExt leaves. A name without a dot gives an empty type. The size text is
// AttachmentSizeText of the file's size.
void AttachmentDialog::FillFromPath() {
  const QString path = edtPath->text();
  if (path.isEmpty()) return;
  const QString name = QFileInfo(path).fileName();
  edtTitle->setText(StripFileExt(name));
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  edtExName->setText(dot < 0 ? QString() : name.mid(dot));
  edtFileSize->setText(AttachmentSizeText(FileSizeByName(path)));
}

}  // namespace vm

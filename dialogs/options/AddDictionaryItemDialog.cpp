/*
 * Asks for the text of one dictionary item in a small modal form. AskDictItem puts the starting
 * text in FText, FormShow copies it into the edit, and the two buttons write the result back into
 * FText before closing. FormClose hides the form instead of freeing it, so AskDictItem can still
 * read FText after exec and then delete the dialog itself.
 */
#include "dialogs/options/AddDictionaryItemDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

AddDictionaryItemDialog::AddDictionaryItemDialog(QWidget* parent) : BaseForm(parent) {
  setObjectName(QStringLiteral("FAddDict"));
  setWindowTitle(QStringLiteral("新增数据项"));
  Label1 = new QLabel(QStringLiteral("新的数据项："), this);
  edtInput = new QLineEdit(this);
  edtInput->setObjectName(QStringLiteral("edtInput"));
  btnYes = new QPushButton(QStringLiteral("确定"), this);
  btnYes->setObjectName(QStringLiteral("btnYes"));
  btnYes->setDefault(true);  // Enter in the edit acts as "确定"
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnYes, &QPushButton::clicked, this, &AddDictionaryItemDialog::btnYesClick);
  connect(btnCancel, &QPushButton::clicked, this, &AddDictionaryItemDialog::btnCancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnYes);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(edtInput);
  layout->addLayout(buttons);
  setMinimumWidth(280);
}

// Selecting all the text lets the first keystroke replace the text that was put in.
void AddDictionaryItemDialog::FormShow() {
  BaseForm::FormShow();
  edtInput->setText(FText);
  edtInput->selectAll();
}

void AddDictionaryItemDialog::btnYesClick() {
  // Trimmed, so "  abc " comes back as "abc", and input of only spaces comes back empty, the same
  // as a cancel.
  FText = edtInput->text().trimmed();
  accept();
}

void AddDictionaryItemDialog::btnCancelClick() {
  FText.clear();
  reject();
}

QString AskDictItem(const QString& text, QWidget* parent) {
  QPointer<AddDictionaryItemDialog> dialog = new AddDictionaryItemDialog(parent);
  dialog->FText = text;
  dialog->exec();
  // QPointer reads null if the dialog was destroyed during exec, and the answer is then empty.
  const QString answer = dialog ? dialog->FText : QString();
  delete dialog.data();
  return answer;
}

}  // namespace vm

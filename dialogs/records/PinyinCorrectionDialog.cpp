/*
 * Lets the user replace the initials (ClientSName) of the data module's current customer row in
 * QryViewClient. FormShow shows that row's name and its present initials. Edit1Change turns typed
 * letters into capitals and empties the edit whenever any character is not A to Z. The confirm
 * button writes the initials into the row: it edits and posts at once when the row is only being
 * browsed, and otherwise leaves the value pending in the row being edited.
 */
#include "dialogs/records/PinyinCorrectionDialog.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/ui/MessageBox.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace vm {

namespace {

QLabel* boldLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// Only ASCII A to Z pass; digits, spaces and full-width letters do not.
bool isUpperAscii(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

}  // namespace

PinyinCorrectionDialog::PinyinCorrectionDialog(QWidget* parent) : BaseForm(parent) {
  setObjectName(QStringLiteral("Fpy"));
  setWindowTitle(QStringLiteral("手动更正拼音"));
  LName = new QLabel(this);
  LName->setObjectName(QStringLiteral("LName"));
  LOld = boldLabel(this);
  LOld->setObjectName(QStringLiteral("LOld"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  QFont bold = Edit1->font();
  bold.setBold(true);
  Edit1->setFont(bold);
  Edit1->setToolTip(QStringLiteral("请输入大写字母"));
  Label4 = new QLabel(QStringLiteral("提示：如姓名为\"李世民\"则首字拼音为\"LSM\""), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  auto* Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  BitBtn1 = new QPushButton(QStringLiteral("确认(&A)"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("当前姓名："), this), 0, 0);
  grid->addWidget(LName, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("原首字拼音："), this), 1, 0);
  grid->addWidget(LOld, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("新首字拼音："), this), 2, 0);
  grid->addWidget(Edit1, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addWidget(Label4);
  main->addWidget(Bevel1);
  main->addLayout(buttons);
  resize(300, 190);

  connect(Edit1, &QLineEdit::textChanged, this, &PinyinCorrectionDialog::Edit1Change);
  connect(BitBtn1, &QPushButton::clicked, this, &PinyinCorrectionDialog::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &PinyinCorrectionDialog::BitBtn2Click);
}

void PinyinCorrectionDialog::FormShow() {
  BaseForm::FormShow();
  Dataset* q = DM ? DM->QryViewClient : nullptr;
  // With no open query or no current row, both labels stay empty.
  if (!q || !q->isOpen() || q->currentRow() < 0) return;
  LName->setText(q->text(QStringLiteral("ClientName")));
  LOld->setText(q->text(QStringLiteral("ClientSName")));
}

void PinyinCorrectionDialog::Edit1Change() {
  const QString text = Edit1->text();
  // The edit takes letters as capitals.
  const QString upper = text.toUpper();
  if (upper != text) {
    const int cursor = Edit1->cursorPosition();
    // Setting the text emits textChanged again, so the second pass checks the capitals. For
    // example, "lsm" becomes "LSM" and the cursor keeps its place.
    Edit1->setText(upper);  // comes back here with the capitals
    Edit1->setCursorPosition(cursor);
    return;
  }
  for (QChar c : text) {
    if (isUpperAscii(c)) continue;
    ShowMessageBox(QStringLiteral("请输入大写字母！"), QString(), QMessageBox::NoIcon, QMessageBox::Ok, this);
    // Clearing re-enters this method with empty text, which passes without a message.
    Edit1->clear();
    Edit1->setFocus();
    return;
  }
}

void PinyinCorrectionDialog::BitBtn1Click() {
  // Because Edit1Change allows only A to Z, a non-empty text here holds only capitals.
  if (Edit1->text().isEmpty()) {
    ShowMessageBox(QStringLiteral("请输入拼音缩写！"), QString(), QMessageBox::NoIcon, QMessageBox::Ok, this);
    return;
  }
  const QString initials = Edit1->text().trimmed();
  Dataset* q = DM ? DM->QryViewClient : nullptr;
  if (q && q->isOpen() && q->currentRow() >= 0) {
    if (q->state() == Dataset::State::Browse) {
      // Right 103 is checked only when the row is browsed. Without it the dialog stays open and
      // nothing is written.
      if (!CheckRight(CurrentRightModule, 103, true)) return;
      try {
        q->edit();
        q->setValue(QStringLiteral("ClientSName"), initials);
        q->post();
      } catch (const DbError& e) {
        // Cancel drops the half-made edit, so the row returns to browse with its old initials.
        q->cancel();
        ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
        return;
      }
    } else {
      // Kept by the editor's save with the rest of the pending row.
      q->setValue(QStringLiteral("ClientSName"), initials);
    }
  }
  // The dialog also accepts when there is no current row, and nothing is written in that case.
  accept();
}

void PinyinCorrectionDialog::BitBtn2Click() { reject(); }

}  // namespace vm

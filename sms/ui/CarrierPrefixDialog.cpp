/*
 * Edits one carrier's prefix list in a list box and writes it to the SMS settings under that
 * carrier's filter section. FormShow fills the box from the stored list. The buttons add a typed
 * prefix, delete the selected lines, clear the box or replace it with the built-in list, and each
 * change refreshes the count label. "保存" writes the list and closes with OK only when the file is
 * saved; "关闭" rejects and leaves the stored list as it was.
 */
#include "sms/ui/CarrierPrefixDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/MessageBox.h"
#include "platform/xml/XmlSettings.h"
#include "sms/ui/SmsListBox.h"

namespace vm {

namespace {
bool IsAsciiDigit(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }
}  // namespace

// Carriers 1 to 3 have built-in lists; any other number, 4 included, gets an empty string.
QString DefaultCarrierPrefixes(int carrier) {
  switch (carrier) {
    case 1:
      return QStringLiteral("134,135,136,137,138,139,150,151,152,157,158,159,182,183,187,188,147");
    case 2:
      return QStringLiteral("130,131,132,155,156,186,145");
    case 3:
      return QStringLiteral("133,153,180,189");
    default:
      return QString();
  }
}

// Any number outside 1 to 3 gets the fourth caption, so 0 or 5 show the same caption as carrier 4.
QString CarrierCaption(int carrier) {
  switch (carrier) {
    case 1:
      return QStringLiteral("中国移动");
    case 2:
      return QStringLiteral("中国联通");
    case 3:
      return QStringLiteral("中国电信");
    default:
      return QStringLiteral("其它号码");
  }
}

CarrierPrefixDialog::CarrierPrefixDialog(int carrier, QWidget* parent) : BaseForm(parent), FCarrier(carrier) {
  setWindowTitle(QStringLiteral("配置窗口"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  edtNum = new QLineEdit(QStringLiteral("1"), this);
  btnAdd = new QPushButton(QStringLiteral("添加"), this);
  btnDel = new QPushButton(QStringLiteral("删除"), this);
  btnClear = new QPushButton(QStringLiteral("清空"), this);
  btnDefault = new QPushButton(QStringLiteral("添加默认"), this);
  btnOK = new QPushButton(QStringLiteral("保存"), this);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  lstNumber = new QListWidget(this);
  lstNumber->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lblCount = new QLabel(this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(edtNum, 0, 0);
  grid->addWidget(btnAdd, 0, 1);
  grid->addWidget(lstNumber, 1, 0, 6, 1);
  grid->addWidget(btnDel, 1, 1);
  grid->addWidget(btnClear, 2, 1);
  grid->addWidget(btnDefault, 3, 1);
  grid->setRowStretch(4, 1);
  grid->addWidget(btnOK, 5, 1);
  grid->addWidget(btnClose, 6, 1);
  grid->addWidget(lblCount, 7, 0, 1, 2);
  resize(260, 320);

  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnDel, &QPushButton::clicked, this, [this] {
    DeleteSelectedLines(lstNumber);
    ShowPrefixCount(lblCount, lstNumber);
  });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    lstNumber->clear();
    ShowPrefixCount(lblCount, lstNumber);
  });
  // CommaTextToListBox clears the box first, so this replaces the current lines with the built-in
  // list instead of adding to them.
  connect(btnDefault, &QPushButton::clicked, this, [this] {
    // Carrier 4 has no built-in list and keeps its own.
    if (FCarrier >= 1 && FCarrier <= 3) CommaTextToListBox(lstNumber, DefaultCarrierPrefixes(FCarrier));
    ShowPrefixCount(lblCount, lstNumber);
  });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Loads this carrier's stored list. CommaTextToListBox leaves the box sorted with sorting switched
// on, so later additions keep the order.
void CarrierPrefixDialog::FormShow() {
  BaseForm::FormShow();
  XmlSettings ini(SmsConfigFileName());
  CommaTextToListBox(lstNumber, ini.ReadString(smskeys::FilterSection(FCarrier), smskeys::FilterNumber, QString()));
  ShowPrefixCount(lblCount, lstNumber);
}

// Accepts exactly three characters after trimming: a '1' followed by two ASCII digits. " 139 "
// becomes "139" and is added, while "13a", "1390" and "239" are refused and the focus returns to
// the edit.
void CarrierPrefixDialog::btnAddClick() {
  const QString prefix = edtNum->text().trimmed();
  const auto refuse = [this](const QString& text) {
    ShowMessageBox(text, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    edtNum->setFocus();
  };
  if (prefix.size() != 3 || prefix.at(0) != QLatin1Char('1') || !IsAsciiDigit(prefix.at(1)) ||
      !IsAsciiDigit(prefix.at(2))) {
    refuse(QStringLiteral("请填写三个数字 如130(第一位为1)"));
    return;
  }
  // A prefix already in the box is refused rather than added a second time.
  if (!lstNumber->findItems(prefix, Qt::MatchExactly).isEmpty()) {
    refuse(QStringLiteral("当前号码已经存在"));
    return;
  }
  // Switching sorting on before the add places the new line in sorted order.
  lstNumber->setSortingEnabled(true);
  lstNumber->addItem(prefix);
  ShowPrefixCount(lblCount, lstNumber);
}

// The list is written to this carrier's section. If SaveSmsSettings fails it has already shown the
// error, and the dialog stays open with its lines.
void CarrierPrefixDialog::btnOKClick() {
  XmlSettings ini(SmsConfigFileName());
  ini.WriteString(smskeys::FilterSection(FCarrier), smskeys::FilterNumber, ListBoxToCommaText(lstNumber));
  if (SaveSmsSettings(ini, this)) accept();
}

}  // namespace vm

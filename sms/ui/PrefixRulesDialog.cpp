/*
 * Builds the active prefix list from the four carrier lists and stores it under the all-carriers
 * filter section. Each carrier row has a tick box and a button. The tick box's handler merges or
 * removes that carrier's stored prefixes and writes the tick at once; the button opens
 * CarrierPrefixDialog for that carrier. FormShow loads the stored active list, then replays the
 * stored ticks through the same handler. "应用" writes the list, saves the file and keeps the list
 * in FResult before closing with OK.
 */
#include "sms/ui/PrefixRulesDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/xml/XmlSettings.h"
#include "sms/SmsNumbers.h"
#include "sms/ui/CarrierPrefixDialog.h"
#include "sms/ui/SmsListBox.h"

namespace vm {

PrefixRulesDialog::PrefixRulesDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("号码段信息"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  GroupBox3 = new QGroupBox(QStringLiteral(" 实际有效号码段 "), this);
  lstNumber = new QListWidget(GroupBox3);
  lstNumber->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstNumber->setSortingEnabled(true);
  lblCount = new QLabel(GroupBox3);
  auto* carriers = new QGridLayout;
  // Index i from 0 to 3 stands for carriers 1 to 4. The carrier number is captured by each lambda
  // and also kept in a "Tag" property.
  for (int i = 0; i < 4; ++i) {
    const int carrier = i + 1;
    chk[i] = new QCheckBox(CarrierCaption(carrier), GroupBox3);
    chk[i]->setProperty("Tag", carrier);
    BitBtn[i] = new QPushButton(QStringLiteral("配置"), GroupBox3);
    BitBtn[i]->setProperty("Tag", carrier);
    carriers->addWidget(chk[i], i, 0);
    carriers->addWidget(BitBtn[i], i, 1);
    connect(chk[i], &QCheckBox::toggled, this, [this, carrier](bool on) { CarrierToggled(carrier, on); });
    connect(BitBtn[i], &QPushButton::clicked, this, [this, carrier] {
      // The list here is not refreshed: an edited carrier list counts when
      // its box is ticked again.
      QPointer<CarrierPrefixDialog> editor = new CarrierPrefixDialog(carrier, this);
      editor->exec();
      delete editor.data();
    });
  }
  btnDelete = new QPushButton(QStringLiteral("删除"), GroupBox3);
  btnClearNum = new QPushButton(QStringLiteral("清空"), GroupBox3);
  btnOK = new QPushButton(QStringLiteral("应用"), this);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);

  auto* side = new QVBoxLayout;
  side->addLayout(carriers);
  side->addStretch();
  side->addWidget(btnDelete);
  side->addWidget(btnClearNum);
  auto* inner = new QGridLayout(GroupBox3);
  inner->addWidget(lstNumber, 0, 0);
  inner->addLayout(side, 0, 1);
  inner->addWidget(lblCount, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox3);
  layout->addLayout(buttons);
  resize(340, 360);

  connect(btnDelete, &QPushButton::clicked, this, [this] {
    DeleteSelectedLines(lstNumber);
    ShowPrefixCount(lblCount, lstNumber);
  });
  connect(btnClearNum, &QPushButton::clicked, this, [this] { btnClearNumClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void PrefixRulesDialog::FormShow() {
  BaseForm::FormShow();
  // The block closes the settings object used for reading before the ticks are applied. Each tick
  // runs CarrierToggled, which opens and writes its own settings object.
  bool ticked[4];
  {
    XmlSettings ini(SmsConfigFileName());
    CommaTextToListBox(lstNumber, ini.ReadString(smskeys::FilterAll, smskeys::FilterNumber, QString()));
    for (int i = 0; i < 4; ++i) ticked[i] = ini.ReadBool(smskeys::FilterSection(i + 1), smskeys::FilterChecked, false);
  }
  ShowPrefixCount(lblCount, lstNumber);
  // Ticking runs the carrier handler, so stored ticked carriers are merged.
  for (int i = 0; i < 4; ++i) chk[i]->setChecked(ticked[i]);
}

// Reads the carrier's stored list and stores the new tick state before it changes the box. Ticking
// adds only prefixes not yet present, so a prefix held by two carriers appears once. Unticking
// deletes every line equal to one of the carrier's prefixes, whichever way that line got there.
// Example: with "133,153" stored and "133" already in the box, ticking adds only "153".
void PrefixRulesDialog::CarrierToggled(int carrier, bool ticked) {
  QString carrierList;
  {
    XmlSettings ini(SmsConfigFileName());
    carrierList = ini.ReadString(smskeys::FilterSection(carrier), smskeys::FilterNumber, QString());
    ini.WriteBool(smskeys::FilterSection(carrier), smskeys::FilterChecked, ticked);
  }
  for (const QString& prefix : CommaTextToStringList(carrierList)) {
    const QList<QListWidgetItem*> present = lstNumber->findItems(prefix, Qt::MatchExactly);
    if (ticked && present.isEmpty()) lstNumber->addItem(prefix);
    if (!ticked) qDeleteAll(present);
  }
  ShowPrefixCount(lblCount, lstNumber);
}

// The box is cleared first, so the untick handlers find nothing to remove; they still store each
// carrier as unticked.
void PrefixRulesDialog::btnClearNumClick() {
  lstNumber->clear();
  for (QCheckBox* box : chk) box->setChecked(false);
  ShowPrefixCount(lblCount, lstNumber);
}

// FResult changes only after a successful save, so a failed save leaves the dialog open and
// Result() unchanged.
void PrefixRulesDialog::btnOKClick() {
  const QString list = ListBoxToCommaText(lstNumber);
  XmlSettings ini(SmsConfigFileName());
  ini.WriteString(smskeys::FilterAll, smskeys::FilterNumber, list);
  if (!SaveSmsSettings(ini, this)) return;
  FResult = list;
  accept();
}

}  // namespace vm

/*
 * Helpers the prefix dialogs share: they move a comma-separated prefix list into and out of a list
 * box, show its line count, delete the selected lines, and save the SMS settings file with an
 * error box on failure.
 */
#include "sms/ui/SmsListBox.h"

#include <QLabel>
#include <QListWidget>

#include "platform/ui/MessageBox.h"
#include "platform/xml/XmlSettings.h"
#include "sms/SmsNumbers.h"

namespace vm {

QString ListBoxToCommaText(const QListWidget* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->item(i)->text();
  return StringListToCommaText(items);
}

void CommaTextToListBox(QListWidget* box, const QString& text) {
  box->clear();
  box->addItems(CommaTextToStringList(text));
  // Sorting stays on afterwards, so lines the dialogs add later land in sorted order.
  box->setSortingEnabled(true);
  box->sortItems();
}

void ShowPrefixCount(QLabel* label, const QListWidget* box) {
  label->setText(QStringLiteral("共有 %1 段").arg(box->count()));
}

bool SaveSmsSettings(XmlSettings& ini, QWidget* parent) {
  QString error;
  if (ini.Save(&error)) return true;
  ShowMessageBox(QStringLiteral("短信设置无法保存：%1").arg(error), QStringLiteral("提示"), QMessageBox::Critical,
                 QMessageBox::Ok, parent);
  return false;
}

void DeleteSelectedLines(QListWidget* box) { qDeleteAll(box->selectedItems()); }

}  // namespace vm

#include "sms/ui/SmsListBox.h"

#include <QLabel>
#include <QListWidget>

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
  box->setSortingEnabled(true);
  box->sortItems();
}

void ShowPrefixCount(QLabel* label, const QListWidget* box) {
  label->setText(QStringLiteral("共有 %1 段").arg(box->count()));
}

void DeleteSelectedLines(QListWidget* box) { qDeleteAll(box->selectedItems()); }

}  // namespace vm

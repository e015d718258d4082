#include "dialogs/options/DictionaryCombos.h"

#include "core/fields/Dictionary.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace vm {

namespace {

// Replaces the entries and keeps what the box showed: refilling picks no
// item, and tells nobody (a bound field would take the first entry).
void ReplaceEntries(QComboBox* combo, const QStringList& entries) {
  const QString shown = combo->currentText();
  const QSignalBlocker quiet(combo);
  combo->clear();
  combo->addItems(entries);
  if (combo->isEditable())
    combo->setEditText(shown);
  else
    combo->setCurrentIndex(combo->findText(shown));
}

}  // namespace

void LoadComboFromDict(Database& conn, const QString& sortName, const QString& sortSmOldName, QComboBox* combo) {
  ReplaceEntries(combo, DictEntries(conn, sortName, sortSmOldName));
}

void FillComboFromDict(QComboBox* combo, const QStringList& entries) { ReplaceEntries(combo, entries); }

void LoadComboFromBoxCfg(QComboBox* combo, const QString& section) {
  QStringList entries;
  if (!ReadBoxCfgSection(section, &entries)) {
    ShowMessageBox(QStringLiteral("没有找到配置文件"), QString());
    return;
  }
  ReplaceEntries(combo, entries);
}

}  // namespace vm

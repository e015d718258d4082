#include "dialogs/DictionaryCombos.h"

#include "core/Dictionary.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>

namespace vm {

void LoadComboFromDict(Database& conn, const QString& sortName, const QString& sortSmOldName, QComboBox* combo) {
  combo->clear();
  combo->addItems(DictEntries(conn, sortName, sortSmOldName));
}

void LoadComboFromBoxCfg(QComboBox* combo, const QString& section) {
  QStringList entries;
  if (!ReadBoxCfgSection(section, &entries)) {
    ShowMessageBox(QStringLiteral("没有找到配置文件"), QString());
    return;
  }
  combo->clear();
  combo->addItems(entries);
}

}  // namespace vm

/*
 * Hosts the dictionary editor on the empty pnlDict panel, whose zero-margin layout embedIn fills.
 * showEditor builds the editor on its first call and only refreshes the editor's tree afterwards.
 */
#include "dialogs/options/OptionsDictionaryPage.h"

#include "dialogs/options/DictionaryDialog.h"

#include <QVBoxLayout>

namespace vm {

OptionsDictionaryPage::OptionsDictionaryPage(Database& conn, QWidget* parent) : QWidget(parent), m_conn(conn) {
  setObjectName(QStringLiteral("tsBoxList"));
  pnlDict = new QWidget(this);
  pnlDict->setObjectName(QStringLiteral("pnlDict"));
  auto* host = new QVBoxLayout(pnlDict);
  host->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pnlDict);
}

void OptionsDictionaryPage::showEditor() {
  // FDictEditor is a QPointer, so if the editor has been destroyed it reads null and a new editor
  // is built.
  if (FDictEditor) {
    FDictEditor->FillTree();
    return;
  }
  // Made as the dialog's child, then placed on the page.
  FDictEditor = new DictionaryDialog(m_conn, window());
  FDictEditor->embedIn(pnlDict);
  FDictEditor->show();
}

}  // namespace vm

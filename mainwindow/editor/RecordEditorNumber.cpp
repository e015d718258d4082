// The customer-number box of the editor: button 0 numbers the record,
// button 1 opens the panel with the pattern and the counter.
#include "mainwindow/editor/RecordEditor.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "mainwindow/editor/CustomerNumberPanel.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PlaceUnderEdit.h"

#include <QLineEdit>

namespace vm {

void RecordEditor::btnEdtAutoIDPropertiesButtonClick(int buttonIndex) {
  if (buttonIndex == 1) {
    if (m_numberPanel) m_numberPanel->close();
    m_numberPanel = new CustomerNumberPanel(m_window);
    PlaceFormUnderEdit(m_numberPanel, btnEdtAutoID);
    m_numberPanel->show();
    m_numberPanel->activateWindow();
    return;
  }
  if (buttonIndex != 0) return;
  Dataset* q = query();
  try {
    switch (q->state()) {
      case Dataset::State::Browse:
        if (q->currentRow() < 0) return;
        q->edit();
        [[fallthrough]];
      case Dataset::State::Edit:
        // Each existing record gets a number of its own.
        assignAutoId(true);
        break;
      case Dataset::State::Insert:
        // The counter was advanced when the record was added.
        assignAutoId(false);
        break;
      case Dataset::State::Inactive:
        break;
    }
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
  }
}

}  // namespace vm

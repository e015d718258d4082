// What the main window offers the dialogs it opens (MainWindowServices).
#include "mainwindow/Umain.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/PinyinFill.h"
#include "mainwindow/CardPage.h"
#include "mainwindow/ClientView.h"
#include "mainwindow/GroupTreePanel.h"
#include "mainwindow/PhotoPanel.h"
#include "mainwindow/RecordEditor.h"
#include "platform/Database.h"
#include "platform/Dataset.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>

namespace vm {

namespace {

QWidget* editorPageWidget(const RecordEditor& editor, MainWindowServices::EditorPage page) {
  using P = MainWindowServices::EditorPage;
  switch (page) {
    case P::Normal:
      return editor.TabSheetNormal;
    case P::Person:
      return editor.TabSheetPerson;
    case P::Company:
      return editor.TabSheetCompany;
    case P::FastInput:
      return editor.TabSheetFastInput;
    case P::Card:
      return editor.TabSheetCard;
    case P::Detail:
      return editor.TabSheetDetail;
    case P::Contact:
      return editor.TabSheetContact;
    case P::Attachment:
      return editor.TabSheetAttachment;
  }
  return nullptr;
}

}  // namespace

void TFmain::setSortTerms(const QString& terms) {
  FSortTerms = terms;
  FClientView->SetSortTerms(terms);
}

QString TFmain::currentClientId() const { return FEditor->cxClientID->text(); }

bool TFmain::locateClient(const QString& clientId) {
  Dataset* q = DM ? DM->QryViewClient : nullptr;
  return q && q->isOpen() && q->locate(QStringLiteral("ClientID"), clientId);
}

void TFmain::setStatusText(const QString& text) { RzSP2->setText(text); }

bool TFmain::editorPageShown(EditorPage page) const {
  const int index = PageControlM->indexOf(editorPageWidget(*FEditor, page));
  return index >= 0 && PageControlM->isTabVisible(index);
}

void TFmain::setEditorPageShown(EditorPage page, bool shown) {
  const int index = PageControlM->indexOf(editorPageWidget(*FEditor, page));
  if (index >= 0) PageControlM->setTabVisible(index, shown);
}

bool TFmain::photoPanelShown() const { return m_photoPanelShown; }
void TFmain::setPhotoPanelShown(bool shown) {
  m_photoPanelShown = shown;
  if (auto* photo = findChild<PhotoPanel*>()) photo->setVisible(shown);
}

void TFmain::OpenClientView() { FClientView->OpenClientView(); }

void TFmain::FillDictLists() { FEditor->LoadDictionaryLists(); }

void TFmain::LoadCardLayout() {
  if (auto* card = findChild<CardPage*>()) card->LoadCardLayout(FCardStyle);
}

void TFmain::BuildViewSql(Dataset* query, const QString& keyword) { FClientView->BuildViewSql(query, keyword); }

int TFmain::OpenViewSql(const QString& sql) {
  // A search's hits, not the highlighted node's list.
  FClientView->setShowsFocusedNode(false);
  return FClientView->OpenViewSql(sql);
}
void TFmain::RefreshView() { FClientView->Refresh(); }

void TFmain::NCheckPYClick() {
  const bool onlyMarked = FOnlySelected;
  FOnlySelected = false;
  if (!DM || !DM->ADOCM) return;
  RzSP2->setText(QStringLiteral(" 正在自动添加记录的首字拼音。请等待..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int count = 0;
  try {
    count = FillMissingInitials(*DM->ADOCM, onlyMarked, [this](int done, int total) {
      RzPS->setMaximum(qMax(total, 1));
      RzPS->setValue(done);
      RzPS->setVisible(true);
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  } catch (const DbError& e) {
    QApplication::restoreOverrideCursor();
    RzPS->setVisible(false);
    RzPS->setValue(0);
    RzSP2->clear();
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  QApplication::restoreOverrideCursor();
  RzPS->setVisible(false);
  RzPS->setValue(0);
  RzSP2->setText(QStringLiteral(" 成功添加了 %1 条记录的首字拼音。").arg(count));
}

void TFmain::NAutoAddsortClick() {
  const bool onlyMarked = FOnlySelected;
  FOnlySelected = false;  // also when the command is refused
  FGroupTree->NAutoAddsortClick(onlyMarked);
}

}  // namespace vm

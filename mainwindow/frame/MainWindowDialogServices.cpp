// What the main window offers the dialogs it opens (MainWindowServices).
#include "mainwindow/frame/MainWindow.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/records/PinyinFill.h"
#include "core/users/SessionMarks.h"
#include "mainwindow/editor/CardPage.h"
#include "mainwindow/editor/PhotoPanel.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/DataTools.h"
#include "mainwindow/frame/ShellView.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/StatementStop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>

namespace vm {

namespace {

// Maps a page enum to the editor's tab widget. A value outside the enum gives nullptr, which
// QTabWidget::indexOf answers with -1, so callers treat the page as absent.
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

// Empty when the view does not exist yet.
QString MainWindow::selectedResultSql() const { return FClientView ? FClientView->selectedResultSql() : QString(); }

// Keeps the terms on the main window and applies them to the view. FClientView must already exist.
void MainWindow::setSortTerms(const QString& terms) {
  FSortTerms = terms;
  FClientView->SetSortTerms(terms);
}

// Reads the client id from the editor's id field, so it is whatever that field currently shows.
QString MainWindow::currentClientId() const { return FEditor->cxClientID->text(); }

// False when there is no data module, the view query is closed, or no row has that ClientID. On
// success the query's current row is moved to it.
bool MainWindow::locateClient(const QString& clientId) {
  Dataset* q = DM ? DM->QryViewClient : nullptr;
  return q && q->isOpen() && q->locate(QStringLiteral("ClientID"), clientId);
}

void MainWindow::setStatusText(const QString& text) { RzSP2->setText(text); }

bool MainWindow::editorPageShown(EditorPage page) const {
  const int index = PageControlM->indexOf(editorPageWidget(*FEditor, page));
  // A page counts as shown only if it belongs to PageControlM and its tab is visible.
  return index >= 0 && PageControlM->isTabVisible(index);
}

void MainWindow::setEditorPageShown(EditorPage page, bool shown) {
  const int index = PageControlM->indexOf(editorPageWidget(*FEditor, page));
  // A page not in the tab widget is left alone.
  if (index >= 0) PageControlM->setTabVisible(index, shown);
}

bool MainWindow::photoPanelShown() const { return m_photoPanelShown; }
// Stores the state, shows or hides the first PhotoPanel child if one exists, and ticks the view
// menu's item to match. setChecked is called only when the tick differs, so an unchanged state
// emits no toggled signal.
void MainWindow::setPhotoPanelShown(bool shown) {
  m_photoPanelShown = shown;
  if (auto* photo = findChild<PhotoPanel*>()) photo->setVisible(shown);
  // One setting: the view menu's item says the same, and is what is saved.
  if (m_shell && m_shell->BXItemViewPic->isChecked() != shown) m_shell->BXItemViewPic->setChecked(shown);
}

void MainWindow::OpenClientView() { FClientView->OpenClientView(); }

void MainWindow::FillDictLists() { FEditor->LoadDictionaryLists(); }

void MainWindow::LoadCardLayout() {
  if (auto* card = findChild<CardPage*>()) card->LoadCardLayout(FCardStyle);
}

void MainWindow::BuildViewSql(Dataset* query, const QString& keyword) { FClientView->BuildViewSql(query, keyword); }

// The grid now lists search hits, so clicking the focused tree node afterwards reopens that node's
// list (see embedEditor).
int MainWindow::OpenViewSql(const QString& sql) {
  // A search's hits, not the highlighted node's list.
  FClientView->setShowsFocusedNode(false);
  return FClientView->OpenViewSql(sql);
}
void MainWindow::RefreshView() { FClientView->Refresh(); }

// Fills missing first-letter pinyin on a worker connection, optionally only for records marked by
// the last import. The flag is read and cleared first, so it covers one run, even when the run
// stops early for lack of a connection. Failures from reading marks, opening the worker or the
// fill itself all end in out.error and one message box. Success puts the written count in the
// status pane.
void MainWindow::NCheckPYClick() {
  const bool onlyMarked = FOnlySelected;
  FOnlySelected = false;
  if (!DM || !DM->ADOCM) return;
  Database& conn = *DM->ADOCM;
  RzSP2->setText(QStringLiteral(" 正在自动添加记录的首字拼音。请等待..."));
  // The marks of the last import live on this window's connection; the
  // worker's connection gets a copy.
  QStringList marked;
  StepsOutcome out;
  try {
    // A failure here skips the worker entirely, because out is no longer ok.
    if (onlyMarked) marked = MarkedKeys(conn, MarkSet::LastImport);
  } catch (const DbError& e) {
    out.error = e.message();
  }
  if (out.ok()) {
    RzPS->setMaximum(1);
    RzPS->setValue(0);
    RzPS->setVisible(true);
    // Beside the window's loop on a connection of its own, a step of
    // records at a time; Escape or Ctrl+T stops it after the steps done.
    StatementStop stop;
    const int rowsPerStep = FDataTools ? FDataTools->rowsPerStep(kInitialsRowsPerStep) : kInitialsRowsPerStep;
    // The maximum is kept at least 1, so a total of 0 does not turn the bar into a busy indicator.
    // Done is clamped to it: done 7 with total 0 shows 1 of 1.
    const auto progress = ProgressOnGui(RzPS, [this](int done, int total) {
      RzPS->setMaximum(qMax(total, 1));
      RzPS->setValue(qMin(done, RzPS->maximum()));
    });
    QString openError;
    // The worker closure fills `out` by reference. If the worker connection cannot be opened,
    // RunBeside returns false and its error replaces the outcome.
    if (!RunBeside(
            conn.settings(), &conn, stop,
            [&](Database& worker) {
              if (onlyMarked) {
                try {
                  // Copies the marked keys onto the worker's connection, since the marks were read
                  // from this window's connection. On failure it stops before any fill.
                  AddMarks(worker, MarkSet::LastImport, marked);
                } catch (const DbError& e) {
                  out.error = e.message();
                  return;
                }
              }
              out = FillMissingInitials(worker, onlyMarked, progress, &stop, rowsPerStep);
            },
            &openError))
      out.error = openError;
  }
  // The bar is hidden and reset on every path, whether the run succeeded, failed or never started.
  RzPS->setVisible(false);
  RzPS->setValue(0);
  if (!out.ok()) {
    RzSP2->clear();
    ShowMessageBox(out.error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  RzSP2->setText(QStringLiteral(" 成功添加了 %1 条记录的首字拼音。").arg(out.written));
}

void MainWindow::NAutoAddsortClick() {
  const bool onlyMarked = FOnlySelected;
  FOnlySelected = false;  // also when the command is refused
  // The group tree decides, from the flag, whether to sort only the last import's records.
  FGroupTree->NAutoAddsortClick(onlyMarked);
}

}  // namespace vm

// Life of the main window: creation, every showing after a login, the
// one-time set-up, the close question and the close itself, and logging off
// and on again.
#include "mainwindow/frame/MainWindow.h"

#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/fields/Dictionary.h"
#include "core/records/CustomerRecords.h"
#include "core/update/UpdateFiles.h"
#include "core/view/CustomerQuery.h"
#include "dialogs/common/CloseToTrayQuestion.h"
#include "dialogs/start/GuardedApplication.h"
#include "dialogs/start/Startup.h"
#include "mainwindow/editor/PhotoPanel.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/HotKey.h"
#include "mainwindow/frame/MainWindowIcon.h"
#include "mainwindow/frame/RemindGlyph.h"
#include "mainwindow/frame/ShellView.h"
#include "mainwindow/frame/UpdateCheck.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

namespace vm {

MainWindow* Fmain = nullptr;
bool AttachmentsOpened = false;

const QString MainWindowCaption = QStringLiteral(" 蓝栎客户管理 V5.3 ");

QString MainWindowCaptionWith(const QString& mainCaption) {
  if (mainCaption.isEmpty()) return MainWindowCaption;
  // A title of megabytes breaks the window system's connection.
  return QStringLiteral(" 蓝栎客户管理 V5.3  -> ") + mainCaption.left(kMaxMainCaptionLength);
}

std::function<int(bool&, int&)> MainWindow::AskCloseChoice = [](bool& isShowMinIcon, int& minIconType) {
  CloseToTrayQuestion question(isShowMinIcon, minIconType, Fmain, !Fmain || Fmain->trayAvailable());
  return question.exec();
};

namespace {

const char* const kToolWindowProperty = "vmToolWindow";
// The windows a new login closes, by class.
const char* const kToolWindowClasses[] = {"vm::ImportWizard", "vm::ExportWizard", "vm::EmployeeBrowser", "vm::PrintWindow",
                                          "vm::DatabaseRepairDialog", "vm::RightsWindow",   "vm::OptionsDialog",      "vm::BatchModifyDialog"};

Dataset* viewQuery() { return DM ? DM->QryViewClient : nullptr; }

// The slice of the first showing's set-up that reads the editor's lists.
constexpr int kReadListsSlice = 5;

bool isEditing(const Dataset* q) {
  return q && (q->state() == Dataset::State::Edit || q->state() == Dataset::State::Insert);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, Building building) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Fmain"));
  setWindowIcon(MainWindowIcon());
  m_hotKey = new GlobalHotKey(this);
  connect(m_hotKey, &GlobalHotKey::activated, this, &MainWindow::HotKeyPressed);
  buildFrame();
  if (building == Building::AtOnce) finishBuilding();
}

void MainWindow::finishBuilding() {
  while (buildNextPart()) {
  }
}

bool MainWindow::buildNextPart() {
  switch (m_builtParts++) {
    case 0:
      embedViews();
      return true;
    case 1:
      embedEditor();
      return true;
    case 2:
      buildMenus();
      buildTray();
      buildCommands();
      m_shell = new ShellView(*this);
      connect(this, &MainWindow::closedForGood, m_shell, &ShellView::closeFloat);
      return true;
    case 3:
      // A database error that reached the last resort may mean the
      // connection is gone: the status pane looks again.
      if (auto* app = qobject_cast<GuardedApplication*>(QCoreApplication::instance()))
        connect(app, &GuardedApplication::databaseErrorCaught, this, &MainWindow::updateDbState);
      // The data module notices a lost connection at the failing statement
      // and logs in again once the server is back.
      if (DM) {
        connect(DM, &DataModule::connectionLost, this, &MainWindow::showConnectionLost);
        connect(DM, &DataModule::connectionRestored, this, &MainWindow::updateDbState);
      }
      FormCreate();
      return true;
    default:
      m_builtParts = 4;
      return false;
  }
}

MainWindow::~MainWindow() {
  if (Fmain == this) Fmain = nullptr;
}

QString MainWindow::settingsFolder() const { return AppFolder.isEmpty() ? ProgramFolder() : AppFolder; }

void MainWindow::FormCreate() {
  setWindowTitle(MainWindowCaption);
  FCloseAtFirstShow = false;
  FHiddenToTray = false;
  FFirstShowDone = false;
  resize(FSettings.Width, FSettings.Height);
  move(FSettings.Left, FSettings.Top);
  updateDbState();
  // Update files waiting from the updater: it or the database tool takes
  // over, and this window only closes again.
  if (ApplyPendingUpdates(settingsFolder())) FCloseAtFirstShow = true;
  m_shell->RestoreLayout();
}

void MainWindow::setVisible(bool visible) {
  // The start-up finishes the window and applies the stored theme in turns
  // of their own; any other first showing does it here, before the window
  // is laid out.
  if (visible) {
    finishBuilding();
    m_shell->applyRestoredTheme();
  }
  QMainWindow::setVisible(visible);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system (a window coming
  // back from the task bar); only our own show() is a showing.
  if (!event->spontaneous()) FormShow();
}

void MainWindow::FormShow() {
  MainWindowShown = true;
  if (FHiddenToTray) {
    FHiddenToTray = false;
    return;
  }
  updateDbState();
  if (!DM || !DM->ADOCM || !DbConnected) {
    ShowMessageBox(QStringLiteral("数据库没有连接程序将自动退出,错误代码为 100,"), ProductTitle);
    FCloseAtFirstShow = true;
    QTimer::singleShot(0, this, &MainWindow::closeMainWindow);
    return;
  }
  if (FCloseAtFirstShow) {
    QTimer::singleShot(0, this, &MainWindow::closeMainWindow);
    return;
  }

  RzSPLogin->setText(
      QStringLiteral("用户:%1 权限组:%2 权限:%3")
          .arg(CurrentUserName, GetRightModuleName(*DM->ADOCM, CurrentRightModule), QString::number(CurrentRange)));
  WriteOperationLogBeside(QStringLiteral("登陆系统"));
  // The first showing opens the list once, in its set-up below.
  if (FFirstShowDone)
    ApplyRights();
  else
    ApplyCommandRights();

  if (FFirstShowDone) return;
  FFirstShowDone = true;
  m_hotKey->registerHotKey(Qt::ControlModifier, Qt::Key_F8);
  FOpenedAttachments.clear();
  InitMainWindow();
  m_shell->FitSearchWindows();
  FOnlySelected = false;
  setWindowTitle(MainWindowCaptionWith(ProgramOptions.MainCaption));
  TrayIcon->setIcon(windowIcon());
  if (trayAvailable()) TrayIcon->show();
  FUpdateCheck->setServer(ReadUpdateServer(IniFile(ConfigFilePath(settingsFolder()))));
  FUpdateCheck->Arm();
  FRemindGlyph->Start();
  FRemindGlyph->StartContactTimer();
  QTimer::singleShot(1, Qt::PreciseTimer, this, &MainWindow::makeEditorPagesInTurns);
}

void MainWindow::makeEditorPagesInTurns() {
  // Timers rather than posted calls: the window system's events and the
  // timers that came due go first.
  if (m_editorPagesHeld) return;
  // The window's first paint comes with its exposure, a little after the
  // showing: a page made before it would hold that paint back by its turn.
  // A window the window system leaves unexposed gets its pages anyway.
  constexpr int kExposureWaitMs = 10, kExposureWaits = 50;
  if (isVisible() && windowHandle() && !windowHandle()->isExposed() && m_editorPagesWaited < kExposureWaits) {
    ++m_editorPagesWaited;
    QTimer::singleShot(kExposureWaitMs, Qt::PreciseTimer, this, &MainWindow::makeEditorPagesInTurns);
    return;
  }
  if (FEditor->makeNextPage()) QTimer::singleShot(1, Qt::PreciseTimer, this, &MainWindow::makeEditorPagesInTurns);
}

void MainWindow::ApplyRights() {
  FClientView->OpenClientView();
  ApplyCommandRights();
}

void MainWindow::ApplyCommandRights() {
  if (!DM || !DM->ADOCM) return;
  bool mayDelete = false, mayDeleteContacts = false, mayEdit = false, mayMoveGroups = false;
  try {
    mayDelete = CheckRight(CurrentRightModule, 104, false);
    mayDeleteContacts = CheckRight(CurrentRightModule, 114, false);
    mayEdit = CheckRight(CurrentRightModule, 103, false);
    mayMoveGroups = CheckRight(CurrentRightModule, 133, false);
  } catch (const DbError&) {
    // The connection is gone: the state stays as it was; each command still
    // checks its right when it runs.
    return;
  }
  actGDelete->setEnabled(mayDelete);
  actGDeleteNullRecord->setEnabled(mayDelete);
  actGClearTextColor->setEnabled(mayDelete);
  FGridRowDeleteAllowed = mayDelete;
  FContactRowDeleteAllowed = mayDeleteContacts;
  if (auto* photo = findChild<PhotoPanel*>()) photo->SetPhotoToolsMode(mayEdit ? 0 : 2);
  FGroupTree->actStUp->setEnabled(mayMoveGroups);
  FGroupTree->actStDown->setEnabled(mayMoveGroups);
}

void MainWindow::InitMainWindow() {
  FHiddenToTray = false;
  FSelectedIDs.clear();
  while (setUpStep()) {
  }
  // The tree fills beside the window, which fits its pane to the captions
  // once it is shown.
  refreshGroupTree();
  // No record is shown yet. The key-word box takes the focus, so the user
  // can search at once and the tree does not pick its first node by itself.
  PageControlM->setEnabled(false);
  FClientView->Edtkey->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::prepareFirstShowing() {
  // As the first showing: nothing for a window that closes at it.
  if (FFirstShowDone || FCloseAtFirstShow || !DM || !DM->ADOCM || !DbConnected) return false;
  finishBuilding();
  // The lists' connection opens while the first slices run.
  if (!m_listsAhead && m_setUpSteps < kReadListsSlice)
    m_listsAhead = std::make_unique<ConnectionAhead>(DM->ADOCM->settings());
  m_setUpAhead = true;
  const bool more = setUpStep();
  m_setUpAhead = false;
  return more;
}

bool MainWindow::setUpStep() {
  // Each slice a good part of a turn the loop may take at most.
  switch (m_setUpSteps++) {
    case 0:
      // The list's columns by the user's rights, before the settings give
      // the grid its look, as at the showing before (its header keeps the
      // height it had then).
      FClientView->OpenClientView();
      return true;
    case 1:
      LocalizeGridStrings();
      LoadSettings();
      return true;
    case 2:
      // The edit mode the settings gave frames the editors of the page in
      // view: a restyle of tens of milliseconds, else made by the showing.
      FEditor->applyFrameStyleToPageInView();
      return true;
    case 3:
      // The calendar pane the settings keep open.
      if (m_shell->calendarOpen()) m_shell->makeCalendar();
      return true;
    case 4:
      LoadCardLayout();
      CurrentOrderBy = BuildOrderBy(FSortTerms);
      return true;
    case kReadListsSlice:
      readEditorLists();
      return true;
    case kReadListsSlice + 1:
      if (!m_listReadsDone) {
        // Ahead of the showing a turn at a time until the reads are back;
        // the showing itself reads them now.
        if (m_setUpAhead) {
          --m_setUpSteps;
          return true;
        }
        *m_listReads = RecordEditor::ReadLists(*DM->ADOCM, FEditor->dictionaryFields());
        m_listReadsDone = true;
      }
      m_listsAhead.reset();
      FEditor->fillDictionaryLists(*m_listReads);
      return true;
    case kReadListsSlice + 2:
      FEditor->fillLabelCaptions(*m_listReads);
      m_listReads.reset();
      return true;
    default:
      m_setUpSteps = kReadListsSlice + 3;
      return false;
  }
}

void MainWindow::readEditorLists() {
  // The statements of the editor's lists and captions (the drop-down lists
  // start from the shipped dictionary once): ahead of the showing beside
  // the loop, on the connection opened for them.
  const QStringList fields = FEditor->dictionaryFields();
  m_listReads = std::make_shared<EditorListReads>();
  m_listReadsDone = false;
  if (!m_setUpAhead || !m_listsAhead) {
    *m_listReads = RecordEditor::ReadLists(*DM->ADOCM, fields);
    m_listReadsDone = true;
    return;
  }
  QPointer<MainWindow> self(this);
  const std::shared_ptr<EditorListReads> reads = m_listReads;
  m_listsAhead->run([self, reads, fields](Database* conn, const QString&) {
    // Without a connection of its own the window's reads them.
    std::optional<EditorListReads> read;
    if (conn) read = RecordEditor::ReadLists(*conn, fields);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, reads, fields, read] {
          if (!self || reads != self->m_listReads) return;
          *reads = read ? *read : RecordEditor::ReadLists(*DM->ADOCM, fields);
          self->m_listReadsDone = true;
        },
        Qt::QueuedConnection);
  });
}

void MainWindow::refreshGroupTree() { FGroupTree->actStRefreshExecute(); }

bool MainWindow::PostClient() {
  if (!isEditing(viewQuery())) return true;
  return FEditor->PostClient();
}

void MainWindow::discardPendingEdit() {
  // A new record's group link and main row go with it.
  FEditor->CancelClientEdit();
}

bool MainWindow::resolvePendingEdit() {
  Dataset* q = viewQuery();
  try {
    if (!isEditing(q)) return true;
    QString name;
    if (q->hasField(QStringLiteral("ClientName"))) name = q->text(QStringLiteral("ClientName"));
    const MsgButton answer =
        ShowMessageBox(name + QStringLiteral("  已经被编辑过! 您要确认修改吗？") + QStringLiteral("\n\n") +
                           QStringLiteral("选\"是\"则保存并直接退出，选\"否\"则直接退出不保存!"),
                       QStringLiteral("系统提示"), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes && CheckRight(CurrentRightModule, 103, true)) {
      // A failed save keeps the window: the edit is not lost silently.
      return PostClient();
    }
    discardPendingEdit();
  } catch (const DbError& e) {
    // The save could not even be tried (the rights could not be read, the
    // connection is gone): the edit stays for another try or a "否".
    ShowMessageBox(QStringLiteral("修改没有保存，程序没有退出，修改仍在编辑器中：\r\n\r\n") + e.message(),
                   QStringLiteral("系统提示"), QMessageBox::Warning, QMessageBox::Ok, this);
    return false;
  } catch (const std::exception&) {
    // Nothing else here may keep the user from leaving.
  }
  return true;
}

bool MainWindow::FormCloseQuery() {
  if (!FCloseAtFirstShow && !resolvePendingEdit()) return false;
  FSelectedIDs.clear();
  if (AttachmentsOpened) {
    for (const QString& file : FOpenedAttachments)
      if (QFile::exists(file)) QFile::remove(file);
  }
  FOpenedAttachments.clear();
  return true;
}

void MainWindow::FormClose() {
  m_hotKey->unregisterHotKey();
  if (!FCloseAtFirstShow) SaveSettings();
  m_shell->closeFloat();
  TrayIcon->hide();
  m_hiddenAway = false;  // closed, no longer waiting in the tray
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window's own close button asks tray-or-exit first.
  // A close started inside this event would be dropped by Qt as a nested
  // one (the window stays, or goes without ending the program), so the
  // question runs once the event is through.
  if (event->spontaneous() && !m_closing) {
    event->ignore();
    QTimer::singleShot(0, this, &MainWindow::SysCommandClose);
    return;
  }
  m_closing = true;
  if (!FormCloseQuery()) {
    m_closing = false;
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  emit closedForGood();
}

void MainWindow::closeMainWindow() {
  m_closing = true;
  if (!close()) m_closing = false;
}

void MainWindow::TBtnExitClick() { closeMainWindow(); }

bool MainWindow::askLogin() {
  if (!ShowLoginWindow) return false;
  m_loginOpen = true;
  const bool ok = ShowLoginWindow();
  m_loginOpen = false;
  return ok;
}

void MainWindow::TBtnLoginClick() {
  // The pending edit is settled as at the close: a cancel or a failed save
  // keeps the user logged in.
  if (!resolvePendingEdit()) return;
  if (Dataset* q = viewQuery(); q && q->isOpen()) q->close();
  HideWindow();
  if (!askLogin()) {
    closeMainWindow();
    return;
  }
  FHiddenToTray = false;
  ShowMainWindow();
  afterRelogin();
}

void MainWindow::afterRelogin() {
  CloseToolWindows();
  // The next user starts on the customer page, never on a page the
  // previous one opened.
  pgcmenu->setCurrentIndex(0);
  if (PageControlM->count() > 0)
    PageControlM->setCurrentIndex(qBound(0, int(FDefaultViewPage), PageControlM->count() - 1));
  refreshGroupTree();
  CloseCustomerQueries();
  FClientView->ResetUserView();
  FSelectedIDs.clear();
  RzSP1->clear();
  RzSP2->clear();
}

void MainWindow::MarkToolWindow(QWidget* window) { window->setProperty(kToolWindowProperty, true); }

bool MainWindow::IsToolWindow(const QWidget* window) {
  if (window->property(kToolWindowProperty).toBool()) return true;
  for (const char* name : kToolWindowClasses)
    if (window->inherits(name)) return true;
  return false;
}

void MainWindow::CloseToolWindows() {
  // Every one of them: a window the previous user opened (an administrator's
  // rights or options window) must not stay for the next one.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible() && IsToolWindow(window)) window->close();
  }
}

void MainWindow::CloseCustomerQueries() {
  if (!DM) return;
  for (Dataset* q : {DM->QryViewClient, DM->QryContact, DM->qryAttach})
    if (q && q->isOpen()) q->close();
}

}  // namespace vm

// The main window's commands: each with its check (none, a right, or
// administrators only) and its way of opening a window. The dialogs are made
// through the form factories registered here, so tests can put fakes in
// their place.
#include "mainwindow/frame/MainWindow.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/export/ExportWizard.h"
#include "dialogs/export/PrintWindow.h"
#include "dialogs/import/ImportWizard.h"
#include "dialogs/options/CardSettingsDialog.h"
#include "dialogs/options/OptionsDialog.h"
#include "dialogs/records/AdvancedSearchDialog.h"
#include "dialogs/records/BatchModifyDialog.h"
#include "dialogs/records/CustomSortDialog.h"
#include "dialogs/records/CustomerNumberDialog.h"
#include "dialogs/records/RecordDetailsDialog.h"
#include "dialogs/tools/AboutDialog.h"
#include "dialogs/tools/DatabaseRepairDialog.h"
#include "dialogs/tools/OperationLogWindow.h"
#include "dialogs/tools/ReminderWindow.h"
#include "dialogs/users/ChangePasswordDialog.h"
#include "dialogs/users/EmployeeBrowser.h"
#include "dialogs/users/RightsWindow.h"
#include "mainwindow/editor/CardPage.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/DataTools.h"
#include "mainwindow/frame/RemindGlyph.h"
#include "mainwindow/frame/ReminderSwitches.h"
#include "mainwindow/view/CustomerView.h"
#include "sms/ui/SmsWindow.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>

namespace vm {

// Wraps a command in a QAction owned by the main window and returns it without placing it in any
// menu or bar; the caller does that. The gate is tested on every trigger, not when the action is
// built, so `run` only executes when PassesGate accepts the gate for this window at the moment of
// the click. An empty shortcut, as passed by `{}`, leaves the action with none.
QAction* MainWindow::addCommand(const char* objectName, const QString& caption, const QKeySequence& shortcut,
                            CommandGate gate, std::function<void()> run) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(objectName));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // The gate is copied and `run` is moved into the closure, so the action keeps its own copies for
  // as long as it lives.
  connect(action, &QAction::triggered, this, [this, gate, run = std::move(run)] {
    if (PassesGate(gate, this)) run();
  });
  return action;
}

// Registers one factory per dialog class. Each factory captures nothing and reads DM, its
// connection and Fmain only when a form is made, so the form sees the state of that moment. Each
// returns nullptr when something it needs is missing. buildCommands calls this first, before any
// command that opens these forms exists.
void MainWindow::registerForms() {
  // Modal windows opened without an owner, as the commands open them; they
  // read the main window's state when they are made.
  RegisterFormClass(ImportWizard::staticMetaObject, [](QWidget* owner) -> QWidget* {
    // Without the data module or its connection there is nothing to import into, so no wizard is
    // made.
    if (!DM || !DM->ADOCM) return nullptr;
    auto* wizard = new ImportWizard(*DM->ADOCM, CurrentSession, owner);
    // Sets Fmain's only-selected flag, then runs NCheckPYClick. That method reads and clears the
    // flag at once, so this fill is limited to the records marked by the last import, and later
    // fills cover all records.
    wizard->setInitialsHandler([] {
      if (!Fmain) return;
      Fmain->setOnlySelected(true);
      Fmain->NCheckPYClick();
    });
    // The wizard is the context object, so this connection ends with the wizard. The group tree is
    // refreshed only if an import actually ran, not when the wizard is cancelled.
    QObject::connect(wizard, &QDialog::finished, wizard, [wizard] {
      if (Fmain && wizard->importRan()) Fmain->ShowGroupsAfterImport();
    });
    return wizard;
  });
  RegisterFormClass(PrintWindow::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM) return nullptr;
    // Without a main window the print inputs are an empty selection and an empty SQL string.
    return new PrintWindow(PrintInputsFromProgram(Fmain ? Fmain->FSelectedIDs : QStringList(),
                                              Fmain ? Fmain->selectedResultSql() : QString()),
                       owner);
  });
  RegisterFormClass(AdvancedSearchDialog::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return Fmain ? new AdvancedSearchDialog(*Fmain, owner) : nullptr; });
  RegisterFormClass(EmployeeBrowser::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return DM && DM->ADOCM ? new EmployeeBrowser(owner) : nullptr; });
  RegisterFormClass(SmsWindow::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return Fmain ? new SmsWindow(*Fmain, owner) : nullptr; });
  RegisterFormClass(ExportWizard::staticMetaObject, [](QWidget* owner) -> QWidget* {
    return DM && DM->ADOCM && Fmain ? new ExportWizard(*DM->ADOCM, *Fmain, owner) : nullptr;
  });
  RegisterFormClass(OptionsDialog::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM || !Fmain) return nullptr;
    return new OptionsDialog(*DM->ADOCM, DM->QrySet, *Fmain, owner);
  });
  // Lets the print window open the options dialog without depending on OptionsDialog directly.
  PrintWindow::OpenOptionsDialog = [](QWidget* owner) { OpenOptionsDialogFrom(owner); };
  // The options' 自定义名片 and the reminder lists' double clicks reach the
  // card designer and the record details through the main window.
  OptionsDialog::OpenCardDesigner = [](QWidget*) {
    if (Fmain) ShowCardDesigner(*Fmain);
  };
  OpenClientDetails = [](const QString& clientId) {
    // An empty client id opens nothing.
    if (!clientId.isEmpty()) ShowRecordDetails(clientId);
  };
  RegisterFormClass(CustomerNumberDialog::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM || !Fmain) return nullptr;
    return new CustomerNumberDialog(*DM->ADOCM, *Fmain, DM->QryViewClient, owner);
  });
  RegisterFormClass(RecordDetailsDialog::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM) return nullptr;
    return new RecordDetailsDialog(*DM->ADOCM, DM->QryViewClient, owner);
  });
  RegisterFormClass(CardSettingsDialog::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return Fmain ? new CardSettingsDialog(*Fmain, owner) : nullptr; });
  RegisterFormClass(BatchModifyDialog::staticMetaObject, [](QWidget* owner) -> QWidget* {
    return DM && DM->ADOCM && Fmain ? new BatchModifyDialog(*DM->ADOCM, *Fmain, owner) : nullptr;
  });
  RegisterFormClass<RightsWindow>();
  RegisterFormClass<OperationLogWindow>();
  RegisterFormClass<AboutDialog>();
  RegisterFormClass(DatabaseRepairDialog::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM) return nullptr;
    return new DatabaseRepairDialog(*DM->ADOCM, owner);
  });
  RegisterFormClass(ReminderWindow::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return Fmain ? new ReminderWindow(*Fmain, owner) : nullptr; });
}

// Makes the gated commands and places them around actions that buildMenus and buildTray made
// earlier (TBXItem8, bxtmSetser, bxtmExitTray, TBtnLogin). Those must already exist, and so must
// FClientView, FEditor and FRemindGlyph, which the closures and placements here use.
void MainWindow::buildCommands() {
  registerForms();
  // Returns a command body that shows the given form modally. formClass is captured by reference,
  // which stays valid because it is always a class's static meta-object. Each run starts from a
  // fresh, null QPointer.
  const auto modal = [](const QMetaObject& formClass) {
    return [&formClass] {
      QPointer<QWidget> form;
      ShowModalForm(formClass, form);
    };
  };
  // Uses the desktop theme's icon when there is one, and the style's standard pixmap otherwise.
  const auto themed = [this](const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), style()->standardIcon(fallback));
  };

  // File.
  BXItemInput = addCommand("BXItemInput", QStringLiteral("导入数据..."), {}, CommandGate::rightNo(10),
                           modal(ImportWizard::staticMetaObject));
  // Print is bound to Ctrl+P and gated by its own right number.
  BXItemPrint = addCommand("BXItemPrint", QStringLiteral("打印..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                           CommandGate::rightNo(12), modal(PrintWindow::staticMetaObject));
  BXItemPrint->setIcon(themed("document-print", QStyle::SP_FileDialogDetailedView));
  BXItemPrint->setIconText(QStringLiteral("打印"));
  BXItemOutput = addCommand("BXItemOutput", QStringLiteral("导出数据..."), {}, CommandGate::rightNo(11),
                            modal(ExportWizard::staticMetaObject));
  // Import and export are inserted ahead of the view's TBXItem8, with a separator between them and
  // it. Print goes just above the database configuration item.
  mnuFile->insertAction(FClientView->TBXItem8, BXItemInput);
  mnuFile->insertAction(FClientView->TBXItem8, BXItemOutput);
  mnuFile->insertSeparator(FClientView->TBXItem8);
  mnuFile->insertAction(bxtmSetser, BXItemPrint);
  mnuFile->insertSeparator(bxtmSetser);

  // Settings.
  TBXItem6 = addCommand("TBXItem6", QStringLiteral("用户管理"), {}, CommandGate::rightNo(13),
                        modal(EmployeeBrowser::staticMetaObject));
  TBXItem7 = addCommand("TBXItem7", QStringLiteral("权限管理"), {}, CommandGate::rightNo(14),
                        modal(RightsWindow::staticMetaObject));
  TBXItem7->setIcon(themed("security-high", QStyle::SP_DialogYesButton));
  TBXItem7->setIconText(QStringLiteral("安全"));
  // Password change has no gate: any logged-in user may change their own password (CurrentUserID).
  // It does nothing while there is no connection.
  BXItemChangePassword =
      addCommand("BXItemChangePassword", QStringLiteral("修改密码"), {}, CommandGate::none(), [this] {
        if (DM && DM->ADOCM) ChangePasswordOf(*DM->ADOCM, CurrentUserID, true, this);
      });
  // F7 opens the options. BXItemFindOption opens the same dialog through ShowOptionsDialog with a
  // different argument, and both share right 15.
  BXItemOption = addCommand("BXItemOption", QStringLiteral("选项"), QKeySequence(Qt::Key_F7), CommandGate::rightNo(15),
                            [] { ShowOptionsDialog(0); });
  BXItemOption->setIcon(themed("preferences-system", QStyle::SP_FileDialogContentsView));
  BXItemOption->setIconText(QStringLiteral("选项"));
  BXItemFindOption = addCommand("BXItemFindOption", QStringLiteral("查找参数设置"), {}, CommandGate::rightNo(15),
                                [] { ShowOptionsDialog(2); });
  // The tray asks for the same right as the menu: the dialog changes every option.
  BXItemFConfig = addCommand("BXItemFConfig", QStringLiteral("选项(&P)..."), {}, CommandGate::rightNo(15),
                             [] { ShowFormOfClass(OptionsDialog::staticMetaObject, true); });
  // Goes into the tray menu just above its exit item.
  pmMin->insertAction(bxtmExitTray, BXItemFConfig);
  mnuSet->addSeparator();
  mnuSet->addAction(BXItemOption);
  mnuSet->addAction(BXItemFindOption);
  mnuSet->addSeparator();
  mnuSet->addAction(TBXItem6);
  mnuSet->addAction(TBXItem7);
  mnuSet->addAction(BXItemChangePassword);

  // Edit.
  BXItemBatch = addCommand("BXItemBatch", QStringLiteral("批量修改记录"), {}, CommandGate::administrator(),
                           modal(BatchModifyDialog::staticMetaObject));
  mnuEdit->addSeparator();
  mnuEdit->addAction(BXItemBatch);

  // View.
  bxtmLog = addCommand("bxtmLog", QStringLiteral("显示日志窗口"), {}, CommandGate::administrator(),
                       modal(OperationLogWindow::staticMetaObject));
  mnuView->addSeparator();
  mnuView->addAction(bxtmLog);
  // Shift+F5 runs the same handler as the reminder glyph in the status bar, with no gate.
  BXItemViewTask = addCommand("BXItemViewTask", QStringLiteral("显示提醒窗口"), QKeySequence(Qt::SHIFT | Qt::Key_F5),
                              CommandGate::none(), [this] { FRemindGlyph->RzGlyphClick(); });
  mnuView->addAction(BXItemViewTask);

  // Help.
  const auto about = [] { ShowFormOfClass(AboutDialog::staticMetaObject, true); };
  BXItemAbout = addCommand("BXItemAbout", QStringLiteral("关于..."), {}, CommandGate::none(), about);
  mnuHelp->addSeparator();
  mnuHelp->addAction(BXItemAbout);
  BXItemAboutTray =
      addCommand("BXItemAboutTray", QStringLiteral("关于 远川通讯录(&A)..."), {}, CommandGate::none(), about);
  pmMin->insertAction(bxtmExitTray, BXItemAboutTray);
  pmMin->insertSeparator(bxtmExitTray);

  // The card page's menu.
  NCardSet =
      addCommand("NCardSet", QStringLiteral("高级设置"), {}, CommandGate::none(), modal(CardSettingsDialog::staticMetaObject));
  // If no CardPage child exists yet, NCardSet is created but placed nowhere.
  if (auto* card = findChild<CardPage*>()) card->pmRcard->addAction(NCardSet);

  // Tools.
  NCheckPY =
      addCommand("NCheckPY", QStringLiteral("检查首字拼音"), {}, CommandGate::none(), [this] { NCheckPYClick(); });
  BXItemToolRepair = addCommand("BXItemToolRepair", QStringLiteral("修复数据库"), {}, CommandGate::administrator(),
                                modal(DatabaseRepairDialog::staticMetaObject));
  BXItemAdvSeach = addCommand("BXItemAdvSeach", QStringLiteral("高级组合查询"), {}, CommandGate::none(),
                              [this] { FClientView->OpenFilterBuilder(); });
  BXItemDateSeach = addCommand("BXItemDateSeach", QStringLiteral("日期查询"), {}, CommandGate::none(),
                               [] { ShowFormOfClass(AdvancedSearchDialog::staticMetaObject, true); });
  TBXItem10 = addCommand("TBXItem10", QStringLiteral("自动添加编号"), {}, CommandGate::rightNo(13),
                         modal(CustomerNumberDialog::staticMetaObject));
  mnuTool->addAction(BXItemDateSeach);
  mnuTool->addAction(BXItemAdvSeach);
  mnuTool->addSeparator();
  mnuTool->addAction(NCheckPY);
  mnuTool->addAction(TBXItem10);
  mnuTool->addSeparator();
  mnuTool->addAction(BXItemToolRepair);
  BXItemToolCal = addCommand("BXItemToolCal", QStringLiteral("万年历"), QKeySequence(Qt::Key_F10), CommandGate::none(),
                             [] { RemindGlyph::NCalenderviewClick(); });
  // Builds the body of one reminder switch. The four commands differ only in calendar and on/off.
  const auto reminderSwitch = [this](ReminderSwitch which, bool on) {
    return [this, which, on] { SwitchAllBirthdayReminders(which, on, this); };
  };
  // The switches check right 13 themselves (SwitchAllBirthdayReminders).
  TBXItem12 = addCommand("TBXItem12", QStringLiteral("所有阳历提醒有效"), {}, CommandGate::none(),
                         reminderSwitch(ReminderSwitch::Solar, true));
  TBXItem11 = addCommand("TBXItem11", QStringLiteral("所有阳历提醒无效"), {}, CommandGate::none(),
                         reminderSwitch(ReminderSwitch::Solar, false));
  TBXItem13 = addCommand("TBXItem13", QStringLiteral("所有农历提醒有效"), {}, CommandGate::none(),
                         reminderSwitch(ReminderSwitch::Lunar, true));
  TBXItem14 = addCommand("TBXItem14", QStringLiteral("所有农历提醒无效"), {}, CommandGate::none(),
                         reminderSwitch(ReminderSwitch::Lunar, false));
  mnuTool->addSeparator();
  mnuTool->addAction(BXItemToolCal);
  // The submenu gets an object name so it can be found by name like the actions.
  QMenu* birthdaySwitches = mnuTool->addMenu(QStringLiteral("生日提醒操作"));
  birthdaySwitches->setObjectName(QStringLiteral("TBXSubmenuItem3"));
  birthdaySwitches->addActions({TBXItem12, TBXItem11, TBXItem13, TBXItem14});

  // Edit: the initials of the record being edited (the editor checks its mode).
  mnuEdit->addSeparator();
  // The editor's initials command is added to Edit. Whether it acts depends on the editor's mode.
  mnuEdit->addAction(FEditor->BXItemEditPY);

  // Registering the SMS form class makes the top tab bar visible (see setSmsFormClass).
  setSmsFormClass(&SmsWindow::staticMetaObject);
  // A double click on a browsed row shows the record's details.
  connect(FClientView, &CustomerView::recordDoubleClicked, this, [](const QString& clientId) {
    if (!clientId.isEmpty()) ShowRecordDetails(clientId);
  });
  // The view asks for a custom sort order, and the main window shows the dialog with itself as
  // owner.
  connect(FClientView, &CustomerView::customSortRequested, this, [this] { ShowSortOrderDialog(*this, this); });

  // The grid's pop-up starts with the record commands.
  QTableView* grid = FClientView->cxGDB;
  auto* recordsEnd = new QAction(this);
  recordsEnd->setSeparator(true);
  // value(0) yields nullptr when the grid has no actions yet. insertActions then appends, so the
  // record commands still come first.
  QAction* firstOwn = grid->actions().value(0);
  grid->insertActions(firstOwn, {FEditor->BXItemRecordAddEmpty, FEditor->BXItemRecordAddAnalogy,
                                 FEditor->BXItemRecordDelete, recordsEnd});

  // The data tools: "检查数据" and the fills on Tools, the bulk changes on
  // the grid's pop-up.
  FDataTools = new DataTools(*this);
  FDataTools->buildCommands();

  // Tool bar: "打印" before the log-off and exit buttons.
  bxbarTool->insertAction(TBtnLogin, BXItemPrint);
  bxbarTool->insertAction(TBtnLogin, BXItemOption);
  bxbarTool->insertAction(TBtnLogin, TBXItem7);
  bxbarTool->insertSeparator(TBtnLogin);
}

// A null class hides the top tab bar, and TabCtlMenuChange then refuses any page but the first.
void MainWindow::setSmsFormClass(const QMetaObject* formClass) {
  m_smsFormClass = formClass;
  TabCtlMenu->setVisible(formClass != nullptr);
}

// Tab 0, or -1 when no tab is current, shows the customer work area.
void MainWindow::TabCtlMenuChange(int index) {
  if (index <= 0) {
    pgcmenu->setCurrentIndex(0);
    return;
  }
  // Without an SMS form class, or for a non-administrator, the bar goes back to tab 0. The
  // QSignalBlocker keeps that setCurrentIndex from re-entering this slot.
  if (!m_smsFormClass || !RequireAdministrator(this)) {
    const QSignalBlocker block(TabCtlMenu);
    TabCtlMenu->setCurrentIndex(0);
    pgcmenu->setCurrentIndex(0);
    return;
  }
  // Shows the SMS form as a page of pgcmenu, made or found by ShowFormInPage under the given
  // title.
  ShowFormInPage(pgcmenu, *m_smsFormClass, QStringLiteral("短信群发"));
}

}  // namespace vm

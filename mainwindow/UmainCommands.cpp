// The main window's commands: each with its check (none, a right, or
// administrators only) and its way of opening a window. The dialogs are made
// through the form factories registered here, so tests can put fakes in
// their place.
#include "mainwindow/Umain.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "dialogs/FormOpening.h"
#include "dialogs/UChangePword.h"
#include "dialogs/UEmployee.h"
#include "dialogs/ULog.h"
#include "dialogs/URepair.h"
#include "dialogs/URight.h"
#include "dialogs/USOrder.h"
#include "dialogs/USeach.h"
#include "dialogs/Ubatch.h"
#include "dialogs/Uabout.h"
#include "dialogs/Uprint.h"
#include "dialogs/Uxinput.h"
#include "dialogs/Uxoutput.h"
#include "mainwindow/ClientView.h"
#include "mainwindow/RecordEditor.h"
#include "sms/ui/Usms.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>

namespace vm {

QAction* TFmain::addCommand(const char* objectName, const QString& caption, const QKeySequence& shortcut,
                            CommandGate gate, std::function<void()> run) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(objectName));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  connect(action, &QAction::triggered, this, [this, gate, run = std::move(run)] {
    if (PassesGate(gate, this)) run();
  });
  return action;
}

void TFmain::registerForms() {
  // Modal windows opened without an owner, as the commands open them; they
  // read the main window's state when they are made.
  RegisterFormClass(TFxinput::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM) return nullptr;
    auto* wizard = new TFxinput(*DM->ADOCM, CurrentSession, owner);
    wizard->setAutoGroupHandler([] {
      if (!Fmain) return;
      Fmain->setOnlySelected(true);
      Fmain->NAutoAddsortClick();
    });
    return wizard;
  });
  RegisterFormClass(TFprint::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM) return nullptr;
    return new TFprint(PrintInputsFromProgram(Fmain ? Fmain->FSelectedIDs : QStringList()), owner);
  });
  RegisterFormClass(TFSeach::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return Fmain ? new TFSeach(*Fmain, owner) : nullptr; });
  RegisterFormClass(TFEmployee::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return DM && DM->ADOCM ? new TFEmployee(owner) : nullptr; });
  RegisterFormClass(TFsms::staticMetaObject,
                    [](QWidget* owner) -> QWidget* { return Fmain ? new TFsms(*Fmain, owner) : nullptr; });
  RegisterFormClass(TFxoutput::staticMetaObject, [](QWidget* owner) -> QWidget* {
    return DM && DM->ADOCM && Fmain ? new TFxoutput(*DM->ADOCM, *Fmain, owner) : nullptr;
  });
  RegisterFormClass(TFbatch::staticMetaObject, [](QWidget* owner) -> QWidget* {
    return DM && DM->ADOCM && Fmain ? new TFbatch(*DM->ADOCM, *Fmain, owner) : nullptr;
  });
  RegisterFormClass<TFRight>();
  RegisterFormClass<TFLog>();
  RegisterFormClass<TAboutBox>();
  RegisterFormClass(TFRepair::staticMetaObject, [](QWidget* owner) -> QWidget* {
    if (!DM || !DM->ADOCM) return nullptr;
    return new TFRepair(*DM->ADOCM, owner);
  });
}

void TFmain::buildCommands() {
  registerForms();
  const auto modal = [](const QMetaObject& formClass) {
    return [&formClass] {
      QPointer<QWidget> form;
      ShowModalForm(formClass, form);
    };
  };
  const auto themed = [this](const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), style()->standardIcon(fallback));
  };

  // File.
  BXItemInput = addCommand("BXItemInput", QStringLiteral("导入数据..."), {}, CommandGate::rightNo(10),
                           modal(TFxinput::staticMetaObject));
  BXItemPrint = addCommand("BXItemPrint", QStringLiteral("打印..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                           CommandGate::rightNo(12), modal(TFprint::staticMetaObject));
  BXItemPrint->setIcon(themed("document-print", QStyle::SP_FileDialogDetailedView));
  BXItemPrint->setIconText(QStringLiteral("打印"));
  BXItemOutput = addCommand("BXItemOutput", QStringLiteral("导出数据..."), {}, CommandGate::rightNo(11),
                            modal(TFxoutput::staticMetaObject));
  mnuFile->insertAction(FClientView->TBXItem8, BXItemInput);
  mnuFile->insertAction(FClientView->TBXItem8, BXItemOutput);
  mnuFile->insertSeparator(FClientView->TBXItem8);
  mnuFile->insertAction(bxtmSetser, BXItemPrint);
  mnuFile->insertSeparator(bxtmSetser);

  // Settings.
  TBXItem6 = addCommand("TBXItem6", QStringLiteral("用户管理"), {}, CommandGate::rightNo(13),
                        modal(TFEmployee::staticMetaObject));
  TBXItem7 = addCommand("TBXItem7", QStringLiteral("权限管理"), {}, CommandGate::rightNo(14),
                        modal(TFRight::staticMetaObject));
  TBXItem7->setIcon(themed("security-high", QStyle::SP_DialogYesButton));
  TBXItem7->setIconText(QStringLiteral("安全"));
  BXItemChangePassword =
      addCommand("BXItemChangePassword", QStringLiteral("修改密码"), {}, CommandGate::none(), [this] {
        if (DM && DM->ADOCM) ChangePasswordOf(*DM->ADOCM, CurrentUserID, true, this);
      });
  mnuSet->addSeparator();
  mnuSet->addAction(TBXItem6);
  mnuSet->addAction(TBXItem7);
  mnuSet->addAction(BXItemChangePassword);

  // Edit.
  BXItemBatch = addCommand("BXItemBatch", QStringLiteral("批量修改记录"), {}, CommandGate::administrator(),
                           modal(TFbatch::staticMetaObject));
  mnuEdit->addSeparator();
  mnuEdit->addAction(BXItemBatch);

  // View.
  bxtmLog = addCommand("bxtmLog", QStringLiteral("显示日志窗口"), {}, CommandGate::administrator(),
                       modal(TFLog::staticMetaObject));
  mnuView->addSeparator();
  mnuView->addAction(bxtmLog);

  // Help.
  const auto about = [] { ShowFormOfClass(TAboutBox::staticMetaObject, true); };
  BXItemAbout = addCommand("BXItemAbout", QStringLiteral("关于..."), {}, CommandGate::none(), about);
  mnuHelp->addSeparator();
  mnuHelp->addAction(BXItemAbout);
  BXItemAboutTray =
      addCommand("BXItemAboutTray", QStringLiteral("关于 远川通讯录(&A)..."), {}, CommandGate::none(), about);
  pmMin->insertAction(bxtmExitTray, BXItemAboutTray);
  pmMin->insertSeparator(bxtmExitTray);

  // Tools.
  NCheckPY =
      addCommand("NCheckPY", QStringLiteral("检查首字拼音"), {}, CommandGate::none(), [this] { NCheckPYClick(); });
  BXItemToolRepair = addCommand("BXItemToolRepair", QStringLiteral("修复数据库"), {}, CommandGate::administrator(),
                                modal(TFRepair::staticMetaObject));
  BXItemAdvSeach = addCommand("BXItemAdvSeach", QStringLiteral("高级组合查询"), {}, CommandGate::none(),
                              [this] { FClientView->OpenFilterBuilder(); });
  BXItemDateSeach = addCommand("BXItemDateSeach", QStringLiteral("日期查询"), {}, CommandGate::none(),
                               [] { ShowFormOfClass(TFSeach::staticMetaObject, true); });
  mnuTool->addAction(BXItemDateSeach);
  mnuTool->addAction(BXItemAdvSeach);
  mnuTool->addSeparator();
  mnuTool->addAction(NCheckPY);
  mnuTool->addSeparator();
  mnuTool->addAction(BXItemToolRepair);

  setSmsFormClass(&TFsms::staticMetaObject);
  connect(FClientView, &ClientView::customSortRequested, this, [this] { ShowSortOrderDialog(*this, this); });

  // The grid's pop-up starts with the record commands.
  QTableView* grid = FClientView->cxGDB;
  auto* recordsEnd = new QAction(this);
  recordsEnd->setSeparator(true);
  QAction* firstOwn = grid->actions().value(0);
  grid->insertActions(firstOwn, {FEditor->BXItemRecordAddEmpty, FEditor->BXItemRecordAddAnalogy,
                                 FEditor->BXItemRecordDelete, recordsEnd});

  // Tool bar: "打印" before the log-off and exit buttons.
  bxbarTool->insertAction(TBtnLogin, BXItemPrint);
  bxbarTool->insertAction(TBtnLogin, TBXItem7);
  bxbarTool->insertSeparator(TBtnLogin);
}

void TFmain::setSmsFormClass(const QMetaObject* formClass) {
  m_smsFormClass = formClass;
  TabCtlMenu->setVisible(formClass != nullptr);
}

void TFmain::TabCtlMenuChange(int index) {
  if (index <= 0) {
    pgcmenu->setCurrentIndex(0);
    return;
  }
  if (!m_smsFormClass || !RequireAdministrator(this)) {
    const QSignalBlocker block(TabCtlMenu);
    TabCtlMenu->setCurrentIndex(0);
    pgcmenu->setCurrentIndex(0);
    return;
  }
  ShowFormInPage(pgcmenu, *m_smsFormClass, QStringLiteral("短信群发"));
}

}  // namespace vm

// The SMS page: its controls, actions, showing, notice pane and resizing.
// The commands are in SmsWindowCommands.cpp.

#include "sms/ui/SmsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/Splitter.h"
#include "core/app/ConfigFile.h"
#include "core/users/PasswordScramble.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/net/HttpRequestThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/xml/XmlSettings.h"
#include "sms/BannedWords.h"
#include "sms/SmsHistory.h"
#include "sms/ui/SmsRecipientModel.h"

namespace vm {

namespace {

// Makes a text-only tool button that takes its caption, enabled state and trigger from the action,
// so later changes to the action also show on the button.
QToolButton* Button(QAction* action, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(false);
  return button;
}

}  // namespace

// The model must exist before BuildLayout, because BuildRecipientGroup hands it to the tree view.
// The model reads FRecipients by reference.
SmsWindow::SmsWindow(MainWindowServices& services, QWidget* parent) : QWidget(parent), FServices(services) {
  setWindowTitle(QStringLiteral("蓝栎短信发送平台"));
  setObjectName(QStringLiteral("TFsms"));
  FRecipientModel = new SmsRecipientModel(FRecipients, this);
  FHistory = std::make_unique<SmsHistory>(SmsHistoryFileName());
  // Registers the handler XmlSettings calls for a settings file it cannot read. With an empty
  // keptAs, the file is left untouched and this session's changes go unsaved. Otherwise the
  // damaged file was kept as keptAs and defaults are used. The lambda captures nothing and the box
  // has no parent, so the handler stays usable after the page is gone.
  XmlSettings::SetDamagedNotice([](const QString& fileName, const QString& keptAs, const QString& reason) {
    const QString text =
        keptAs.isEmpty()
            ? QStringLiteral("短信设置文件 %1 无法读取（%2）。\r\n程序不会改写它，本次更改的短信设置不会保存。")
                  .arg(fileName, reason)
            : QStringLiteral(
                  "短信设置文件 %1 已损坏，无法读取（%2）。\r\n原文件已另存为 %3，短信设置暂用默认值，"
                  "请重新设置或从该文件中找回。")
                  .arg(fileName, reason, keptAs);
    ShowMessageBox(text, QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, nullptr);
  });
  // Actions are made first, since the buttons and menus that BuildLayout creates attach to them.
  BuildActions();
  BuildLayout();
}

SmsWindow::~SmsWindow() {
  // A send still running when the page goes: its answer will never be
  // seen, so the batch is stored as of unknown outcome.
  if (FGatewayCall) FGatewayCall->Abandon();
  if (FSending) AppendHistory(FSending->amount, FSending->numbers, FSending->message, SmsStateUnknown, nullptr);
  // The rows go before the widgets that show them.
  VSTreeNumber->setModel(nullptr);
  delete FRecipientModel;
}

void SmsWindow::BuildActions() {
  // Binds an action's trigger to a member handler. A null handler leaves the action unconnected,
  // so the caller can wire it separately or leave it idle.
  const auto make = [this](const QString& caption, void (SmsWindow::*handler)()) {
    auto* action = new QAction(caption, this);
    if (handler) connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  actConnect = make(QStringLiteral("连接"), &SmsWindow::actConnectExecute);
  actDisConnect = make(QStringLiteral("断开"), &SmsWindow::actDisConnectExecute);
  actSMSConfig = make(QStringLiteral("配置"), &SmsWindow::actSMSConfigExecute);
  actSMSFull = make(QStringLiteral("充值"), &SmsWindow::actSMSFullExecute);
  actAddAll = make(QStringLiteral("添加全部记录"), &SmsWindow::actAddAllExecute);
  actAddView = make(QStringLiteral("添加当前显示记录"), &SmsWindow::actAddViewExecute);
  actAddSelect = make(QStringLiteral("添加当前选择记录"), &SmsWindow::actAddSelectExecute);
  actNumAddText = make(QStringLiteral("添加"), &SmsWindow::actNumAddTextExecute);
  actNumAdd = make(QStringLiteral("添加单条"), &SmsWindow::actNumAddExecute);
  actNumAddSelect = make(QStringLiteral("导入记录"), nullptr);
  actNumAddSelect->setVisible(false);
  actNumDel = make(QStringLiteral("删除"), &SmsWindow::actNumDelExecute);
  actNumClear = make(QStringLiteral("清空"), &SmsWindow::actNumClearExecute);
  actNumDelSame = make(QStringLiteral("删除重号"), &SmsWindow::actNumDelSameExecute);
  actDelError = make(QStringLiteral("删除错误号码"), &SmsWindow::actDelErrorExecute);
  actDelErrorAndSame = make(QStringLiteral("删除重号及错误"), nullptr);
  // Runs both clean-ups in turn: invalid numbers first, then repeated ones on the list the first
  // step leaves.
  connect(actDelErrorAndSame, &QAction::triggered, this, [this] {
    actDelErrorExecute();
    actNumDelSameExecute();
  });
  actLoadAgain = make(QStringLiteral("重新检查"), &SmsWindow::actLoadAgainExecute);
  actSetCheck = make(QStringLiteral("设置检测"), &SmsWindow::actSetCheckExecute);
  actSendSMS = make(QStringLiteral("立即发送"), &SmsWindow::actSendSMSExecute);
  actRecRefresh = make(QStringLiteral("刷新"), &SmsWindow::LoadHistory);
  actRecReadNumber = make(QStringLiteral("读取号码"), &SmsWindow::actRecReadNumberExecute);
  actRecReadContent = make(QStringLiteral("读取内容"), &SmsWindow::actRecReadContentExecute);
  actHistroyDelete = make(QStringLiteral("删除"), &SmsWindow::actHistroyDeleteExecute);
  actHistroyDelAll = make(QStringLiteral("全部删除"), &SmsWindow::actHistroyDelAllExecute);
  actExit = make(QStringLiteral("退出"), nullptr);
  actNumFadd = make(QStringLiteral("添加"), nullptr);
}

// Both fields are read-only, so only code sets the user name and balance; the balance starts at
// "0".
QWidget* SmsWindow::BuildAccountBar() {
  auto* bar = new QWidget(this);
  edtuser = new QLineEdit(bar);
  edtuser->setReadOnly(true);
  edtbalance = new QLineEdit(QStringLiteral("0"), bar);
  edtbalance->setReadOnly(true);
  btnConnect = Button(actConnect, bar);
  btnConnect->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnDisConnect = Button(actDisConnect, bar);
  btnSMSConfig = Button(actSMSConfig, bar);
  btnSMSFull = Button(actSMSFull, bar);
  auto* grid = new QGridLayout(bar);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("用户名"), bar), 0, 0);
  grid->addWidget(edtuser, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("余额"), bar), 1, 0);
  grid->addWidget(edtbalance, 1, 1);
  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {btnConnect, btnDisConnect, btnSMSConfig, btnSMSFull}) buttons->addWidget(button);
  buttons->addStretch();
  grid->addLayout(buttons, 2, 0, 1, 2);
  // Gives the connect action its unconnected caption and icon before the bar is shown.
  SetConnectedState(false);
  return bar;
}

QGroupBox* SmsWindow::BuildRecipientGroup() {
  grp1 = new QGroupBox(QStringLiteral(" 短信接收者 "), this);
  VSTreeNumber = new QTreeView(grp1);
  // setModel must come before the connect below, because the view creates its selection model when
  // it is given a model.
  VSTreeNumber->setModel(FRecipientModel);
  VSTreeNumber->setRootIsDecorated(false);
  VSTreeNumber->setUniformRowHeights(true);
  VSTreeNumber->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VSTreeNumber->setSelectionBehavior(QAbstractItemView::SelectRows);
  VSTreeNumber->header()->setMinimumSectionSize(16);
  VSTreeNumber->setColumnWidth(SmsRecipientModel::MarkerColumn, 22);
  VSTreeNumber->setColumnWidth(SmsRecipientModel::NumberColumn, 150);
  VSTreeNumber->setColumnWidth(SmsRecipientModel::NameColumn, 130);
  VSTreeNumber->setContextMenuPolicy(Qt::ActionsContextMenu);
  VSTreeNumber->addActions({actNumAdd, actNumDel, actNumClear, actNumDelSame, actDelError, actLoadAgain});
  connect(
      VSTreeNumber->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
      [this](const QModelIndex& current) { FRecipientModel->setFocusedRow(current.isValid() ? current.row() : -1); });
  // After each reset, the marker is put back on the view's current row, or hidden when there is
  // none. Because this slot is connected after the view's own reset handling, it runs after it.
  connect(FRecipientModel, &QAbstractItemModel::modelReset, this, [this] {
    FRecipientModel->setFocusedRow(VSTreeNumber->currentIndex().isValid() ? VSTreeNumber->currentIndex().row() : -1);
  });

  btnNumClear = Button(actNumClear, grp1);
  btnNumDel = Button(actNumDel, grp1);
  // The split button runs the combined clean-up, and its menu offers the single steps.
  btnNumDelSame = Button(actDelErrorAndSame, grp1);
  auto* cleanMenu = new QMenu(btnNumDelSame);
  cleanMenu->addActions({actNumDelSame, actDelError, actLoadAgain});
  btnNumDelSame->setMenu(cleanMenu);
  btnNumDelSame->setPopupMode(QToolButton::MenuButtonPopup);
  btnSetCheck = Button(actSetCheck, grp1);
  auto* checkMenu = new QMenu(btnSetCheck);
  checkMenu->addAction(actLoadAgain);
  btnSetCheck->setMenu(checkMenu);
  btnSetCheck->setPopupMode(QToolButton::MenuButtonPopup);

  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {btnNumClear, btnNumDel, btnNumDelSame, btnSetCheck}) buttons->addWidget(button);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(grp1);
  layout->addWidget(VSTreeNumber);
  layout->addLayout(buttons);
  return grp1;
}

QGroupBox* SmsWindow::BuildInputGroup() {
  GroupBox1 = new QGroupBox(QStringLiteral(" 号码输入 "), this);
  mmoNumber = new QPlainTextEdit(GroupBox1);
  mmoNumber->setToolTip(QStringLiteral("多个号码以逗号分隔"));
  mmoNumber->setMaximumHeight(70);
  btnNumAddText = Button(actNumAddText, GroupBox1);
  btnAddView = Button(actAddView, GroupBox1);
  btnAddSelect = Button(actAddSelect, GroupBox1);
  btnAddAll = Button(actAddAll, GroupBox1);
  btnAdd = new QToolButton(GroupBox1);
  btnAdd->setText(QStringLiteral("批量添加"));
  auto* addMenu = new QMenu(btnAdd);
  addMenu->addActions({actNumAdd, actAddAll});
  btnAdd->setMenu(addMenu);
  // The bulk-add button stays hidden. Its actions remain reachable: actNumAdd through the tree's
  // menu and actAddAll through btnAddAll.
  btnAdd->setVisible(false);

  auto* typed = new QHBoxLayout;
  typed->addWidget(mmoNumber, 1);
  typed->addWidget(btnNumAddText, 0, Qt::AlignTop);
  auto* records = new QHBoxLayout;
  for (QToolButton* button : {btnAddView, btnAddSelect, btnAddAll}) records->addWidget(button);
  records->addStretch();
  auto* layout = new QVBoxLayout(GroupBox1);
  layout->addWidget(new QLabel(QStringLiteral("输入号码以逗号分隔(小写\",\")"), GroupBox1));
  layout->addLayout(typed);
  layout->addWidget(new QLabel(QStringLiteral("以下操作对通讯录中手机号码进行批量导入"), GroupBox1));
  layout->addLayout(records);
  return GroupBox1;
}

QGroupBox* SmsWindow::BuildMessageGroup() {
  grp2 = new QGroupBox(QStringLiteral(" 短信内容 "), this);
  lblView = new QLabel(QStringLiteral("当前0个发送对象。总长度70字，当前长度0字。"), grp2);
  mmoText = new QPlainTextEdit(grp2);
  mmoText->setMaximumHeight(90);
  edtSign = new QLineEdit(grp2);
  rb1 = new QRadioButton(QStringLiteral("签名在前面"), grp2);
  rb1->setChecked(true);
  rb2 = new QRadioButton(QStringLiteral("签名在后面"), grp2);
  chksign = new QCheckBox(QStringLiteral("短信签名"), grp2);
  chksign->setChecked(true);
  btnSendSMS = Button(actSendSMS, grp2);

  auto* signRow = new QHBoxLayout;
  signRow->addWidget(chksign);
  signRow->addWidget(edtSign, 1);
  signRow->addWidget(rb1);
  signRow->addWidget(rb2);
  auto* layout = new QVBoxLayout(grp2);
  layout->addWidget(lblView);
  layout->addWidget(mmoText);
  layout->addLayout(signRow);
  auto* sendRow = new QHBoxLayout;
  sendRow->addStretch();
  sendRow->addWidget(btnSendSMS);
  layout->addLayout(sendRow);

  connect(mmoText, &QPlainTextEdit::textChanged, this, [this] {
    // The length counts UTF-16 units of the trimmed text. "  hello  " gives 5, and a character
    // outside the basic plane counts as 2.
    FMsgLength = static_cast<int>(mmoText->toPlainText().trimmed().size());
    ShowLength();
  });
  // With the sign box unticked, FSign is emptied and the sign adds nothing to the length. When
  // ticked, FSign follows the edit.
  const auto signChanged = [this] {
    if (chksign->isChecked()) {
      FSign = edtSign->text();
      FSignLength = static_cast<int>(FSign.size());
    } else {
      FSign.clear();
      FSignLength = 0;
    }
    ShowLength();
  };
  connect(edtSign, &QLineEdit::textChanged, this, signChanged);
  // clicked fires only on user clicks, not on setChecked, so FormShow restoring the tick does not
  // write the setting back.
  connect(chksign, &QCheckBox::clicked, this, [this, signChanged](bool on) {
    FAddSign = on;
    signChanged();
    XmlSettings(SmsConfigFileName()).WriteBool(smskeys::Config, smskeys::IsSign, on);
  });
  // The sign is cleaned and stored once editing ends, not on every keystroke.
  connect(edtSign, &QLineEdit::editingFinished, this, [this] {
    CleanTypedText(edtSign);
    XmlSettings(SmsConfigFileName()).WriteString(smskeys::Config, smskeys::Sign, edtSign->text());
  });
  // Like the tick box, the radio buttons store the sign position only when the user clicks them.
  connect(rb1, &QRadioButton::clicked, this, [this] {
    FSignFirst = true;
    XmlSettings(SmsConfigFileName()).WriteBool(smskeys::Config, smskeys::SignPos, true);
  });
  connect(rb2, &QRadioButton::clicked, this, [this] {
    FSignFirst = false;
    XmlSettings(SmsConfigFileName()).WriteBool(smskeys::Config, smskeys::SignPos, false);
  });
  return grp2;
}

QGroupBox* SmsWindow::BuildHistoryGroup() {
  grp3 = new QGroupBox(QStringLiteral(" 发送记录查询 "), this);
  btnRecRefresh = Button(actRecRefresh, grp3);
  btnRecReadNumber = Button(actRecReadNumber, grp3);
  btnRecReadContent = Button(actRecReadContent, grp3);
  VSTreeRecord = new QTreeWidget(grp3);
  VSTreeRecord->setRootIsDecorated(false);
  VSTreeRecord->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("个数"), QStringLiteral("内容"),
                                 QStringLiteral("号码"), QStringLiteral("用户")});
  // Only the first four columns get widths. The last one, "用户", stretches to fill the rest, as a
  // tree view's last section does by default.
  const int widths[] = {150, 40, 125, 100};
  for (int i = 0; i < 4; ++i) VSTreeRecord->setColumnWidth(i, widths[i]);
  VSTreeRecord->setContextMenuPolicy(Qt::ActionsContextMenu);
  VSTreeRecord->addActions({actHistroyDelete, actHistroyDelAll});

  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {btnRecRefresh, btnRecReadNumber, btnRecReadContent}) buttons->addWidget(button);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(grp3);
  layout->addLayout(buttons);
  layout->addWidget(VSTreeRecord);
  return grp3;
}

void SmsWindow::BuildLayout() {
  pnlLeft = new QWidget(this);
  auto* left = new QVBoxLayout(pnlLeft);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(BuildAccountBar());
  // The recipient group takes the spare height of the left column.
  left->addWidget(BuildRecipientGroup(), 1);

  auto* middle = new QWidget(this);
  auto* middleLayout = new QVBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  middleLayout->addWidget(BuildInputGroup());
  middleLayout->addWidget(BuildMessageGroup());
  middleLayout->addWidget(BuildHistoryGroup(), 1);

  // The splitter holds only the left panel and the middle column, and stretch factor 1 gives extra
  // width to the middle. The notice pane sits outside the splitter at a fixed 300 pixels.
  spl1 = new Splitter(Qt::Horizontal, this);
  spl1->addWidget(pnlLeft);
  spl1->addWidget(middle);
  spl1->setStretchFactor(1, 1);
  spl1->setChildrenCollapsible(false);

  redt1 = new QTextBrowser(this);
  redt1->setReadOnly(true);
  redt1->setFixedWidth(300);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(spl1, 1);
  layout->addWidget(redt1);
}

void SmsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored by the window system is no new showing of the page.
  if (!event->spontaneous()) FormShow();
}

void SmsWindow::FormShow() {
  // Data and banned words are reset before reloading, so nothing from an earlier showing survives
  // a failed load.
  FData = TSmsData{};
  FBannedWords.clear();
  LoadSettings();
  // The stored user name is shown only when the remember setting is on.
  if (FRemember) edtuser->setText(FData.User);
  edtSign->setText(FSign);
  rb1->setChecked(FSignFirst);
  rb2->setChecked(!FSignFirst);
  chksign->setChecked(FAddSign);
  // Recomputed here because setChecked does not emit clicked, so the sign handler did not run for
  // the restored tick.
  FSignLength = FAddSign ? static_cast<int>(edtSign->text().size()) : 0;
  ShowLength();

  const QString wordFile = BannedWordFileName();
  // Sending is allowed only when the word file exists and loads. Otherwise an error box appears,
  // and the send action gets a tooltip and stays disabled.
  if (QFile::exists(wordFile) && LoadBannedWords(wordFile, &FBannedWords)) {
    FSendingAllowed = true;
  } else {
    ShowMessageBox(QStringLiteral("短信发送配置文件丢失,文件名为\"smsfile.dat\"\r\n\r\n请重新下载覆盖安装,"
                                  "或者下载此文件放到sms文件夹下"),
                   QStringLiteral("提示"), QMessageBox::Critical, QMessageBox::Ok, this);
    actSendSMS->setToolTip(QStringLiteral("当前缺少配置文件,不能进行发送操作"));
    FSendingAllowed = false;
  }
  // The send action also stays disabled while a gateway call is busy.
  actSendSMS->setEnabled(FSendingAllowed && !FGatewayBusy);
  LoadHistory();
  FillNotice();
}

// Fills FData and the sign fields only; FormShow copies them into the widgets.
void SmsWindow::LoadSettings() {
  XmlSettings ini(SmsConfigFileName());
  FData.User = ini.ReadString(smskeys::Config, smskeys::Name, QString());
  // A PasswordFormatError from a damaged stored value leaves the password empty instead of
  // stopping the showing.
  try {
    FData.Password = DecodePassword(ini.ReadString(smskeys::Config, smskeys::Password, QString()));
  } catch (const PasswordFormatError&) {
    FData.Password.clear();  // a damaged value is no password
  }
  // Defaults when a key is missing: the password is not remembered, the sign goes first, no sign
  // is added and the active prefix list is empty.
  FRemember = ini.ReadBool(smskeys::Config, smskeys::Remember, false);
  FSign = ini.ReadString(smskeys::Config, smskeys::Sign, QString());
  FSignFirst = ini.ReadBool(smskeys::Config, smskeys::SignPos, true);
  FAddSign = ini.ReadBool(smskeys::Config, smskeys::IsSign, false);
  FPrefixList = ini.ReadString(smskeys::FilterAll, smskeys::FilterNumber, QString());
}

void SmsWindow::FillNotice() {
  const auto red = QStringLiteral("#FF0000");
  const auto blue = QStringLiteral("#0000FF");
  // Each item is HTML-escaped before it goes into an <li>, and the whole list takes the given
  // colour.
  const auto bullets = [](const QStringList& items, const QString& colour) {
    QString html = QStringLiteral("<ul style=\"color:%1\">").arg(colour);
    for (const QString& item : items) html += QStringLiteral("<li>%1</li>").arg(item.toHtmlEscaped());
    return html + QStringLiteral("</ul>");
  };
  QString html = QStringLiteral("<p align=\"center\">&nbsp;</p><div style=\"font-size:20px\">");
  html += QStringLiteral("<p align=\"center\" style=\"color:#800080\">用户须知:</p><p>&nbsp;</p>");
  html += QStringLiteral(
              "<p align=\"left\" style=\"color:%1\">所有发送的号码都认为是有效号码,一经发送都将扣除费用,"
              "请仔细检查您发送的号码.</p><p>&nbsp;</p>")
              .arg(red);
  html += bullets(
      {QStringLiteral("反对宪法所确定的基本原则的；"),
       QStringLiteral("危害国家安全，泄露国家秘密，颠覆国家政权，破坏国家统一的；"),
       QStringLiteral("损坏国家荣誉和利益的； "), QStringLiteral("煽动民族仇恨、民族歧视，破坏民族团结的；"),
       QStringLiteral("破坏国家民族宗教政策，宣扬邪教和封建迷信的；"),
       QStringLiteral("散布谣言，扰乱社会秩序， 破坏社会稳定的；"),
       QStringLiteral("散布淫秽、色情、赌博、暴力、凶杀、恐怖或者教唆犯罪的；"),
       QStringLiteral("侮辱或者诽谤他人，侵害他人合法权益的；"), QStringLiteral("含有法律、行政法规禁止的其他内容的；"),
       QStringLiteral("信息表面文字合法，但所涉及的企业、网站、产品、服务等违反国家法律法规的；")},
      red);
  html += QStringLiteral(
              "<p>&nbsp;</p><p style=\"color:%1\">因发送违法信息被封闭的账号费用一律不予退还。</p>"
              "<p>&nbsp;</p>")
              .arg(red);
  html += QStringLiteral("<p style=\"color:%1\">向会员发布信息的特别注意事项：</p>").arg(blue);
  html +=
      bullets({QStringLiteral("对于向会员发送信息的企业，应当建立信息退订制度，当用户不愿继续收到企业所发布的信息时，"
                              "须将该用户手机号码从号码库里删除"),
               QStringLiteral("严禁向通过买卖等非法途径获得的客户资料发送信息"),
               QStringLiteral("每天晚上10点至次日上午8点，严禁发送营销类、广告类信息")},
              blue);
  html += QStringLiteral("<p>&nbsp;</p></div>");
  redt1->setHtml(html);
}

void SmsWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Nothing is adjusted below 822 pixels wide, or while half of the width beyond that is 50 or
  // less. Example: a width of 1022 gives half 100, so the left column gets 50 or the panel's least
  // width, whichever is larger. A width of 900 gives half 39 and returns.
  if (event->size().width() < 822) return;
  const int half = (event->size().width() - 822) / 2;
  if (half <= 50) return;
  // The left column takes part of the width beyond the least one, never
  // less than it needs.
  const int leftWidth = qMax(pnlLeft->minimumSizeHint().width(), half - 50);
  QList<int> sizes = spl1->sizes();
  if (sizes.size() == 2) {
    const int total = sizes[0] + sizes[1];
    // The right pane gets what is left of the splitter's current total, never less than zero.
    spl1->setSizes({leftWidth, qMax(0, total - leftWidth)});
  }
  FillNotice();
}

void SmsWindow::SetConnectedState(bool connected) {
  FConnected = connected;
  // While connected, the connect action reads "查余额" with the valid icon; otherwise it reads "连接"
  // with the invalid one.
  actConnect->setText(connected ? QStringLiteral("查余额") : QStringLiteral("连接"));
  actConnect->setIcon(connected ? SmsRecipientModel::ValidIcon() : SmsRecipientModel::InvalidIcon());
}

void SmsWindow::ShowRecipientCount() {
  // The length label also shows the recipient count, so it is refreshed together with the title.
  grp1->setTitle(QStringLiteral(" 短信接收者 (%1) ").arg(FRecipients.count()));
  ShowLength();
}

void SmsWindow::ShowLength() {
  // The length shown is message plus sign: a 20-character text with a 5-character sign reads 25.
  // The "70" in the label is fixed text.
  lblView->setText(QStringLiteral("当前%1个发送对象。总长度70字，当前长度%2字。")
                       .arg(FRecipients.count())
                       .arg(FMsgLength + FSignLength));
}

SmsGatewayAddress SmsWindow::GatewayAddress() const {
  // The gateway address comes from the program's own config file in the program folder, not from
  // the SMS settings, and it is read again on each call.
  return ReadSmsGatewayAddress(IniFile(ConfigFilePath(ProgramFolder())));
}

}  // namespace vm

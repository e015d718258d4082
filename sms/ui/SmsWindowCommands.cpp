// The commands of the SMS page: the gateway account and connection,
// collecting and cleaning recipients, sending, and the history.

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>
#include <utility>

#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/users/PasswordScramble.h"
#include "dialogs/common/MainWindowServices.h"
#include "dialogs/common/PromptTimeout.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/net/HttpRequestThread.h"
#include "platform/system/Clock.h"
#include "platform/system/Shell.h"
#include "platform/ui/MessageBox.h"
#include "platform/xml/XmlSettings.h"
#include "platform/xml/XmlTree.h"
#include "sms/SmsHistory.h"
#include "sms/SmsRecords.h"
#include "sms/SmsSend.h"
#include "sms/ui/AddNumberDialog.h"
#include "sms/ui/PrefixRulesDialog.h"
#include "sms/ui/SmsAccountDialog.h"
#include "sms/ui/SmsListBox.h"
#include "sms/ui/SmsRecipientModel.h"
#include "sms/ui/SmsWindow.h"

namespace vm {

namespace {
const QString kHint = QStringLiteral("提示");

void Inform(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
            const QString& title = kHint) {
  ShowMessageBox(text, title, icon, QMessageBox::Ok, parent);
}

void TellControlCharacters(QWidget* parent, int removed) {
  Inform(parent,
         QStringLiteral("输入的文字中有 %1 个控制字符无法保存或发送，已经去掉，请检查修改后的内容。").arg(removed),
         QMessageBox::Warning);
}
}  // namespace

// Rewrites the edit only when XmlAllowedText dropped something, so unchanged text is left as it
// is; returns the number of characters dropped, 0 when none.
int SmsWindow::CleanTypedText(QLineEdit* edit, bool tell) {
  int removed = 0;
  const QString text = XmlAllowedText(edit->text(), &removed);
  if (!removed) return 0;
  edit->setText(text);
  if (tell) TellControlCharacters(this, removed);
  return removed;
}

// Same as the QLineEdit overload, for a multi-line box.
int SmsWindow::CleanTypedText(QPlainTextEdit* edit, bool tell) {
  int removed = 0;
  const QString text = XmlAllowedText(edit->toPlainText(), &removed);
  if (!removed) return 0;
  edit->setPlainText(text);
  if (tell) TellControlCharacters(this, removed);
  return removed;
}

// Pairs beginChange with endChange and refreshes the captions on both the normal and the exception
// path, so a throwing change never leaves the model open; the exception is then rethrown to the
// caller.
template <class Change>
void SmsWindow::ChangeRecipients(Change change) {
  FRecipientModel->beginChange();
  try {
    change();
  } catch (...) {
    FRecipientModel->endChange();
    ShowRecipientCount();
    throw;
  }
  FRecipientModel->endChange();
  ShowRecipientCount();
}

// --- account and connection --------------------------------------------

void SmsWindow::actSMSConfigExecute() {
  // exec runs a nested event loop, so the QPointer turns null if the dialog is destroyed
  // meanwhile; `&& dialog` keeps the fields from being read then, and deleting a null data() does
  // nothing.
  QPointer<SmsAccountDialog> dialog = new SmsAccountDialog(this);
  dialog->edtName->setText(FData.User);
  const bool ok = dialog->exec() == QDialog::Accepted && dialog;
  if (ok) {
    int removed = 0;
    // Name and password are trimmed and cleaned separately, but the user gets one notice with the
    // combined count (e.g. 1 + 2 gives "3").
    const QString name = XmlAllowedText(dialog->edtName->text().trimmed(), &removed);
    int removedFromPassword = 0;
    const QString password = XmlAllowedText(dialog->edtPword->text().trimmed(), &removedFromPassword);
    if (removed + removedFromPassword) TellControlCharacters(this, removed + removedFromPassword);
    {
      XmlSettings ini(SmsConfigFileName());
      // With the remember box checked, the name and the encoded password are stored; otherwise
      // both keys are written empty and Remember is set false.
      if (dialog->chk1->isChecked()) {
        FRemember = true;
        ini.WriteString(smskeys::Config, smskeys::Name, name);
        ini.WriteString(smskeys::Config, smskeys::Password, EncodePassword(password));
        ini.WriteBool(smskeys::Config, smskeys::Remember, true);
      } else {
        ini.WriteString(smskeys::Config, smskeys::Name, QString());
        ini.WriteString(smskeys::Config, smskeys::Password, QString());
        ini.WriteBool(smskeys::Config, smskeys::Remember, false);
      }
      SaveSmsSettings(ini, this);
    }
    // FData holds the plain password for this session either way, so connect and send work whether
    // or not it was saved.
    FData.User = name;
    FData.Password = password;
    edtuser->setText(name);
  }
  delete dialog.data();
}

// Refuses to start while another gateway call runs. Without a remembered account it first shows
// the account dialog, and the connect goes ahead with whatever FData holds afterwards, even if
// that dialog was cancelled.
void SmsWindow::actConnectExecute() {
  if (FGatewayBusy) return;
  if (!FRemember) actSMSConfigExecute();
  const SmsGatewayAddress address = GatewayAddress();
  // Copies are captured by value so the transfer thread never reads page members.
  const SmsGatewayTimeouts timeouts = FCheckTimeouts;
  const QString user = FData.User;
  const QString password = FData.Password;
  StartGatewayCall([=] { return CallCheckUser(address, timeouts, user, password); },
                   [this](const SmsCallOutcome& outcome) { ConnectEnded(outcome); });
}

void SmsWindow::ConnectEnded(const SmsCallOutcome& outcome) {
  // A call that failed or got no answer leaves the page disconnected with balance 0.
  if (outcome.kind != SmsCallOutcome::Kind::Answered) {
    SetConnectedState(false);
    FBalance = 0;
    Inform(this, QStringLiteral("连接数据库有误，请检查网络正常。或者是远程服务器没有响应。"));
    return;
  }
  const int result = outcome.result;
  // A result of 1 or more is the balance (e.g. 250 shows "250" and connects); 0 or below is an
  // error code, mapped to wrong password, no such user, or other.
  if (result >= 1) {
    FBalance = result;
    edtbalance->setText(QString::number(result));
    SetConnectedState(true);
    return;
  }
  SetConnectedState(false);
  edtbalance->setText(QStringLiteral("0"));
  FBalance = 0;
  Inform(this, result == SmsWrongPassword ? QStringLiteral("密码错误")
               : result == SmsNoSuchUser  ? QStringLiteral("无此用户")
                                          : QStringLiteral("其它错误"));
}

void SmsWindow::StartGatewayCall(std::function<SmsCallOutcome()> call, std::function<void(const SmsCallOutcome&)> done) {
  // The outcome is shared between the thread body, which writes it, and the Ended handler, which
  // reads it only after the thread ends.
  auto outcome = std::make_shared<SmsCallOutcome>();
  SetGatewayBusy(true);
  // The thread frees itself; destroying the page abandons it, so a late
  // answer never reaches a page that is gone.
  auto* thread = new HttpRequestThread([outcome, call = std::move(call)] { *outcome = call(); }, this);
  FGatewayCall = thread;
  // `this` as the connection context drops the handler if the page is destroyed first; otherwise
  // busy is cleared before `done` runs, so `done` may start another call.
  connect(thread, &HttpRequestThread::Ended, this, [this, outcome, done = std::move(done)] {
    FGatewayCall = nullptr;
    SetGatewayBusy(false);
    done(*outcome);
  });
}

void SmsWindow::SetGatewayBusy(bool busy) {
  FGatewayBusy = busy;
  actConnect->setEnabled(!busy);
  // Send is enabled only when no call runs and sending is allowed.
  actSendSMS->setEnabled(!busy && FSendingAllowed);
}

void SmsWindow::actDisConnectExecute() { SetConnectedState(false); }

void SmsWindow::actSMSFullExecute() { ShellOpen(SmsRechargeAddress(IniFile(ConfigFilePath(ProgramFolder())))); }

// --- adding recipients -------------------------------------------------

void SmsWindow::actAddAllExecute() {
  // Only the system user may add every record.
  if (!CurrentUserIsSystem) {
    SetPromptTimeout(ProgramOptions.PromptSeconds);
    Inform(this, QStringLiteral("非管理员不能添加全部记录"));
    return;
  }
  // Without a database connection the command silently does nothing.
  if (!DM || !DM->ADOCM) return;
  try {
    ChangeRecipients([&] { AddNumbersFromQuery(*DM->ADOCM, AddAllStatement(CurrentRange), FPrefixList, FRecipients); });
  } catch (const DbError& error) {
    Inform(this, error.message(), QMessageBox::Critical);
  }
}

void SmsWindow::actAddViewExecute() {
  // Reuses the statement of the open view query, so the recipients match the rows the view
  // returns.
  if (!DM || !DM->ADOCM || !DM->QryViewClient || !DM->QryViewClient->isOpen()) return;
  try {
    const QString sql = DM->QryViewClient->sql();
    ChangeRecipients([&] { AddNumbersFromQuery(*DM->ADOCM, sql, FPrefixList, FRecipients); });
  } catch (const DbError& error) {
    Inform(this, error.message(), QMessageBox::Critical);
  }
}

void SmsWindow::actAddSelectExecute() {
  if (!DM || !DM->ADOCM) return;
  try {
    const QStringList ids = FServices.selectedIds();
    // 选择全部: every record of the grid's result, by its statement.
    const QString whole = FServices.selectedResultSql();
    // A non-empty whole-result statement wins over the list of selected ids.
    ChangeRecipients([&] {
      if (!whole.isEmpty())
        AddNumbersFromQuery(*DM->ADOCM, whole, FPrefixList, FRecipients);
      else
        AddSelectedRecords(*DM->ADOCM, CurrentSession, ids, FPrefixList, FRecipients);
    });
  } catch (const DbError& error) {
    Inform(this, error.message(), QMessageBox::Critical);
  }
}

void SmsWindow::actNumAddTextExecute() {
  // All typed numbers go in as one change, so the captions update once.
  const QStringList numbers = SplitTypedNumbers(mmoNumber->toPlainText());
  ChangeRecipients([&] {
    for (const QString& number : numbers) FRecipients.AddNumberNode(number, FPrefixList);
  });
}

void SmsWindow::actNumAddExecute() {
  QPointer<AddNumberDialog> dialog = new AddNumberDialog(this);
  const bool ok = dialog->exec() == QDialog::Accepted && dialog;
  // The text is read before the dialog is deleted; underscores are stripped before the number is
  // checked.
  const QString number = ok ? dialog->edtNumber->text().remove(QLatin1Char('_')) : QString();
  delete dialog.data();
  if (!ok) return;
  if (IsBadMobileNumber(number, FPrefixList)) {
    Inform(this, QStringLiteral("输入的号码不正确"), QMessageBox::Critical);
    return;
  }
  ChangeRecipients([&] { FRecipients.AddNumberNode(number, FPrefixList); });
}

// --- cleaning ------------------------------------------------------------

void SmsWindow::actNumDelExecute() {
  QList<int> rows;
  // Row numbers are collected before the change because removing rows alters the selection.
  for (const QModelIndex& index : VSTreeNumber->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty()) return;
  ChangeRecipients([&] { FRecipients.removeRows(rows); });
}

void SmsWindow::actNumClearExecute() {
  ChangeRecipients([&] { FRecipients.clear(); });
}

void SmsWindow::actNumDelSameExecute() {
  // The count is taken before the change; e.g. 10 rows with 3 duplicates reports 10, 3 and the
  // count left afterwards.
  const int before = FRecipients.count();
  int deleted = 0;
  ChangeRecipients([&] { deleted = FRecipients.DeleteSame(); });
  Inform(this, QStringLiteral("原有 %1 条记录,现删除 %2 条重复记录,有效记录 %3 条.")
                   .arg(before)
                   .arg(deleted)
                   .arg(FRecipients.count()));
}

void SmsWindow::actDelErrorExecute() {
  const int before = FRecipients.count();
  int deleted = 0;
  ChangeRecipients([&] { deleted = FRecipients.DeleteErrors(); });
  Inform(this, QStringLiteral("原有 %1 条记录,现删除 %2 条无效记录,有效记录 %3 条.")
                   .arg(before)
                   .arg(deleted)
                   .arg(FRecipients.count()));
}

// Recheck returns how many rows pass the current prefix list; the error figure is the rest, e.g.
// 12 rows with 9 valid shows 3 errors.
void SmsWindow::actLoadAgainExecute() {
  int valid = 0;
  ChangeRecipients([&] { valid = FRecipients.Recheck(FPrefixList); });
  Inform(this,
         QStringLiteral("检查完成。共计 %1 条记录，\r\n\r\n   正确 %2 条\r\n   错误 %3 条 ")
             .arg(FRecipients.count())
             .arg(valid)
             .arg(FRecipients.count() - valid),
         QMessageBox::Information, QString());
}

void SmsWindow::actSetCheckExecute() {
  QPointer<PrefixRulesDialog> dialog = new PrefixRulesDialog(this);
  // Only an accepted dialog changes the list; rows already present keep their earlier verdict
  // until actLoadAgainExecute rechecks them.
  if (dialog->exec() == QDialog::Accepted && dialog) FPrefixList = dialog->Result();
  delete dialog.data();
}

// --- sending ---------------------------------------------------------------

void SmsWindow::actSendSMSExecute() {
  if (!FSendingAllowed || FGatewayBusy) return;  // one batch at a time
  // What is sent and stored is what the box shows.
  const int fromSign = CleanTypedText(edtSign, false);
  const int removed = CleanTypedText(mmoText, false) + fromSign;
  // The stored sign is rewritten only when cleaning changed it, keeping it equal to what the box
  // shows.
  if (fromSign) XmlSettings(SmsConfigFileName()).WriteString(smskeys::Config, smskeys::Sign, edtSign->text());
  if (removed) TellControlCharacters(this, removed);
  const QString message =
      ComposeSmsMessage(mmoText->toPlainText(), edtSign->text(), chksign->isChecked(), rb1->isChecked());
  const QStringList numbers = FRecipients.ValidNumbers();
  const SmsSendCheck check =
      CheckSmsSend(FConnected, message, FBannedWords, static_cast<int>(numbers.size()), FBalance);
  // Each stop reason gets its own icon; only a message that is too long puts the focus back into
  // the text box.
  switch (check.stop) {
    case SmsSendStop::None:
      break;
    case SmsSendStop::TooLong:
      Inform(this, check.text, QMessageBox::Critical);
      mmoText->setFocus();
      return;
    case SmsSendStop::BannedWord:
      Inform(this, check.text, QMessageBox::Critical);
      return;
    case SmsSendStop::OverBalance:
      Inform(this, check.text, QMessageBox::Warning);
      return;
    case SmsSendStop::OverBatch:
      Inform(this, check.text, QMessageBox::Information, QString());
      return;
    // Any other stop reason is shown as plain information.
    default:
      Inform(this, check.text);
      return;
  }
  const int count = static_cast<int>(numbers.size());
  if (ShowMessageBox(SmsSendQuestion(count, message), kHint, QMessageBox::Information,
                     QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
    return;
  // The question box runs an event loop in which a connect may have started, so busy is checked
  // again.
  if (FGatewayBusy) return;  // a connect started while the question was up

  FData.Amount = count;
  FData.Numbers = numbers.join(QLatin1Char(','));
  FData.Text = message;
  // FSending keeps the batch so SendEnded can record it; FData also keeps it as the last batch.
  FSending = SendingBatch{count, FData.Numbers, message};
  const SmsGatewayAddress address = GatewayAddress();
  const SmsGatewayTimeouts timeouts = FSendTimeouts;
  // The thread works on a snapshot, so edits made during the send do not reach it.
  const TSmsData batch = FData;
  StartGatewayCall(
      [=] { return CallSend(address, timeouts, batch.User, batch.Password, batch.Numbers, batch.Text, batch.Amount); },
      [this](const SmsCallOutcome& outcome) { SendEnded(outcome); });
  // SendEnded restores the caption when the call ends.
  actSendSMS->setText(QStringLiteral("正在发送"));
}

void SmsWindow::SendEnded(const SmsCallOutcome& outcome) {
  actSendSMS->setText(QStringLiteral("立即发送"));
  // Without a pending batch there is nothing to record.
  if (!FSending) return;
  // std::exchange clears FSending as it is read, so a batch is recorded at most once.
  const SendingBatch batch = *std::exchange(FSending, std::nullopt);

  // The history first: it is what tells a later user whether this batch
  // went out, even if the program ends while the message below is up.
  QString state;
  // Answered stores the gateway code, Failed stores "-1", and NoAnswer stores SmsStateUnknown.
  switch (outcome.kind) {
    case SmsCallOutcome::Kind::Answered:
      state = QString::number(outcome.result);
      break;
    case SmsCallOutcome::Kind::Failed:
      state = QStringLiteral("-1");  // nothing sent, or refused by the gateway
      break;
    case SmsCallOutcome::Kind::NoAnswer:
      state = SmsStateUnknown;
      break;
  }
  // The balance drops only on an answered 0; e.g. a balance of 100 and 30 numbers leaves 70.
  if (outcome.kind == SmsCallOutcome::Kind::Answered && outcome.result == 0) {
    FBalance -= batch.amount;
    edtbalance->setText(QString::number(FBalance));
  }
  QString historyError;
  // The history is written before any message box, so the record survives even if the program ends
  // while a box is up.
  const bool stored = AppendHistory(batch.amount, batch.numbers, batch.message, state, &historyError);
  ShowHistory();

  // Inform runs a modal loop during which the page may be destroyed; `self` tells whether it still
  // exists afterwards.
  QPointer<SmsWindow> self(this);
  switch (outcome.kind) {
    case SmsCallOutcome::Kind::Answered:
      if (outcome.result == 0)
        Inform(this, QStringLiteral("发送成功"));
      else
        Inform(this, QStringLiteral("未知错误,错误返回码 %1").arg(outcome.result), QMessageBox::Critical);
      break;
    case SmsCallOutcome::Kind::Failed:
      Inform(this, QStringLiteral("未知错误。"), QMessageBox::Critical);
      break;
    case SmsCallOutcome::Kind::NoAnswer:
      Inform(this,
             QStringLiteral("发送结果未知：%1。\r\n\r\n这批短信可能已经发出，"
                            "发送记录中记为\"结果未知\"。请先点\"查余额\"核对余额，不要直接重发。")
                 .arg(outcome.detail),
             QMessageBox::Warning);
      break;
  }
  if (!self) return;
  if (!stored) Inform(this, QStringLiteral("发送记录无法保存：%1").arg(historyError), QMessageBox::Critical);
  if (self) TellHistoryNotice();
}

// --- history ---------------------------------------------------------------

void SmsWindow::LoadHistory() {
  FHistory->Load();
  ShowHistory();
  TellHistoryNotice();
}

void SmsWindow::TellHistoryNotice() {
  const QString notice = FHistory->TakeNotice();
  if (!notice.isEmpty()) Inform(this, notice, QMessageBox::Warning);
}

void SmsWindow::ShowHistory() {
  // The tree is rebuilt from scratch on each call. Columns are Time, Amount, Content, Phone, User,
  // which is why the read commands take text(3) for numbers and text(2) for content.
  VSTreeRecord->clear();
  const auto rows = FHistory->Rows();
  QList<QTreeWidgetItem*> items;
  for (const FieldRecord& row : rows) {
    auto* item = new QTreeWidgetItem({row.Time, row.Amount, row.Content, row.Phone, row.User});
    // Tooltips repeat each cell so long content can be read in full.
    for (int column = 0; column < 5; ++column) item->setToolTip(column, item->text(column));
    items << item;
  }
  VSTreeRecord->addTopLevelItems(items);
  grp3->setTitle(QStringLiteral("共有 %1 条发送记录").arg(rows.size()));
}

bool SmsWindow::AppendHistory(int amount, const QString& numbers, const QString& message, const QString& state,
                          QString* error) {
  // The current time and the logged-in user name are added to each record.
  return FHistory->Append(Clock::currentDateTime(), amount, numbers, message, state, CurrentUserName, error);
}

int SmsWindow::FocusedHistoryRow() const {
  QTreeWidgetItem* item = VSTreeRecord->currentItem();
  // Returns -1 when no row is current, which the delete command treats as nothing to do.
  return item ? VSTreeRecord->indexOfTopLevelItem(item) : -1;
}

void SmsWindow::actRecReadNumberExecute() {
  // Replaces, rather than adds to, the typed numbers with the numbers of the current record.
  if (QTreeWidgetItem* item = VSTreeRecord->currentItem()) mmoNumber->setPlainText(item->text(3));
}

void SmsWindow::actRecReadContentExecute() {
  if (QTreeWidgetItem* item = VSTreeRecord->currentItem()) mmoText->setPlainText(item->text(2));
}

void SmsWindow::actHistroyDeleteExecute() {
  const int row = FocusedHistoryRow();
  if (row < 0) return;
  FHistory->RemoveRow(row);  // a failed save is left unreported, as asked of this command
  ShowHistory();
  TellHistoryNotice();
}

void SmsWindow::actHistroyDelAllExecute() {
  // Asks for confirmation; anything but Yes keeps the history.
  if (ShowMessageBox(QStringLiteral("当前操作会删除全部发送记录，是否要确认操作？"), QString(), QMessageBox::Question,
                     QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
    return;
  // The list is redrawn and any notice left by the history is shown, as after each history change.
  FHistory->Clear();
  ShowHistory();
  TellHistoryNotice();
}

}  // namespace vm

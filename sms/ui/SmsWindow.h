#pragma once
// "蓝栎短信发送平台": the SMS mass-sending page. Logs in to the gateway,
// collects recipients from the records and typed text, checks them against
// the active prefix list, sends one message to all valid numbers and keeps
// the history of sent batches. The main window shows it as a page of its
// work area.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "sms/SmsGatewayCall.h"
#include "sms/SmsGatewayClient.h"
#include "sms/SmsNumbers.h"

class HttpRequestThread;

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTextBrowser;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace vm {

class MainWindowServices;
class SmsHistory;
class SmsRecipientModel;
class Splitter;

class SmsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SmsWindow(MainWindowServices& services, QWidget* parent = nullptr);
  ~SmsWindow() override;

  // The batch record (rsmsData): the gateway account as typed (plain), and
  // the last batch sent.
  struct TSmsData {
    QString User;
    QString Password;
    int Amount = 0;
    QString Numbers;
    QString Text;
  };
  const TSmsData& rsmsData() const { return FData; }
  bool Connected() const { return FConnected; }
  int Balance() const { return FBalance; }
  const QString& PrefixList() const { return FPrefixList; }
  const RecipientList& Recipients() const { return FRecipients; }
  const QStringList& BannedWords() const { return FBannedWords; }
  // A gateway call (connect or send) is running on the transfer thread; the
  // page takes no other meanwhile.
  bool GatewayBusy() const { return FGatewayBusy; }
  // How long each call may wait (the defaults of SmsGatewayCall.h).
  void SetGatewayTimeouts(const SmsGatewayTimeouts& check, const SmsGatewayTimeouts& send) {
    FCheckTimeouts = check;
    FSendTimeouts = send;
  }

  // Account bar.
  QLineEdit* edtuser;
  QLineEdit* edtbalance;
  QToolButton* btnConnect;
  QToolButton* btnDisConnect;
  QToolButton* btnSMSConfig;
  QToolButton* btnSMSFull;
  // Recipients.
  QGroupBox* grp1;
  QTreeView* VSTreeNumber;
  QToolButton* btnNumClear;
  QToolButton* btnNumDel;
  QToolButton* btnNumDelSame;
  QToolButton* btnSetCheck;
  // Number input.
  QGroupBox* GroupBox1;
  QPlainTextEdit* mmoNumber;
  QToolButton* btnNumAddText;
  QToolButton* btnAddView;
  QToolButton* btnAddSelect;
  QToolButton* btnAddAll;
  QToolButton* btnAdd;  // hidden
  // Message.
  QGroupBox* grp2;
  QLabel* lblView;
  QPlainTextEdit* mmoText;
  QLineEdit* edtSign;
  QRadioButton* rb1;
  QRadioButton* rb2;
  QCheckBox* chksign;
  QToolButton* btnSendSMS;
  // History.
  QGroupBox* grp3;
  QToolButton* btnRecRefresh;
  QToolButton* btnRecReadNumber;
  QToolButton* btnRecReadContent;
  QTreeWidget* VSTreeRecord;
  // Notice pane and the columns.
  QTextBrowser* redt1;
  Splitter* spl1;
  QWidget* pnlLeft;

  QAction* actConnect;
  QAction* actDisConnect;
  QAction* actSMSConfig;
  QAction* actSMSFull;
  QAction* actAddAll;
  QAction* actAddView;
  QAction* actAddSelect;
  QAction* actNumAddText;
  QAction* actNumAdd;
  QAction* actNumAddSelect;  // hidden, does nothing
  QAction* actNumDel;
  QAction* actNumClear;
  QAction* actNumDelSame;
  QAction* actDelError;
  QAction* actDelErrorAndSame;
  QAction* actLoadAgain;
  QAction* actSetCheck;
  QAction* actSendSMS;
  QAction* actRecRefresh;
  QAction* actRecReadNumber;
  QAction* actRecReadContent;
  QAction* actHistroyDelete;
  QAction* actHistroyDelAll;
  QAction* actExit;     // no effect
  QAction* actNumFadd;  // no effect

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildLayout();
  void BuildActions();
  QWidget* BuildAccountBar();
  QGroupBox* BuildRecipientGroup();
  QGroupBox* BuildInputGroup();
  QGroupBox* BuildMessageGroup();
  QGroupBox* BuildHistoryGroup();

  void FormShow();
  void LoadSettings();
  void FillNotice();
  void LoadHistory();
  void ShowHistory();
  void TellHistoryNotice();
  // One batch into the history file (`state`: the gateway's code, or
  // SmsStateUnknown); no message.
  bool AppendHistory(int amount, const QString& numbers, const QString& message, const QString& state, QString* error);

  // Runs `call` on a transfer thread and `done` with its outcome on this
  // thread, unless the page is gone by then.
  void StartGatewayCall(std::function<SmsCallOutcome()> call, std::function<void(const SmsCallOutcome&)> done);
  void SetGatewayBusy(bool busy);
  void ConnectEnded(const SmsCallOutcome& outcome);
  void SendEnded(const SmsCallOutcome& outcome);

  void actConnectExecute();
  void actDisConnectExecute();
  void actSMSConfigExecute();
  void actSMSFullExecute();
  void actAddAllExecute();
  void actAddViewExecute();
  void actAddSelectExecute();
  void actNumAddTextExecute();
  void actNumAddExecute();
  void actNumDelExecute();
  void actNumClearExecute();
  void actNumDelSameExecute();
  void actDelErrorExecute();
  void actLoadAgainExecute();
  void actSetCheckExecute();
  void actSendSMSExecute();
  void actRecReadNumberExecute();
  void actRecReadContentExecute();
  void actHistroyDeleteExecute();
  void actHistroyDelAllExecute();

  // Runs a change of the recipient rows and updates the captions.
  template <class Change>
  void ChangeRecipients(Change change);
  // Drops the characters the SMS files and the gateway cannot carry from a
  // typed text and, with `tell`, tells the user how many went; the count.
  int CleanTypedText(QLineEdit* edit, bool tell = true);
  int CleanTypedText(QPlainTextEdit* edit, bool tell = true);
  void ShowRecipientCount();
  void ShowLength();
  void SetConnectedState(bool connected);
  SmsGatewayAddress GatewayAddress() const;
  int FocusedHistoryRow() const;

  MainWindowServices& FServices;
  TSmsData FData;
  bool FConnected = false;
  int FBalance = 0;
  bool FRemember = false;
  QString FSign;
  bool FSignFirst = true;
  bool FAddSign = false;
  QString FPrefixList;
  int FMsgLength = 0;
  int FSignLength = 0;
  QStringList FBannedWords;
  bool FSendingAllowed = true;
  std::unique_ptr<SmsHistory> FHistory;
  bool FGatewayBusy = false;
  QPointer<HttpRequestThread> FGatewayCall;
  // The batch whose send is running, for the history should the page be
  // destroyed before the answer.
  struct SendingBatch {
    int amount = 0;
    QString numbers;
    QString message;
  };
  std::optional<SendingBatch> FSending;
  SmsGatewayTimeouts FCheckTimeouts = SmsCheckTimeouts;
  SmsGatewayTimeouts FSendTimeouts = SmsSendTimeouts;
  RecipientList FRecipients;
  SmsRecipientModel* FRecipientModel;
};

}  // namespace vm

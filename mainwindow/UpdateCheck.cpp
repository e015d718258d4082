#include "mainwindow/UpdateCheck.h"

#include "core/AppState.h"
#include "core/ConfigFile.h"
#include "core/DataModule.h"
#include "core/ProgramOptions.h"
#include "dialogs/Unotice.h"
#include "dialogs/Uupgrade.h"
#include "sms/UDataTransmit.h"
#include "sms/UInstallCode.h"

#include <QTimer>

namespace vm {

TUpdateCheck::TUpdateCheck(QObject* parent) : QObject(parent) {
  TimerB = new QTimer(this);
  TimerB->setInterval(2000);
  TimerB->setSingleShot(true);
  TimerUpdateStop = new QTimer(this);
  TimerUpdateStop->setInterval(10000);
  TimerUpdateStop->setSingleShot(true);
  connect(TimerB, &QTimer::timeout, this, &TUpdateCheck::TimerBTimer);
  connect(TimerUpdateStop, &QTimer::timeout, this, &TUpdateCheck::TimerUpdateStopTimer);
}

void TUpdateCheck::Arm() {
  if (m_armed) return;  // logging in again does not check again
  m_armed = true;
  TimerB->start();
}

void TUpdateCheck::TimerBTimer() {
  TimerB->stop();
  StartUpdateCheck();
}

bool TUpdateCheck::StartUpdateCheck() {
  if (m_started || !ProgramOptions.IsCheckUpdate || !DM || !DM->ADOCM) return false;
  if (IsPlaceholderAddress(QStringLiteral("http://%1/").arg(m_server.Host))) return false;
  m_started = true;
  TimerUpdateStop->start();
  FHttpHeader.clear();
  InstallCode = MakeInstallCode(ReadDiskSerial().trimmed());
  const QString body = BuildUpdateQuery(*DM->ADOCM, InstallCode);
  FUpdateThread = new TDataTransmit(m_server.Host, body, TDataTransmit::PostMode, &FUpdateReply, FHttpHeader,
                                    m_server.Path, m_server.Port, this);
  connect(FUpdateThread, &TDataTransmit::Ended, this, &TUpdateCheck::UpdateThreadTerminate);
  return true;
}

void TUpdateCheck::UpdateThreadTerminate() {
  TimerUpdateStop->stop();
  FUpdateThread = nullptr;
  handleOnce();
}

void TUpdateCheck::TimerUpdateStopTimer() {
  TimerUpdateStop->stop();
  if (!FUpdateThread) return;
  // The thread is told to stop and forgotten; its late hand-over and end
  // never reach us.
  FUpdateThread->Abandon();
  FUpdateThread = nullptr;
  handleOnce();
}

void TUpdateCheck::handleOnce() {
  if (m_handled) return;
  m_handled = true;
  UpdateCheckDone(FUpdateReply);
  emit handled();
}

void TUpdateCheck::UpdateCheckDone(const QString& reply) {
  QString body;
  if (!UpdateReplyBody(reply, &body)) return;
  const Tupgrade r = ParseUpdateReply(body);
  if (r.HaveUpgrade && ProgramOptions.IsCheckUpdate) {
    QPointer<TFupgrade> notice = new TFupgrade(nullptr);
    notice->FUpNotes = r.UpComment;
    notice->FVersion = r.Version;
    notice->FBuild = r.LastUpdate;
    notice->FUpURL = r.UpURL;
    notice->exec();
    delete notice.data();
  }
  if (r.HaveBroadcast) {
    NoticeSide = 3;
    NoticeSeconds = 10;
    ShowLinkNotice(r.BroadComment, r.BroadURL);
  }
}

}  // namespace vm

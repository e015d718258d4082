/*
 * Drives the single update request of a run. Arm starts a two-second single-shot timer, and its
 * timeout starts an HTTP POST on a worker thread together with a ten-second single-shot stop
 * timer. Whichever comes first, the thread's end or the stop timer, clears the thread pointer and
 * calls handleOnce, which parses and shows the reply only the first time. m_armed, m_started and
 * m_handled each latch true and are never reset, so each stage runs at most once per object.
 */
#include "mainwindow/frame/UpdateCheck.h"

#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/update/InstallationCode.h"
#include "dialogs/common/DesktopNotice.h"
#include "dialogs/tools/UpdateOfferDialog.h"
#include "platform/net/HttpRequestThread.h"

#include <QTimer>

namespace vm {

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent) {
  TimerB = new QTimer(this);
  TimerB->setInterval(2000);
  TimerB->setSingleShot(true);
  TimerUpdateStop = new QTimer(this);
  TimerUpdateStop->setInterval(10000);
  TimerUpdateStop->setSingleShot(true);
  connect(TimerB, &QTimer::timeout, this, &UpdateCheck::TimerBTimer);
  connect(TimerUpdateStop, &QTimer::timeout, this, &UpdateCheck::TimerUpdateStopTimer);
}

void UpdateCheck::Arm() {
  if (m_armed) return;  // logging in again does not check again
  m_armed = true;
  TimerB->start();
}

void UpdateCheck::TimerBTimer() {
  TimerB->stop();
  StartUpdateCheck();
}

bool UpdateCheck::StartUpdateCheck() {
  // Also gives up when the data module or its connection is absent, because the query body is
  // built from that connection.
  if (m_started || !ProgramOptions.IsCheckUpdate || !DM || !DM->ADOCM) return false;
  if (IsPlaceholderAddress(QStringLiteral("http://%1/").arg(m_server.Host))) return false;
  m_started = true;
  // Started before the thread exists, so a server that never answers is still cut off after ten
  // seconds.
  TimerUpdateStop->start();
  FHttpHeader.clear();
  InstallCode = MakeInstallCode(ReadDiskSerial().trimmed());
  const QString body = BuildUpdateQuery(*DM->ADOCM, InstallCode);
  FUpdateThread = new HttpRequestThread(m_server.Host, body, HttpRequestThread::PostMode, &FUpdateReply, FHttpHeader,
                                    m_server.Path, m_server.Port, this);
  connect(FUpdateThread, &HttpRequestThread::Ended, this, &UpdateCheck::UpdateThreadTerminate);
  return true;
}

void UpdateCheck::UpdateThreadTerminate() {
  TimerUpdateStop->stop();
  FUpdateThread = nullptr;
  handleOnce();
}

void UpdateCheck::TimerUpdateStopTimer() {
  TimerUpdateStop->stop();
  // If the thread already ended, UpdateThreadTerminate has cleared the pointer and handled the
  // reply, so nothing is left to do.
  if (!FUpdateThread) return;
  // The thread is told to stop and forgotten; its late hand-over and end
  // never reach us.
  FUpdateThread->Abandon();
  FUpdateThread = nullptr;
  // An abandoned request is handled with whatever FUpdateReply holds by now, possibly nothing;
  // UpdateReplyBody decides whether it has a body.
  handleOnce();
}

void UpdateCheck::handleOnce() {
  if (m_handled) return;
  m_handled = true;
  UpdateCheckDone(FUpdateReply);
  emit handled();
}

void UpdateCheck::UpdateCheckDone(const QString& reply) {
  QString body;
  // A reply that UpdateReplyBody rejects ends the check quietly, with no dialog and no notice.
  if (!UpdateReplyBody(reply, &body)) return;
  const UpdateOffer r = ParseUpdateReply(body);
  // The option is tested again here, so turning the check off while the request ran suppresses the
  // dialog.
  if (r.HaveUpgrade && ProgramOptions.IsCheckUpdate) {
    QPointer<UpdateOfferDialog> notice = new UpdateOfferDialog(nullptr);
    notice->FUpNotes = r.UpComment;
    notice->FVersion = r.Version;
    notice->FBuild = r.LastUpdate;
    notice->FUpURL = r.UpURL;
    notice->exec();
    delete notice.data();
  }
  if (r.HaveBroadcast) {
    // The broadcast notice comes only after the modal update dialog has closed; its side and
    // seconds are set just before it is shown.
    NoticeSide = 3;
    NoticeSeconds = 10;
    ShowLinkNotice(r.BroadComment, r.BroadURL);
  }
}

}  // namespace vm

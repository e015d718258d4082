#include "platform/net/HttpRequestThread.h"

#include "platform/net/HttpClient.h"

HttpRequestThread::HttpRequestThread(const QString& host, const QString& body, int mode, QString* result,
                             const QStringList& cookies, const QString& path, int port, QObject* owner)
    : FHost(host), FPort(port), FPath(path), FCookies(cookies), FMode(mode), FBody(body), FResult(result) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  if (owner) connect(owner, &QObject::destroyed, this, &HttpRequestThread::Abandon, Qt::DirectConnection);
  start();
}

HttpRequestThread::HttpRequestThread(std::function<void()> job, QObject* owner)
    : FPort(0), FMode(0), FJob(std::move(job)), FResult(nullptr) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  if (owner) connect(owner, &QObject::destroyed, this, &HttpRequestThread::Abandon, Qt::DirectConnection);
  start();
}

HttpRequestThread::~HttpRequestThread() = default;

void HttpRequestThread::Abandon() {
  FAbandoned.store(true);
  requestInterruption();
}

void HttpRequestThread::run() {
  if (FJob) {
    try {
      FJob();
    } catch (...) {  // nothing may leave the worker thread
    }
    if (!FAbandoned.load()) QMetaObject::invokeMethod(this, &HttpRequestThread::StoreResult, Qt::QueuedConnection);
    return;
  }
  QString reply;
  try {
    HttpClient socket(FHost, FPath, FPort);
    socket.SetCookies(FCookies);
    if (FMode == PostMode) {
      socket.SetPost(true);
      socket.SetPostData(FBody);
    } else {
      socket.SetPost(false);
    }
    socket.DoRequest();
    reply = socket.GetResponseText();
  } catch (...) {  // nothing may leave the worker thread: any failure is an empty reply
    reply.clear();
  }
  FReplyText = reply;

  // The hand-over runs on the creating thread; it is queued before
  // finished() queues the deletion, so it comes first or not at all.
  if (!FAbandoned.load()) QMetaObject::invokeMethod(this, &HttpRequestThread::StoreResult, Qt::QueuedConnection);
}

void HttpRequestThread::StoreResult() {
  // Checked here, on the owner's thread, where Abandon() is called: an
  // abandonment that raced with the worker still wins.
  if (FDelivered || FAbandoned.load()) return;
  FDelivered = true;
  if (FResult) *FResult = FReplyText;
  emit Ended();
}

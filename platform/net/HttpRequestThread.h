#pragma once
// Runs one HTTP request on a worker thread of its own and hands the reply
// text to its owner on the thread that created it (the GUI thread).
//
// The thread starts at once and frees itself when it ends; its owner never
// deletes or waits for it. An owner that no longer wants the reply calls
// Abandon() and forgets the thread: from then on nothing it does reaches the
// owner. Destroying the optional owner object abandons it as well.

#include <atomic>
#include <functional>

#include <QString>
#include <QStringList>
#include <QThread>

class HttpRequestThread : public QThread {
  Q_OBJECT

 public:
  // Any other mode sends a GET without the body.
  static constexpr int PostMode = 15467;

  // `result` receives the reply text (empty on any failure) on the creating
  // thread; `owner`, when given, is the object `result` belongs to and must
  // live on that thread too.
  HttpRequestThread(const QString& host, const QString& body, int mode, QString* result, const QStringList& cookies,
                const QString& path, int port, QObject* owner = nullptr);
  // Runs `job` on the worker in place of a request (a gateway call of the
  // SMS page): the same hand-over rules, and Ended() when it is done. The
  // job keeps what it produces where the owner finds it in Ended(); it must
  // catch its own exceptions.
  explicit HttpRequestThread(std::function<void()> job, QObject* owner = nullptr);
  ~HttpRequestThread() override;

  // Tells the thread to stop: it skips the hand-over and Ended(), finishes
  // its current network call and frees itself.
  void Abandon();
  bool IsAbandoned() const { return FAbandoned.load(); }

 signals:
  // Runs on the creating thread right after the reply was stored, at most
  // once, never for an abandoned thread.
  void Ended();

 protected:
  void run() override;

 private:
  void StoreResult();

  const QString FHost;
  const int FPort;
  const QString FPath;
  const QStringList FCookies;
  const int FMode;
  const QString FBody;
  const std::function<void()> FJob;
  QString FReplyText;  // written by the worker, read after it handed over
  QString* const FResult;
  std::atomic<bool> FAbandoned{false};
  bool FDelivered = false;
};

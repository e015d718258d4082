// The transfer thread: one hand-over on the creating thread, failures as an
// empty reply, abandonment (by call or by the owner's end) that never
// reaches the owner, self-deletion, and closing the program mid-request.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "platform/net/HttpRequestThread.h"
#include "tests/support/LocalHttpServer.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// A complete response whose Content-Length of 5 matches the five-byte body, so the whole text can
// be read; tests compare the handed-over reply with all of kReply, status line and headers
// included.
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";

// Whatever the worker posted before it ended is handled: a hand-over that
// should not come would have come now.
void HandlePosted() {
  // sendPostedEvents delivers events already queued, such as a queued Ended or deleteLater, and
  // processEvents then handles anything those posted in turn.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Polls the condition every 10 ms until it holds or timeoutMs passes (one minute by default). It
// returns false rather than hanging, so each caller's ASSERT_TRUE fails the test cleanly.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(10);  // also runs deferred deletions
  }
  return true;
}

// Waits for the worker to end without handling any events, so its hand-over
// is queued but not yet run.
bool WaitWorkerFinished(HttpRequestThread* transmit) {
  QElapsedTimer timer;
  timer.start();
  // Sleeping instead of qWait keeps this thread's event loop idle, so anything the worker posted
  // stays queued until the test acts.
  while (!transmit->isFinished()) {
    if (timer.elapsed() > 60000) return false;
    QThread::msleep(5);
  }
  return true;
}

// Filled by Watch: how many times Ended ran, whether the last run was on the main thread, and what
// the reply string held at that moment.
struct Delivery {
  int count = 0;
  bool onCreatingThread = false;
  QString replyAtEnd;
};

void Watch(HttpRequestThread* transmit, const QString* reply, Delivery* delivery) {
  // With no context object the lambda runs in whichever thread emits Ended, so onCreatingThread
  // shows where the emission itself happens.
  QObject::connect(transmit, &HttpRequestThread::Ended, [=] {
    ++delivery->count;
    delivery->onCreatingThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // Copying the reply at emission proves the result was written before Ended, not after it.
    delivery->replyAtEnd = *reply;
  });
}

// A job in place of a request (the SMS page's gateway calls): it runs on
// the worker, Ended() follows once on the creating thread, and an owner
// that goes first never hears of it while the thread still frees itself.
TEST(HttpRequestThread, AJobRunsOnTheWorkerAndEndsOnTheCreatingThread) {
  // The job writes from the worker while the test reads from the main thread, so the value is
  // atomic; shared ownership keeps it alive for the lambda's copy.
  auto ranOn = std::make_shared<std::atomic<QThread*>>(nullptr);
  // The QPointer turns null once the thread deletes itself, and the waits below use that as the
  // sign it freed itself.
  QPointer<HttpRequestThread> transmit = new HttpRequestThread([ranOn] { ranOn->store(QThread::currentThread()); });
  int ended = 0;
  bool endedOnCreatingThread = false;
  QObject::connect(transmit, &HttpRequestThread::Ended, [&] {
    ++ended;
    endedOnCreatingThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  ASSERT_TRUE(WaitUntil([&] { return transmit.isNull(); }));
  HandlePosted();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(endedOnCreatingThread);
  EXPECT_NE(ranOn->load(), nullptr);
  // A non-null value that differs from the main thread shows the job really ran on the worker.
  EXPECT_NE(ranOn->load(), QCoreApplication::instance()->thread());

  // The job spins until release is set, so deleting the owner is sure to happen while the job is
  // still running.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto* owner = new QObject;
  QPointer<HttpRequestThread> abandoned = new HttpRequestThread(
      [release, finished] {
        while (!release->load()) QThread::msleep(5);
        finished->store(true);
      },
      owner);
  int lateEnds = 0;
  // Using owner as the context makes this the kind of connection a real owner's slot would have.
  QObject::connect(abandoned, &HttpRequestThread::Ended, owner, [&] { ++lateEnds; });
  delete owner;  // abandons the running job
  // abandoned is still usable after the owner is gone, so deleting the owner does not destroy the
  // running thread; it only marks it abandoned.
  EXPECT_TRUE(abandoned->IsAbandoned());
  release->store(true);
  // Once released the job ends, and the thread must still free itself though no owner is left.
  ASSERT_TRUE(WaitUntil([&] { return abandoned.isNull(); }));
  HandlePosted();
  // The job ran to its end rather than being cut off by the abandonment.
  EXPECT_TRUE(finished->load());
  EXPECT_EQ(lateEnds, 0);
}

TEST(HttpRequestThread, PostDeliversTheReplyOnceOnTheCreatingThreadAndFreesItself) {
  LocalHttpServer server(ServerScript{{kReply}});
  QString reply = QStringLiteral("stale");
  // Arguments: host, body, mode, result string, cookie list, path and port. The reply starts as
  // "stale" so the final value can only have come from the thread.
  QPointer<HttpRequestThread> transmit =
      new HttpRequestThread(QStringLiteral("127.0.0.1"), QStringLiteral("&sname=x"), HttpRequestThread::PostMode, &reply,
                        {QStringLiteral("SID=1;")}, QStringLiteral("up.php"), server.Port());
  Delivery delivery;
  Watch(transmit, &reply, &delivery);

  ASSERT_TRUE(WaitUntil([&] { return transmit.isNull(); }));
  HandlePosted();
  EXPECT_EQ(delivery.count, 1);
  EXPECT_TRUE(delivery.onCreatingThread);
  EXPECT_EQ(delivery.replyAtEnd, QString::fromStdString(kReply));
  EXPECT_EQ(reply, QString::fromStdString(kReply));

  ASSERT_TRUE(server.WaitDone());
  const std::string request = server.Request();
  // rfind with start 0 is a starts-with test on the request line: a POST to the given path.
  EXPECT_EQ(request.rfind("POST /up.php HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(request.find("\r\nCookie: SID=1;\r\n"), std::string::npos);
  // "&sname=x" is 8 characters, so the last 8 bytes equal it only if the body is sent unchanged
  // with nothing after it.
  EXPECT_EQ(request.substr(request.size() - 8), "&sname=x");
}

TEST(HttpRequestThread, AnyOtherModeSendsAGetWithoutTheBody) {
  LocalHttpServer server(ServerScript{{kReply}});
  QString reply;
  // Mode 1 is not PostMode, so the request becomes a GET and the body is left out.
  QPointer<HttpRequestThread> transmit = new HttpRequestThread(QStringLiteral("127.0.0.1"), QStringLiteral("&sname=x"), 1,
                                                       &reply, {}, QStringLiteral("up.php"), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return transmit.isNull(); }));
  ASSERT_TRUE(server.WaitDone());
  EXPECT_EQ(server.Request().rfind("GET /up.php HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(server.Request().find("&sname=x"), std::string::npos);
  EXPECT_EQ(reply, QString::fromStdString(kReply));
}

TEST(HttpRequestThread, FailuresHandOverAnEmptyReplyAndStillEnd) {
  RefusingPort refusing;
  // This server answers 200 with an image/gif content type, so the transfer succeeds but the reply
  // is not text.
  LocalHttpServer notText(ServerScript{{"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF"}});
  const struct {
    const char* name;
    QString host;
    int port;
  } cases[] = {
      {"unresolvable host", QStringLiteral("update.vomark.invalid"), 80},
      {"refused connection", QStringLiteral("127.0.0.1"), refusing.Port()},
      {"reply not text", QStringLiteral("127.0.0.1"), notText.Port()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from "stale" makes isEmpty prove the thread wrote an empty result rather than
    // leaving the string alone.
    QString reply = QStringLiteral("stale");
    QPointer<HttpRequestThread> transmit = new HttpRequestThread(c.host, QStringLiteral("&a=1"), HttpRequestThread::PostMode,
                                                         &reply, {}, QStringLiteral("up.php"), c.port);
    Delivery delivery;
    Watch(transmit, &reply, &delivery);
    ASSERT_TRUE(WaitUntil([&] { return transmit.isNull(); }));
    HandlePosted();
    // Ended still comes exactly once when the transfer fails.
    EXPECT_EQ(delivery.count, 1);
    EXPECT_TRUE(reply.isEmpty());
  }
}

TEST(HttpRequestThread, AbandonedBeforeTheAnswerNeverReachesTheOwnerAndFreesItself) {
  ServerScript script{{kReply}};
  // The server holds its answer until Release, so the request is still in flight when Abandon is
  // called.
  script.waitForRelease = true;
  LocalHttpServer server(script);
  QString reply = QStringLiteral("untouched");
  QPointer<HttpRequestThread> transmit =
      new HttpRequestThread(QStringLiteral("127.0.0.1"), QStringLiteral("&a=1"), HttpRequestThread::PostMode, &reply, {},
                        QStringLiteral("up.php"), server.Port());
  Delivery delivery;
  Watch(transmit, &reply, &delivery);
  // The server has the request, so the worker is now blocked in the network call.
  ASSERT_TRUE(server.WaitRequest());

  transmit->Abandon();
  server.Release();  // the pending network call now returns
  ASSERT_TRUE(WaitUntil([&] { return transmit.isNull(); }));
  HandlePosted();
  EXPECT_EQ(delivery.count, 0);
  // The string is unchanged, so an abandoned thread skips writing the result as well as emitting
  // Ended.
  EXPECT_EQ(reply, QStringLiteral("untouched"));
}

TEST(HttpRequestThread, AbandonedAfterTheHandOverWasQueuedStillDeliversNothing) {
  LocalHttpServer server(ServerScript{{kReply}});
  QString reply = QStringLiteral("untouched");
  QPointer<HttpRequestThread> transmit = new HttpRequestThread(QStringLiteral("127.0.0.1"), QString(), HttpRequestThread::PostMode,
                                                       &reply, {}, QStringLiteral("up.php"), server.Port());
  Delivery delivery;
  Watch(transmit, &reply, &delivery);
  // The worker has ended but no events were handled, so its hand-over is queued and must itself
  // check the abandonment when it runs.
  ASSERT_TRUE(WaitWorkerFinished(transmit));

  transmit->Abandon();
  ASSERT_TRUE(WaitUntil([&] { return transmit.isNull(); }));
  HandlePosted();
  EXPECT_EQ(delivery.count, 0);
  EXPECT_EQ(reply, QStringLiteral("untouched"));
}

// The result string lives in the owner; once the owner is gone the thread
// must not write into it (AddressSanitizer reports such a write).
struct Owner : QObject {
  // The result target is a member, so deleting the owner frees the very string the thread was
  // given.
  QString reply = QStringLiteral("untouched");
};

TEST(HttpRequestThread, OwnerDestroyedWhilePendingOrQueuedIsNeverTouched) {
  // Round false: the owner is deleted while the server holds its answer. Round true: the server
  // answers at once and the owner is deleted after the worker ended, with the hand-over queued.
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "hand-over already queued" : "request pending");
    ServerScript script{{kReply}};
    script.waitForRelease = !queued;
    LocalHttpServer server(script);
    auto* owner = new Owner;
    QPointer<HttpRequestThread> transmit =
        new HttpRequestThread(QStringLiteral("127.0.0.1"), QString(), HttpRequestThread::PostMode, &owner->reply, {},
                          QStringLiteral("up.php"), server.Port(), owner);
    int ended = 0;
    QObject::connect(transmit, &HttpRequestThread::Ended, [&] { ++ended; });
    if (queued)
      ASSERT_TRUE(WaitWorkerFinished(transmit));
    else
      ASSERT_TRUE(server.WaitRequest());

    delete owner;
    EXPECT_TRUE(transmit->IsAbandoned());
    // In the pending round this lets the blocked network call return so the worker can end.
    server.Release();
    ASSERT_TRUE(WaitUntil([&] { return transmit.isNull(); }));
    HandlePosted();
    // Neither round may emit Ended once the owner is gone.
    EXPECT_EQ(ended, 0);
  }
}

TEST(HttpRequestThread, ProgramClosesCleanlyWhileARequestIsPending) {
  ServerScript script{{kReply}};
  script.waitForRelease = true;  // never answers while the child runs
  LocalHttpServer server(script);

  QProcess child;
  // The child program gets the server's port as its only argument.
  child.start(QStringLiteral(VM_HTTP_REQUEST_CHILD), {QString::number(server.Port())});
  ASSERT_TRUE(child.waitForStarted(10000));
  // Waiting for the request guarantees the child quits with its transfer still in flight.
  ASSERT_TRUE(server.WaitRequest());  // the child's request is in flight

  child.write("quit\n");
  // Closing the write channel gives the child end-of-input after "quit".
  child.closeWriteChannel();
  ASSERT_TRUE(child.waitForFinished(15000));
  const QByteArray output = child.readAllStandardOutput();
  const QByteArray errors = child.readAllStandardError();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
  EXPECT_EQ(output, QByteArray("closing\n"));
  // Qt prints a warning naming QThread when a thread object is destroyed while it is still
  // running; none may appear.
  EXPECT_FALSE(errors.contains("QThread")) << errors.toStdString();
}

}  // namespace

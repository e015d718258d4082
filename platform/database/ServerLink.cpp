#include "platform/database/ServerLink.h"

#include "platform/database/CancelHandle.h"

#include <QDateTime>
#include <QHash>
#include <QMutexLocker>

#include <libpq-events.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace vm {

namespace {

std::atomic<int> answerLimitMs{15000};
std::atomic<int> silentLimitMs{2000};
constexpr int kSampleMs = 100;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// When the socket last brought data, in ms since the epoch; 0 when the
// system does not say. A result the client library has not finished yet
// (a long one arriving) is an answer coming.
qint64 lastDataAt(int socket, qint64 now) {
#if defined(__linux__) && defined(TCP_INFO)
  if (socket < 0) return 0;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;  // not TCP (a local socket)
  return now - static_cast<qint64>(info.tcpi_last_data_recv);
#else
  Q_UNUSED(socket);
  Q_UNUSED(now);
  return 0;
#endif
}

// Every attached link, looked at by one thread for the life of the process
// (made once, never freed: it may outlive static destruction).
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog* watchdog = new Watchdog;
    return *watchdog;
  }
  void add(ServerLink* link) {
    std::lock_guard lock(m_mutex);
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) m_links.push_back(link);
    if (!m_started) {
      m_started = true;
      std::thread([this] { run(); }).detach();
    }
  }
  void remove(ServerLink* link) {
    std::lock_guard lock(m_mutex);
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
  }

 private:
  [[noreturn]] void run() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSampleMs));
      const qint64 now = nowMs();
      std::lock_guard lock(m_mutex);
      for (ServerLink* link : m_links) link->sample(now);
    }
  }

  std::mutex m_mutex;
  std::vector<ServerLink*> m_links;
  bool m_started = false;
};

}  // namespace

// When an answer last came, kept by the client library's result events:
// the registration holds its own reference, let go when the connection is
// freed (which may be after the link is gone).
struct ServerLink::AnswerClock {
  std::atomic<qint64> at{0};

  static int onEvent(PGEventId event, void*, void* passThrough) {
    auto* clock = static_cast<std::shared_ptr<AnswerClock>*>(passThrough);
    if (event == PGEVT_RESULTCREATE) (*clock)->at = nowMs();
    if (event == PGEVT_CONNDESTROY) delete clock;
    return 1;
  }
};

int ServerAnswerLimitMs() { return answerLimitMs.load(); }
void SetServerAnswerLimitMs(int ms) { answerLimitMs = std::max(1, ms); }
int SilentServerLimitMs() { return silentLimitMs.load(); }
void SetSilentServerLimitMs(int ms) { silentLimitMs = std::max(1, ms); }

// A server's state shared by its links: since when it has been silent.
struct ServerLink::Server {
  std::atomic<qint64> silentSince{0};
};

namespace {

std::shared_ptr<void> serverNamed(const QString& name, const std::function<std::shared_ptr<void>()>& make) {
  static std::mutex mutex;
  static auto* servers = new QHash<QString, std::weak_ptr<void>>;
  std::lock_guard lock(mutex);
  if (std::shared_ptr<void> known = servers->value(name).lock()) return known;
  std::shared_ptr<void> made = make();
  servers->insert(name, made);
  return made;
}

}  // namespace

ServerLink::ServerLink(const QString& server)
    : m_server(std::static_pointer_cast<Server>(
          serverNamed(server, [] { return std::static_pointer_cast<void>(std::make_shared<Server>()); }))) {}

ServerLink::~ServerLink() { detach(); }

void ServerLink::attach(const QSqlDriver* driver) {
  detach();
  PGconn* conn = PostgresConnectionOf(driver);
  if (!conn) return;
  // Made while the connection is idle, on its thread.
  std::shared_ptr<pg_cancel> cancel = MakeCancelRequest(conn);
  auto clock = std::make_shared<AnswerClock>();
  auto* registration = new std::shared_ptr<AnswerClock>(clock);
  if (!PQregisterEventProc(conn, AnswerClock::onEvent, "vomarkcrm answers", registration)) delete registration;
  {
    QMutexLocker lock(&m_mutex);
    m_conn = conn;
    m_socket = PQsocket(conn);
    m_cancel = std::move(cancel);
    m_clock = clock;
    m_words.clear();
    m_givenUp = false;
    m_activeSince = 0;
    m_silentMs = 0;
  }
  // A log-in that went through is the server answering.
  m_server->silentSince = 0;
  Watchdog::instance().add(this);
}

void ServerLink::detach() {
  Watchdog::instance().remove(this);
  QMutexLocker lock(&m_mutex);
  m_conn = nullptr;
  m_socket = -1;
  m_cancel.reset();
  m_clock.reset();
  m_activeSince = 0;
  m_silentMs = 0;
}

bool ServerLink::attached() const {
  QMutexLocker lock(&m_mutex);
  return m_conn != nullptr;
}

void ServerLink::requestCancel() {
  QMutexLocker lock(&m_mutex);
  SendCancelRequest(m_cancel);
}

void ServerLink::giveUp(const QString& words) {
  QMutexLocker lock(&m_mutex);
  giveUpLocked(words);
}

void ServerLink::giveUpLocked(const QString& words) {
  if (!m_conn || m_givenUp) return;
  m_words = words;
  m_givenUp = true;
  // The server may only be slow: the statement is cancelled there, so
  // nothing it was doing is done after the program said it was not.
  SendCancelRequest(m_cancel);
  // The call waiting on the socket returns at once, with the connection
  // broken; the socket itself stays the client library's to close.
  if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
}

QString ServerLink::givenUpWords() const {
  QMutexLocker lock(&m_mutex);
  return m_words;
}

void ServerLink::sample(qint64 now) {
  QMutexLocker lock(&m_mutex);
  if (!m_conn || m_givenUp) {
    m_silentMs = 0;
    return;
  }
  // Read while the connection's own thread may be inside a call on it: the
  // state is one word the library keeps (a statement sent and not yet
  // answered in full), and a stale look is corrected at the next.
  if (PQtransactionStatus(m_conn) != PQTRANS_ACTIVE) {
    m_activeSince = 0;
    m_silentMs = 0;
    return;
  }
  if (m_activeSince == 0) m_activeSince = now;
  const qint64 answered = std::max(m_clock ? m_clock->at.load() : 0, lastDataAt(m_socket, now));
  const qint64 silentSince = m_server->silentSince.load();
  if (silentSince != 0 && answered > silentSince) m_server->silentSince = 0;
  const qint64 silent = now - std::max(m_activeSince.load(), answered);
  m_silentMs = std::max<qint64>(0, silent);
  if (m_unbounded) return;
  const int limit = m_server->silentSince != 0 ? SilentServerLimitMs() : ServerAnswerLimitMs();
  if (silent < limit) return;
  if (m_server->silentSince == 0) m_server->silentSince = now;
  giveUpLocked(QStringLiteral("数据库服务器 %1 秒没有回答，程序放弃了这个连接。").arg((limit + 999) / 1000));
}

}  // namespace vm

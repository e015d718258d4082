#pragma once
// A relay between clients and a TCP server (the test PostgreSQL), on a
// thread of its own: clients connect to port() instead of the server, and
// cut() drops every relayed connection at once, as a network that goes away
// does: the client library finds its socket closed with no word (and no
// error code) from the server. Connections made after a cut are relayed
// again, as when the network is back.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vmtest {

class TcpRelay {
 public:
  TcpRelay(const QString& host, int port) : m_host(host.toUtf8()), m_port(port) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_ownPort = ntohs(addr.sin_port);
    if (::pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_thread = std::thread([this] { run(); });
  }
  ~TcpRelay() {
    m_stop = true;
    wake();
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
      if (fd >= 0) ::close(fd);
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  // The port clients connect to; 0 when the relay could not be set up.
  int port() const { return m_ownPort; }

  // Drops every connection relayed so far; returns once they are closed.
  void cut() {
    const int before = m_cuts.load();
    m_cutWanted = true;
    wake();
    while (m_cuts.load() == before && m_thread.joinable()) std::this_thread::yield();
  }

 private:
  struct Pair {
    int client;
    int server;
  };

  void wake() {
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
  }

  int connectServer() const {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(m_port);
    if (::getaddrinfo(m_host.constData(), port.constData(), &hints, &found) != 0 || !found) return -1;
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!ok && fd >= 0) ::close(fd);
    return ok ? fd : -1;
  }

  static void closePair(const Pair& p) {
    ::shutdown(p.client, SHUT_RDWR);
    ::shutdown(p.server, SHUT_RDWR);
    ::close(p.client);
    ::close(p.server);
  }

  // Copies what `from` has to `to`; false when `from` or `to` is done.
  static bool relay(int from, int to) {
    char buffer[16384];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
    return true;
  }

  void run() {
    std::vector<Pair> pairs;
    while (!m_stop) {
      std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      for (const Pair& p : pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[1].revents) {
        char drain[64];
        (void)!::read(m_wake[0], drain, sizeof drain);
      }
      if (m_cutWanted.exchange(false)) {
        for (const Pair& p : pairs) closePair(p);
        pairs.clear();
        ++m_cuts;
        continue;
      }
      std::vector<Pair> kept;
      for (size_t i = 0; i < pairs.size(); ++i) {
        const pollfd& c = fds[2 + 2 * i];
        const pollfd& s = fds[3 + 2 * i];
        bool open = true;
        if (c.revents) open = relay(pairs[i].client, pairs[i].server);
        if (open && s.revents) open = relay(pairs[i].server, pairs[i].client);
        if (open)
          kept.push_back(pairs[i]);
        else
          closePair(pairs[i]);
      }
      pairs = std::move(kept);
      if (fds[0].revents & POLLIN) {
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          const int server = connectServer();
          if (server >= 0)
            pairs.push_back({client, server});
          else
            ::close(client);
        }
      }
    }
    for (const Pair& p : pairs) closePair(p);
  }

  QByteArray m_host;
  int m_port;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  int m_ownPort = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_cutWanted{false};
  std::atomic<int> m_cuts{0};
  std::thread m_thread;
};

}  // namespace vmtest

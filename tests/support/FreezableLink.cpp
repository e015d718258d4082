#include "tests/support/FreezableLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace vmtest {

namespace {

int connectTo(const QString& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0) return -1;
  int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

// Moves what one side has to the other; false when either side is done.
bool pass(int from, int to) {
  char buffer[65536];
  const ssize_t n = ::read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = ::write(to, buffer + sent, static_cast<size_t>(n - sent));
    if (w <= 0) return false;
    sent += w;
  }
  return true;
}

}  // namespace

FreezableLink::FreezableLink(const vm::ConnectionSettings& target)
    : m_host(target.server.isEmpty() ? QStringLiteral("127.0.0.1") : target.server),
      m_targetPort(target.port > 0 ? target.port : 5432) {
  m_listen = socket(AF_INET, SOCK_STREAM, 0);
  if (m_listen < 0) return;
  const int on = 1;
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_listen, 64) != 0 ||
      getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { run(); });
}

FreezableLink::~FreezableLink() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listen >= 0) ::close(m_listen);
}

vm::ConnectionSettings FreezableLink::through(vm::ConnectionSettings settings) const {
  settings.server = QStringLiteral("127.0.0.1");
  settings.port = m_port;
  return settings;
}

void FreezableLink::run() {
  struct Pair {
    int client, server;
    int number;
  };
  std::vector<Pair> pairs;
  while (!m_stop) {
    if (m_frozen) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // A frozen pair is not looked at (negative descriptors are skipped).
    const int frozenBefore = m_frozenBefore.load();
    std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
    for (const Pair& p : pairs) {
      const bool held = p.number < frozenBefore;
      fds.push_back({held ? -1 : p.client, POLLIN, 0});
      fds.push_back({held ? -1 : p.server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), 10) <= 0) continue;
    if (m_frozen) continue;  // what came meanwhile waits for the thaw
    std::vector<Pair> kept;
    for (size_t i = 0; i < pairs.size(); ++i) {
      const pollfd& c = fds[1 + 2 * i];
      const pollfd& s = fds[2 + 2 * i];
      bool open = true;
      if (c.fd < 0) {
        kept.push_back(pairs[i]);
        continue;
      }
      if (c.revents & (POLLIN | POLLHUP | POLLERR)) open = pass(pairs[i].client, pairs[i].server);
      if (open && (s.revents & (POLLIN | POLLHUP | POLLERR))) open = pass(pairs[i].server, pairs[i].client);
      if (open) {
        kept.push_back(pairs[i]);
      } else {
        ::close(pairs[i].client);
        ::close(pairs[i].server);
      }
    }
    pairs.swap(kept);
    if (fds[0].revents & POLLIN) {
      const int client = accept(m_listen, nullptr, nullptr);
      if (client >= 0) {
        const int server = connectTo(m_host, m_targetPort);
        if (server < 0)
          ::close(client);
        else
          pairs.push_back({client, server, m_opened++});
      }
    }
  }
  for (const Pair& p : pairs) {
    ::close(p.client);
    ::close(p.server);
  }
}

}  // namespace vmtest

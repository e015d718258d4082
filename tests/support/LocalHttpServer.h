#pragma once
// A scripted HTTP server on 127.0.0.1 for the client tests: accepts one
// connection, records the request, sends the reply in the pieces it is
// given (pausing between them so they arrive separately), then closes or
// holds the connection open.

#include "tests/support/HttpRequestRead.h"
#include "tests/support/StateWaits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ServerScript {
  std::vector<std::string> pieces;
  int pauseMs = 30;
  // Wait for Release() before sending anything.
  bool waitForRelease = false;
  // Keep the connection open after sending until the client closes it (at
  // most holdMs).
  bool hold = false;
  int holdMs = 15000;
};

class LocalHttpServer {
 public:
  explicit LocalHttpServer(ServerScript script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    worker_ = std::thread([this] { Serve(); });
  }

  ~LocalHttpServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    ::shutdown(listener_, SHUT_RDWR);
    worker_.join();
    ::close(listener_);
  }

  int Port() const { return port_; }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Waits until the exchange is over on the server's side.
  bool WaitDone(int timeoutMs = vmtest::kStateBoundMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
  }

  bool WaitRequest(int timeoutMs = vmtest::kStateBoundMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return requestRead_; });
  }

  std::string Request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

  // The client closed its end while the server still held the connection.
  bool ClientClosedFirst() const { return clientClosedFirst_.load(); }

 private:
  void Serve() {
    pollfd entry{listener_, POLLIN, 0};
    while (::poll(&entry, 1, 20) == 0) {
      bool stopping = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping = stopping_;
      }
      // Finish takes the lock itself.
      if (stopping) return Finish();
    }
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return Finish();
    ReadRequest(client);
    if (script_.waitForRelease) WaitReleased(script_.holdMs);
    for (size_t i = 0; i < script_.pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script_.pauseMs));
      // A client that has given up makes the send fail: stop dripping.
      if (::send(client, script_.pieces[i].data(), script_.pieces[i].size(), MSG_NOSIGNAL) < 0) break;
    }
    if (script_.hold) HoldUntilClientCloses(client);
    ::close(client);
    Finish();
  }

  // Reads the header and as much body as its Content-Length names.
  void ReadRequest(int client) {
    const std::string data = vmtest::ReadHttpRequest(client);
    std::lock_guard<std::mutex> lock(mutex_);
    request_ = data;
    requestRead_ = true;
    changed_.notify_all();
  }

  void WaitReleased(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return released_ || stopping_; });
  }

  void HoldUntilClientCloses(int client) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(script_.holdMs);
    char buffer[256];
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
      }
      pollfd entry{client, POLLIN, 0};
      if (::poll(&entry, 1, 20) > 0) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
          clientClosedFirst_ = true;
          return;
        }
      }
    }
  }

  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    requestRead_ = true;
    done_ = true;
    changed_.notify_all();
  }

  ServerScript script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  bool stopping_ = false;
  bool requestRead_ = false;
  bool done_ = false;
  std::string request_;
  std::atomic<bool> clientClosedFirst_{false};
};

// A port on 127.0.0.1 where nothing listens: bound, never listening, so a
// connection is refused and the port is not handed to anyone else meanwhile.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

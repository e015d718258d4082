#pragma once
// A fake SMS gateway on 127.0.0.1 for the tests: answers every SOAP call
// from a table keyed by the operation's name, records each request, and
// serves any number of connections until it is destroyed.

#include "tests/support/HttpRequestRead.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeSmsGateway {
 public:
  enum class Kind {
    Result,    // a SOAP reply whose return value is `value`
    Fault,     // a SOAP fault with status 500
    Garbage,   // a 200 reply whose body is no XML
    NoAnswer,  // closes the connection without a byte
  };
  struct Answer {
    Kind kind = Kind::Result;
    std::string value;
  };

  FakeSmsGateway() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    worker_ = std::thread([this] { Serve(); });
  }
  ~FakeSmsGateway() {
    stopping_ = true;
    worker_.join();
    ::close(listener_);
  }

  int Port() const { return port_; }
  void Set(const std::string& operation, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[operation] = std::move(answer);
  }
  void SetResult(const std::string& operation, int value) { Set(operation, {Kind::Result, std::to_string(value)}); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The operations called, in order.
  std::vector<std::string> Operations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return operations_;
  }

  static std::string Envelope(const std::string& operation, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<SOAP-ENV:Body><ns1:" +
           operation + "Response xmlns:ns1=\"urn:server\">" + inner + "</ns1:" + operation +
           "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd entry{listener_, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Handle(client);
      ::close(client);
    }
  }

  void Handle(int client) {
    const std::string request = ReadRequest(client);
    std::string operation;
    const size_t at = request.find("<NS1:");
    if (at != std::string::npos) operation = request.substr(at + 5, request.find_first_of(" >", at) - at - 5);
    Answer answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      operations_.push_back(operation);
      const auto found = answers_.find(operation);
      if (found != answers_.end()) answer = found->second;
    }
    std::string status = "200 OK";
    std::string body;
    switch (answer.kind) {
      case Kind::NoAnswer:
        return;
      case Kind::Result:
        body = Envelope(operation, "<return xsi:type=\"xsd:int\">" + answer.value + "</return>");
        break;
      case Kind::Fault:
        status = "500 Internal Server Error";
        body =
            "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
            "<faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
            answer.value + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        break;
      case Kind::Garbage:
        body = answer.value;
        break;
    }
    const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  static std::string ReadRequest(int client) { return vmtest::ReadHttpRequest(client); }

  int listener_ = -1;
  int port_ = 0;
  std::thread worker_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::vector<std::string> operations_;
};

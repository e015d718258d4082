#pragma once
// The test servers' reading of one request: the header and as much body as
// its Content-Length names, or what came before the client stopped or 5 s
// passed without data.

#include <poll.h>
#include <sys/socket.h>

#include <string>

namespace vmtest {

inline std::string ReadHttpRequest(int client) {
  std::string data;
  char buffer[4096];
  size_t expected = std::string::npos;
  while (data.size() < expected) {
    pollfd entry{client, POLLIN, 0};
    if (::poll(&entry, 1, 5000) <= 0) break;
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
    const size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos && expected == std::string::npos) {
      size_t length = 0;
      const size_t field = data.find("Content-Length: ");
      if (field != std::string::npos && field < end) length = std::stoul(data.substr(field + 16));
      expected = end + 4 + length;
    }
  }
  return data;
}

}  // namespace vmtest

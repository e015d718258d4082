// Taking a long reply header as the socket hands it over, 1 KiB at a time:
// the time per MiB should not grow with the size of the header, whether it
// is filler lines or many Set-Cookie lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/net/HttpClient.h"

namespace {

std::string Header(std::size_t bytes, bool cookies) {
  std::string header = "HTTP/1.1 200 OK\r\n";
  for (std::size_t n = 0; header.size() < bytes; ++n) {
    if (cookies)
      header += "Set-Cookie: c" + std::to_string(n) + "=" + std::to_string(n) + "; path=/\r\n";
    else
      header += "X-Filler-" + std::to_string(n) + ": " + std::string(100, 'f') + "\r\n";
  }
  return header + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
}

void TakeHeader(benchmark::State& state, bool cookies) {
  const std::string reply = Header(static_cast<std::size_t>(state.range(0)) << 20, cookies);
  for (auto _ : state) {
    HttpClient socket(QStringLiteral("h"), QString(), 80);
    socket.SetMaxReplySize(static_cast<qint64>(reply.size()));
    bool done = false;
    for (std::size_t at = 0; at < reply.size() && !done; at += HttpConnection::PieceSize) {
      const std::size_t length = std::min<std::size_t>(HttpConnection::PieceSize, reply.size() - at);
      socket.ReceiveData(reply.data() + at, static_cast<int>(length), done);
    }
    if (!done) state.SkipWithError("the reply was not taken whole");
    benchmark::DoNotOptimize(socket.Header().StatusCode());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void BM_FillerHeader(benchmark::State& state) { TakeHeader(state, false); }
BENCHMARK(BM_FillerHeader)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_CookieHeader(benchmark::State& state) { TakeHeader(state, true); }
BENCHMARK(BM_CookieHeader)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

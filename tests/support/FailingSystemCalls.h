#pragma once
// System calls that fail on demand, for the files of one folder. A test
// program that includes this header (in one of its files: it defines them)
// has its own fsync, fdatasync, rename, write, fwrite, pwrite and pwrite64, which
// its code and every library it loads (SQLite, Qt) then call. They pass
// through to the C library's until a FailingSystemCall arms one kind: from
// then on those calls fail with the errno given for files whose path
// contains the given part, as a disk would that is full, has bad sectors or
// refuses a rename. Calls on other files, and every call once it is
// disarmed, go through as before.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace vmtest {

enum class SystemCall { None, Sync, Rename, Write };

namespace failing_calls {

struct State {
  std::atomic<SystemCall> armed{SystemCall::None};
  std::atomic<int> errnum{0};
  std::atomic<int> failed{0};
  std::mutex mutex;
  std::string pathPart;
};

inline State& state() {
  static State s;
  return s;
}

inline bool pathMatches(const char* path) {
  if (!path) return false;
  std::lock_guard<std::mutex> lock(state().mutex);
  return !state().pathPart.empty() && std::string(path).find(state().pathPart) != std::string::npos;
}

// Whether a call of `kind` on descriptor `fd` (or on `path`) is to fail; if
// so errno is set and the failure counted.
inline bool fails(SystemCall kind, int fd, const char* path = nullptr) {
  if (state().armed.load() != kind) return false;
  if (!path) {
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    if (!pathMatches(target)) return false;
  } else if (!pathMatches(path)) {
    return false;
  }
  ++state().failed;
  errno = state().errnum.load();
  return true;
}

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace failing_calls

class FailingSystemCall {
 public:
  FailingSystemCall(SystemCall call, int errnum, const QString& pathPart) {
    auto& s = failing_calls::state();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.pathPart = pathPart.toStdString();
    }
    s.errnum = errnum;
    s.failed = 0;
    s.armed = call;
  }
  ~FailingSystemCall() { failing_calls::state().armed = SystemCall::None; }
  FailingSystemCall(const FailingSystemCall&) = delete;
  FailingSystemCall& operator=(const FailingSystemCall&) = delete;

  // Calls made to fail so far.
  int failures() const { return failing_calls::state().failed.load(); }
};

}  // namespace vmtest

extern "C" {

int fsync(int fd) {
  static const auto next = vmtest::failing_calls::real<int (*)(int)>("fsync");
  if (vmtest::failing_calls::fails(vmtest::SystemCall::Sync, fd)) return -1;
  return next(fd);
}

int fdatasync(int fd) {
  static const auto next = vmtest::failing_calls::real<int (*)(int)>("fdatasync");
  if (vmtest::failing_calls::fails(vmtest::SystemCall::Sync, fd)) return -1;
  return next(fd);
}

int rename(const char* from, const char* to) noexcept {
  static const auto next = vmtest::failing_calls::real<int (*)(const char*, const char*)>("rename");
  if (vmtest::failing_calls::fails(vmtest::SystemCall::Rename, -1, from) ||
      vmtest::failing_calls::fails(vmtest::SystemCall::Rename, -1, to))
    return -1;
  return next(from, to);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto next = vmtest::failing_calls::real<ssize_t (*)(int, const void*, size_t)>("write");
  if (vmtest::failing_calls::fails(vmtest::SystemCall::Write, fd)) return -1;
  return next(fd, buffer, count);
}

// The C library's buffered streams write through an internal call that
// bypasses write() above (the workbook writer's zip file is one).
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  static const auto next = vmtest::failing_calls::real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  if (vmtest::failing_calls::fails(vmtest::SystemCall::Write, ::fileno(stream))) return 0;
  return next(buffer, size, count, stream);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto next = vmtest::failing_calls::real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (vmtest::failing_calls::fails(vmtest::SystemCall::Write, fd)) return -1;
  return next(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  static const auto next = vmtest::failing_calls::real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (vmtest::failing_calls::fails(vmtest::SystemCall::Write, fd)) return -1;
  return next(fd, buffer, count, offset);
}

}  // extern "C"

#pragma once
// A disk that fills up, without privileges: while a FailingWrites lives, the
// kernel refuses every write of this process that would carry a file past
// `bytes` (a file-size limit; EFBIG instead of ENOSPC, the same failed
// write()). The signal such a write raises is ignored meanwhile. Other
// threads of the process are limited too, so keep the scope short.

#include <csignal>

#include <sys/resource.h>

namespace vmtest {

class FailingWrites {
 public:
  explicit FailingWrites(rlim_t bytes = 0) {
    m_saved = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_active = m_saved && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FailingWrites() {
    if (m_saved) ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;

  bool active() const { return m_active; }

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = SIG_DFL;
  bool m_saved = false;
  bool m_active = false;
};

}  // namespace vmtest

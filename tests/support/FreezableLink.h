#pragma once
// A TCP relay between the program and the test PostgreSQL server that can
// be frozen. Frozen, it passes nothing either way and accepts no new
// connection, but its sockets stay open: the system still acknowledges
// what arrives and answers keepalives, so the program sees exactly a
// server whose processes were stopped (kill -STOP). Thawed, everything
// held back goes on.

#include "platform/database/Database.h"

#include <atomic>
#include <memory>
#include <thread>

namespace vmtest {

class FreezableLink {
 public:
  // Relays to the server of `target` (its host and port).
  explicit FreezableLink(const vm::ConnectionSettings& target);
  ~FreezableLink();
  FreezableLink(const FreezableLink&) = delete;
  FreezableLink& operator=(const FreezableLink&) = delete;

  bool ok() const { return m_listen >= 0; }
  // `settings` reaching its server through the relay.
  vm::ConnectionSettings through(vm::ConnectionSettings settings) const;
  void freeze() { m_frozen = true; }
  // Only the connections open now: new ones pass, as to a server whose
  // postmaster runs while the processes of the open sessions are stopped.
  void freezeOpenOnes() { m_frozenBefore = m_opened.load(); }
  void thaw() {
    m_frozen = false;
    m_frozenBefore = 0;
  }
  bool frozen() const { return m_frozen.load(); }

 private:
  void run();

  QString m_host;
  int m_targetPort = 5432;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_frozen{false};
  std::atomic<int> m_opened{0};        // connections relayed so far
  std::atomic<int> m_frozenBefore{0};  // those numbered below pass nothing
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace vmtest

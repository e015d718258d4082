#pragma once
// Workstations racing each other: fn(workstation, connection) on
// `workstations` threads at once, each with a connection of its own.

#include "platform/database/Database.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vmtest {

inline void RaceWorkstations(const vm::ConnectionSettings& settings, int workstations,
                             const std::function<void(int, vm::Database&)>& fn) {
  std::vector<std::thread> threads;
  std::atomic<int> unopened{0};
  for (int w = 0; w < workstations; ++w)
    threads.emplace_back([&, w] {
      auto conn = vm::Database::open(settings);
      if (!conn) {
        ++unopened;
        return;
      }
      fn(w, *conn);
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(unopened.load(), 0);
}

}  // namespace vmtest

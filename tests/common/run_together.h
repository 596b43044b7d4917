#pragma once
// Runs every job on its own thread, all released together, so that the
// library's first-use paths meet at once (for ThreadSanitizer).
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace vorn::test {

inline void run_together(const std::vector<std::function<void()>>& jobs) {
  std::atomic<int> waiting{static_cast<int>(jobs.size())};
  std::vector<std::thread> threads;
  for (const auto& job : jobs)
    threads.emplace_back([&waiting, &job] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      job();
    });
  for (auto& t : threads) t.join();
}

}  // namespace vorn::test

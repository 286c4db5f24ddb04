// A count of finished pieces of work that one thread moves on and others
// wait for.
#pragma once

#include <atomic>
#include <cstdint>

namespace nightjar {

class ProgressCounter {
 public:
  // Everything written before the count moved on is visible to a thread
  // that has seen the new count.
  std::int32_t value() const { return count_.load(std::memory_order_acquire); }
  void advanceTo(std::int32_t count);
  // Returns once the count has reached `count`: spins for a while, then
  // sleeps until the count moves on.
  void awaitAtLeast(std::int32_t count) const;

 private:
  // A line of its own: counters move on from different threads.
  alignas(64) std::atomic<std::int32_t> count_{0};
};

}  // namespace nightjar

// A count of changes to shared work, for threads that find nothing to do:
// they wait for the next change and look again.
#pragma once

#include <atomic>
#include <cstdint>

namespace nightjar {

class ChangeCounter {
 public:
  // Read before looking at the work; then a change that comes after the look
  // cannot be missed.
  std::int32_t value() const { return count_.load(std::memory_order_acquire); }
  // Counts one change; everything written before it is visible to a thread
  // that has seen the new count.
  void announce();
  // Returns once the count differs from `seen`: spins for a while, then
  // sleeps until the next change.
  void awaitChangeAfter(std::int32_t seen) const;

 private:
  // A line of its own: every thread announces its changes here.
  alignas(64) std::atomic<std::int32_t> count_{0};
};

}  // namespace nightjar

// Progress counters on the system's address waits.
#include "platform/progress_counter.h"

#include "platform/threads/address_wait.h"

namespace nightjar {

void ProgressCounter::advanceTo(std::int32_t count) {
  count_.store(count, std::memory_order_release);
  wakeAllWaiting(count_);
}

void ProgressCounter::awaitAtLeast(std::int32_t count) const {
  awaitReady(count_, [count](std::int32_t now) { return now >= count; });
}

}  // namespace nightjar

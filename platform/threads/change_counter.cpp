// Change counters on the system's address waits.
#include "platform/change_counter.h"

#include "platform/threads/address_wait.h"

namespace nightjar {

void ChangeCounter::announce() {
  count_.fetch_add(1, std::memory_order_acq_rel);
  wakeAllWaiting(count_);
}

void ChangeCounter::awaitChangeAfter(std::int32_t seen) const {
  awaitReady(count_, [seen](std::int32_t now) { return now != seen; });
}

}  // namespace nightjar

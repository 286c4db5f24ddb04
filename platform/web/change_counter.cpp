// Change counters in the page, where one thread does all the work: whoever
// would wait for a change has made every change there is.
#include "platform/change_counter.h"

namespace nightjar {

void ChangeCounter::announce() { count_.fetch_add(1, std::memory_order_acq_rel); }

void ChangeCounter::awaitChangeAfter(std::int32_t) const {}

}  // namespace nightjar

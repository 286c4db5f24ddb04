// Progress counters in the page, where one thread does all the work: whoever
// would wait has done the work itself.
#include "platform/progress_counter.h"

namespace nightjar {

void ProgressCounter::advanceTo(std::int32_t count) { count_.store(count, std::memory_order_release); }

void ProgressCounter::awaitAtLeast(std::int32_t) const {}

}  // namespace nightjar

// The processors this process may run on, from its affinity mask.
#include <sched.h>

#include <thread>

#include "platform/worker_pool.h"

namespace nightjar {

std::int32_t availableProcessorCount() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) return CPU_COUNT(&allowed);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<std::int32_t>(cores) : 1;
}

}  // namespace nightjar

// The processors this process may run on, from its affinity mask.
#include <windows.h>

#include <bit>

#include "platform/worker_pool.h"

namespace nightjar {

// The mask covers the process's processor group, at most 64 processors.
std::int32_t availableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<std::int32_t>(std::popcount(static_cast<unsigned long long>(process)));
  return 1;
}

}  // namespace nightjar

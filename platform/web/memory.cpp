#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

namespace nightjar {

namespace {
constexpr std::size_t kGuardBytes = 16;
}

// The page sees a failed allocation as the module trapping.
void* allocateZeroed(std::size_t bytes) {
  const std::size_t total = bytes + 2 * kGuardBytes;
  void* block = std::aligned_alloc(kGuardBytes, (total + kGuardBytes - 1) / kGuardBytes * kGuardBytes);
  if (block == nullptr) std::abort();
  std::memset(block, 0, total);
  return static_cast<char*>(block) + kGuardBytes;
}

void releaseZeroed(void* block) {
  if (block == nullptr) return;
  std::free(static_cast<char*>(block) - kGuardBytes);
}

}  // namespace nightjar

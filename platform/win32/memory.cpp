// Zeroed memory from the global heap, with 16 spare bytes on each side.
#include "platform/memory.h"

#include <windows.h>

#include <cstdlib>

#include "platform/console.h"

namespace nightjar {

namespace {
constexpr std::size_t kGuardBytes = 16;
// The heap's own alignment keeps the caller's area on a 16-byte boundary.
static_assert(MEMORY_ALLOCATION_ALIGNMENT % kGuardBytes == 0);
}  // namespace

void* allocateZeroed(std::size_t bytes) {
  void* block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes + 2 * kGuardBytes);
  if (block == nullptr) {
    printError("nightjar: out of memory");
    std::abort();
  }
  return static_cast<char*>(block) + kGuardBytes;
}

void releaseZeroed(void* block) {
  if (block == nullptr) return;
  GlobalFree(static_cast<char*>(block) - kGuardBytes);
}

}  // namespace nightjar

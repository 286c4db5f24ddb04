// Zeroed memory from the global heap, with 16 spare bytes on each side.
#include "platform/memory.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/allocation_record.h"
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
  char* area = static_cast<char*>(block) + kGuardBytes;
  AllocationRecord::noteAllocated(area, bytes);
  return area;
}

void releaseZeroed(void* block) {
  if (block == nullptr) return;
  AllocationRecord::noteReleased(block);
  GlobalFree(static_cast<char*>(block) - kGuardBytes);
}

// Every page may have been written, and clearing is writing zeros.
void findWrittenPages(const void*, std::size_t count, bool* written) { std::fill(written, written + count, true); }

void zeroPages(void* firstPage, std::size_t count) { std::memset(firstPage, 0, count * kMemoryPageBytes); }

}  // namespace nightjar

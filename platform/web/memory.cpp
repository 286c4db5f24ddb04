#include "platform/memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/allocation_record.h"

namespace nightjar {

namespace {
constexpr std::size_t kGuardBytes = 16;

// WebAssembly memory is zero when it is first grown, and nothing writes
// above the highest break the heap has reached. Only the part of a block
// below that mark can hold old values, so only that part is cleared: the
// synthesizer asks for hundreds of megabytes, and clearing them all again
// took most of the time it spends building.
char* highestBreak = nullptr;
}  // namespace

// The page sees a failed allocation as the module trapping.
void* allocateZeroed(std::size_t bytes) {
  highestBreak = std::max(highestBreak, static_cast<char*>(sbrk(0)));
  const std::size_t total = (bytes + 2 * kGuardBytes + kGuardBytes - 1) / kGuardBytes * kGuardBytes;
  char* block = static_cast<char*>(std::aligned_alloc(kGuardBytes, total));
  if (block == nullptr) std::abort();
  char* usedBefore = std::min(block + total, highestBreak);
  if (usedBefore > block) std::memset(block, 0, static_cast<std::size_t>(usedBefore - block));
  AllocationRecord::noteAllocated(block + kGuardBytes, bytes);
  return block + kGuardBytes;
}

void releaseZeroed(void* block) {
  if (block == nullptr) return;
  AllocationRecord::noteReleased(block);
  std::free(static_cast<char*>(block) - kGuardBytes);
}

// Every page may have been written, and clearing is writing zeros.
void findWrittenPages(const void*, std::size_t count, bool* written) { std::fill(written, written + count, true); }

void zeroPages(void* firstPage, std::size_t count) { std::memset(firstPage, 0, count * kMemoryPageBytes); }

}  // namespace nightjar

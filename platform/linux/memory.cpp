// Zero-filled blocks: small ones from the heap, large ones straight from the system's zero pages.
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "platform/console.h"

namespace nightjar {

namespace {
constexpr std::size_t kGuardBytes = 16;
// From this size on a block gets pages of its own straight from the system:
// they arrive zeroed and take memory only once touched, so a delay line or a
// table nobody reads costs neither start-up time nor resident memory.
constexpr std::size_t kMappedFrom = 64 * 1024;

// The guard before the caller's area records how the block was made: the
// length of its own mapping, or 0 for a block from the heap.
struct BlockHeader {
  std::size_t mappedBytes;
  std::size_t unused;
};
static_assert(sizeof(BlockHeader) == kGuardBytes);

[[noreturn]] void outOfMemory() {
  printError("nightjar: out of memory");
  std::abort();
}
}  // namespace

void* allocateZeroed(std::size_t bytes) {
  const std::size_t total = bytes + 2 * kGuardBytes;
  void* block = nullptr;
  std::size_t mappedBytes = 0;
  if (total >= kMappedFrom) {
    block = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) outOfMemory();
    mappedBytes = total;
  } else {
    // The heap's blocks are 16-byte aligned on every target we build for.
    block = std::calloc(1, total);
    if (block == nullptr) outOfMemory();
  }
  static_cast<BlockHeader*>(block)->mappedBytes = mappedBytes;
  return static_cast<char*>(block) + kGuardBytes;
}

void releaseZeroed(void* block) {
  if (block == nullptr) return;
  void* start = static_cast<char*>(block) - kGuardBytes;
  const std::size_t mappedBytes = static_cast<BlockHeader*>(start)->mappedBytes;
  if (mappedBytes > 0) {
    ::munmap(start, mappedBytes);
  } else {
    std::free(start);
  }
}

}  // namespace nightjar

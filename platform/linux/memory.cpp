// Zero-filled blocks taken from the system's zero pages, which cost memory
// only once something is written to them.
#include "platform/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/allocation_record.h"
#include "platform/console.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace nightjar {

namespace {

constexpr std::size_t kGuardBytes = 16;
// From this size on a block gets a mapping of its own (a delay line, a
// table bank); smaller ones share chunks.
constexpr std::size_t kOwnMappingFrom = 64 * 1024;
constexpr std::size_t kChunkBytes = 4 * 1024 * 1024;

[[noreturn]] void outOfMemory() {
  printError("nightjar: out of memory");
  std::abort();
}

// The leak checker of a sanitized build looks for pointers in what malloc
// gave out and on the stacks, not in mappings of our own: objects that only
// these blocks point to would be taken for leaks.
char* mapZeroPages(std::size_t bytes) {
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) outOfMemory();
#ifdef __SANITIZE_ADDRESS__
  __lsan_register_root_region(pages, bytes);
#endif
  return static_cast<char*>(pages);
}

void unmapPages(char* pages, std::size_t bytes) {
#ifdef __SANITIZE_ADDRESS__
  __lsan_unregister_root_region(pages, bytes);
#endif
  ::munmap(pages, bytes);
}

std::size_t roundUp(std::size_t bytes) { return (bytes + kGuardBytes - 1) / kGuardBytes * kGuardBytes; }

// Small blocks are carved one after another from chunks of zero pages and
// nothing is written to them here: the blocks of a voice that never plays,
// or of a filter core a patch never selects, take no memory at all. A chunk
// goes back to the system once every block carved from it has been given
// back; its space is not reused before, since it is no longer zero.
class ChunkArena {
 public:
  void* allocate(std::size_t bytes) {
    const std::size_t span = kGuardBytes + roundUp(bytes) + kGuardBytes;
    const std::lock_guard<std::mutex> hold(lock_);
    const AllocationRecord::Pause notTheCallers;
    if (chunks_.empty() || chunks_.back().used + span > kChunkBytes)
      chunks_.push_back({mapZeroPages(kChunkBytes), 0, 0});
    Chunk& chunk = chunks_.back();
    char* block = chunk.start + chunk.used + kGuardBytes;
    chunk.used += span;
    chunk.liveBlocks += 1;
    return block;
  }

  // False when the block did not come from a chunk.
  bool release(void* block) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto owner = std::find_if(chunks_.begin(), chunks_.end(), [block](const Chunk& chunk) {
      return block >= chunk.start && block < chunk.start + kChunkBytes;
    });
    if (owner == chunks_.end()) return false;
    if (--owner->liveBlocks == 0) {
      unmapPages(owner->start, kChunkBytes);
      chunks_.erase(owner);
    }
    return true;
  }

 private:
  struct Chunk {
    char* start;
    std::size_t used;
    std::size_t liveBlocks;
  };
  std::mutex lock_;
  std::vector<Chunk> chunks_;
};

// Never destroyed, so that a block given back while the process ends still
// finds its chunk.
ChunkArena& smallBlocks() {
  const AllocationRecord::Pause notTheCallers;
  static ChunkArena& arena = *new ChunkArena;
  return arena;
}

void* allocateFromSystem(std::size_t bytes) {
  if (bytes + 2 * kGuardBytes < kOwnMappingFrom) return smallBlocks().allocate(bytes);
  // The guard before the caller's area keeps the length of the mapping.
  const std::size_t total = bytes + 2 * kGuardBytes;
  char* pages = mapZeroPages(total);
  *reinterpret_cast<std::size_t*>(pages) = total;
  return pages + kGuardBytes;
}

void releaseToSystem(void* block) {
  if (smallBlocks().release(block)) return;
  char* pages = static_cast<char*>(block) - kGuardBytes;
  unmapPages(pages, *reinterpret_cast<std::size_t*>(pages));
}

}  // namespace

void* allocateZeroed(std::size_t bytes) {
  void* block = allocateFromSystem(bytes);
  AllocationRecord::noteAllocated(block, bytes);
  return block;
}

void releaseZeroed(void* block) {
  if (block == nullptr) return;
  AllocationRecord::noteReleased(block);
  releaseToSystem(block);
}

// The kernel's page map tells for each page of the process whether it is
// in memory or swapped out; one that is neither was never written.
void findWrittenPages(const void* firstPage, std::size_t count, bool* written) {
  std::fill(written, written + count, true);
  static const int pageMap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pageMap < 0 || ::sysconf(_SC_PAGESIZE) != static_cast<long>(kMemoryPageBytes)) return;
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;
  constexpr std::size_t kEntriesAtOnce = 512;
  std::uint64_t entries[kEntriesAtOnce];
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(firstPage) / kMemoryPageBytes;
  for (std::size_t done = 0; done < count;) {
    const std::size_t batch = std::min(kEntriesAtOnce, count - done);
    const auto offset = static_cast<off_t>((first + done) * sizeof(std::uint64_t));
    if (::pread(pageMap, entries, batch * sizeof(std::uint64_t), offset) !=
        static_cast<ssize_t>(batch * sizeof(std::uint64_t)))
      return;
    for (std::size_t k = 0; k < batch; ++k) written[done + k] = (entries[k] & (kPresent | kSwapped)) != 0;
    done += batch;
  }
}

// Private anonymous pages that the kernel drops read as zero again.
void zeroPages(void* firstPage, std::size_t count) {
  if (::madvise(firstPage, count * kMemoryPageBytes, MADV_DONTNEED) != 0)
    std::memset(firstPage, 0, count * kMemoryPageBytes);
}

}  // namespace nightjar

// Zero-filled blocks taken from the system's zero pages, which cost memory
// only once something is written to them.
#include "platform/memory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <vector>

#include "platform/console.h"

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

char* mapZeroPages(std::size_t bytes) {
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) outOfMemory();
  return static_cast<char*>(pages);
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
      ::munmap(owner->start, kChunkBytes);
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
  static ChunkArena& arena = *new ChunkArena;
  return arena;
}

}  // namespace

void* allocateZeroed(std::size_t bytes) {
  if (bytes + 2 * kGuardBytes < kOwnMappingFrom) return smallBlocks().allocate(bytes);
  // The guard before the caller's area keeps the length of the mapping.
  const std::size_t total = bytes + 2 * kGuardBytes;
  char* pages = mapZeroPages(total);
  *reinterpret_cast<std::size_t*>(pages) = total;
  return pages + kGuardBytes;
}

void releaseZeroed(void* block) {
  if (block == nullptr || smallBlocks().release(block)) return;
  char* pages = static_cast<char*>(block) - kGuardBytes;
  ::munmap(pages, *reinterpret_cast<std::size_t*>(pages));
}

}  // namespace nightjar

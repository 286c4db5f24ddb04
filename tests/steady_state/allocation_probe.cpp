// Renders the compiled song and counts every allocation made after the first
// block: the C library's allocators and mmap as the program's own libraries
// call them (the link wraps those), operator new in all its forms included,
// since the platform's takes its blocks from malloc. Exits with status 1 when
// any was made.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "song_image/song_image.h"

namespace {
std::atomic<long> allocations{0};
void count() { allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* __real_malloc(std::size_t bytes);
void* __real_calloc(std::size_t count, std::size_t bytes);
void* __real_realloc(void* block, std::size_t bytes);
void* __real_aligned_alloc(std::size_t alignment, std::size_t bytes);
int __real_posix_memalign(void** block, std::size_t alignment, std::size_t bytes);
void* __real_mmap(void* address, std::size_t bytes, int protection, int flags, int descriptor, off_t offset);

void* __wrap_malloc(std::size_t bytes) {
  count();
  return __real_malloc(bytes);
}
void* __wrap_calloc(std::size_t count_, std::size_t bytes) {
  count();
  return __real_calloc(count_, bytes);
}
void* __wrap_realloc(void* block, std::size_t bytes) {
  count();
  return __real_realloc(block, bytes);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t bytes) {
  count();
  return __real_aligned_alloc(alignment, bytes);
}
int __wrap_posix_memalign(void** block, std::size_t alignment, std::size_t bytes) {
  count();
  return __real_posix_memalign(block, alignment, bytes);
}
void* __wrap_mmap(void* address, std::size_t bytes, int protection, int flags, int descriptor, off_t offset) {
  count();
  return __real_mmap(address, bytes, protection, flags, descriptor, offset);
}
}

int main() {
  using namespace nightjar;
  Synthesizer synthesizer(compiledSong);
  Sequencer sequencer(synthesizer);
  std::int16_t block[kBlockSamples];
  sequencer.renderBlock(block);
  const long before = allocations.load();
  for (std::int32_t b = 1; b < sequencer.songBlocks(); ++b) sequencer.renderBlock(block);
  const long made = allocations.load() - before;
  std::printf("%ld allocations in blocks 1..%d, on %d threads\n", made, sequencer.songBlocks() - 1,
              synthesizer.workers().threadCount());
  return made == 0 ? 0 : 1;
}

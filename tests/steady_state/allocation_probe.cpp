// Renders the compiled song and counts every allocation made after the first
// block: operator new in all its forms, and the C library's allocators and
// mmap as the program's own libraries call them (the link wraps those). Exits
// with status 1 when any was made.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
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

namespace {
void* allocate(std::size_t bytes) {
  count();
  if (void* block = __real_malloc(bytes > 0 ? bytes : 1)) return block;
  throw std::bad_alloc();
}
void* allocateAligned(std::size_t bytes, std::align_val_t alignment) {
  count();
  void* block = nullptr;
  const auto boundary = static_cast<std::size_t>(alignment);
  if (__real_posix_memalign(&block, boundary < sizeof(void*) ? sizeof(void*) : boundary, bytes > 0 ? bytes : 1) != 0)
    throw std::bad_alloc();
  return block;
}
}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) { return allocateAligned(bytes, alignment); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return allocateAligned(bytes, alignment); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

int main() {
  using namespace nightjar;
  Synthesizer synthesizer(compiledSong);
  Sequencer sequencer(synthesizer);
  std::int16_t block[2 * kBlockFrames];
  sequencer.renderBlock(block);
  const long before = allocations.load();
  for (std::int32_t b = 1; b < kSongBlocks; ++b) sequencer.renderBlock(block);
  const long made = allocations.load() - before;
  std::printf("%ld allocations in blocks 1..%d, on %d threads\n", made, kSongBlocks - 1,
              synthesizer.workers().threadCount());
  return made == 0 ? 0 : 1;
}

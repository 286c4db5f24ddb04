// Zero-filled allocation for objects and buffers that live as long as the song.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace nightjar {

// Returns a zero-filled block of at least `bytes` bytes, aligned to 16 bytes,
// with 16 spare bytes before and after the caller's area. Ends the process on
// exhaustion: the synthesizer cannot play without its memory.
void* allocateZeroed(std::size_t bytes);

// Gives back a block from allocateZeroed; null is ignored.
void releaseZeroed(void* block);

// The unit in which the system hands out memory.
inline constexpr std::size_t kMemoryPageBytes = 4096;

// Sets written[k] to whether memory page k of the `count` from `firstPage`
// on may hold anything but zeros. A page that was never written reads as
// zero, but on some systems reading it costs a page of memory and a fault.
void findWrittenPages(const void* firstPage, std::size_t count, bool* written);

// Makes `count` whole pages from `firstPage` on read as zero again, giving
// their memory back where the system can.
void zeroPages(void* firstPage, std::size_t count);

struct ReleaseZeroed {
  void operator()(void* block) const { releaseZeroed(block); }
};

// An owned array of `count` zero-valued elements from allocateZeroed.
template <typename T>
using ZeroedArray = std::unique_ptr<T[], ReleaseZeroed>;

template <typename T>
ZeroedArray<T> makeZeroedArray(std::size_t count) {
  return ZeroedArray<T>(static_cast<T*>(allocateZeroed(sizeof(T) * count)));
}

// Gives a container storage from allocateZeroed and leaves the elements it
// value-initialises as the zeros they already are, so that the pages of a
// large array nobody writes cost no memory. Only for containers of numbers
// that are made at their size or only grow: an element re-created in storage
// that was written before keeps its old value.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;

  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocateZeroed(sizeof(T) * count)); }
  void deallocate(T* block, std::size_t) { releaseZeroed(block); }
  template <typename U>
  void construct(U* element) {
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* element, Arguments&&... arguments) {
    ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
  }
  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace nightjar

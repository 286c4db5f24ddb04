// Zero-filled allocation for objects and buffers that live as long as the song.
#pragma once

#include <cstddef>
#include <memory>

namespace nightjar {

// Returns a zero-filled block of at least `bytes` bytes, aligned to 16 bytes,
// with 16 spare bytes before and after the caller's area. Ends the process on
// exhaustion: the synthesizer cannot play without its memory.
void* allocateZeroed(std::size_t bytes);

// Gives back a block from allocateZeroed; null is ignored.
void releaseZeroed(void* block);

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

}  // namespace nightjar

// Zero-filled allocation for objects and buffers that live as long as the song.
#pragma once

#include <cstddef>

namespace nightjar {

// Returns a zero-filled block of at least `bytes` bytes, aligned to 16 bytes,
// with 16 spare bytes before and after the caller's area. Ends the process on
// exhaustion: the synthesizer cannot play without its memory.
void* allocateZeroed(std::size_t bytes);

// Gives back a block from allocateZeroed; null is ignored.
void releaseZeroed(void* block);

}  // namespace nightjar

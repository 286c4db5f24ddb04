// Sleeping until a word in memory no longer holds a value, and waking the
// threads that sleep on it, with each system's own primitive: mingw-w64's
// standard library (GCC 12) checks the word outside the lock of the condition
// variable it then waits on, so its atomic waits can miss a wake-up for good.
#pragma once

#include <atomic>
#include <cstdint>

namespace nightjar {

// Returns once `word` may hold something other than `value`; it may also
// return early, so callers load the word again and decide.
void waitWhileEqual(const std::atomic<std::uint64_t>& word, std::uint64_t value);
void waitWhileEqual(const std::atomic<std::int32_t>& word, std::int32_t value);

void wakeAllWaiting(std::atomic<std::uint64_t>& word);
void wakeOneWaiting(std::atomic<std::int32_t>& word);

}  // namespace nightjar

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
void wakeAllWaiting(std::atomic<std::int32_t>& word);
void wakeOneWaiting(std::atomic<std::int32_t>& word);

// About a hundred microseconds (a pause costs 20 ns on the machines we
// measured): long enough to bridge the gaps of a render between one piece
// of work and the next, where a sleeping thread would cost a wake-up each
// time, short enough not to hold a core that another process could use.
inline constexpr int kSpinRounds = 5000;

inline void relaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Returns the first value of `word` that `ready` accepts: spins for a while,
// then sleeps until the word changes, and looks again.
template <typename Value, typename Ready>
Value awaitReady(const std::atomic<Value>& word, Ready ready) {
  Value seen = word.load(std::memory_order_acquire);
  for (int round = 0; !ready(seen) && round < kSpinRounds; ++round) {
    relaxProcessor();
    seen = word.load(std::memory_order_acquire);
  }
  while (!ready(seen)) {
    waitWhileEqual(word, seen);
    seen = word.load(std::memory_order_acquire);
  }
  return seen;
}

}  // namespace nightjar

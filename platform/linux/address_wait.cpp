// Address waits on the standard library's atomic waits, which are futexes here.
#include "platform/threads/address_wait.h"

namespace nightjar {

void waitWhileEqual(const std::atomic<std::uint64_t>& word, std::uint64_t value) {
  word.wait(value, std::memory_order_acquire);
}

void waitWhileEqual(const std::atomic<std::int32_t>& word, std::int32_t value) {
  word.wait(value, std::memory_order_acquire);
}

void wakeAllWaiting(std::atomic<std::uint64_t>& word) { word.notify_all(); }

void wakeAllWaiting(std::atomic<std::int32_t>& word) { word.notify_all(); }

void wakeOneWaiting(std::atomic<std::int32_t>& word) { word.notify_one(); }

}  // namespace nightjar

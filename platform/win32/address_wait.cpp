// Address waits on WaitOnAddress and WakeByAddress.
#include "platform/threads/address_wait.h"

#include <windows.h>

namespace nightjar {

namespace {

// WaitOnAddress works on raw memory, so the atomic must be laid out exactly as its plain value and
// lock-free; const is cast away because the calls take non-const pointers.
template <typename Value>
void* addressOf(const std::atomic<Value>& word) {
  static_assert(sizeof(std::atomic<Value>) == sizeof(Value) && std::atomic<Value>::is_always_lock_free);
  return const_cast<std::atomic<Value>*>(&word);
}

template <typename Value>
void waitOn(const std::atomic<Value>& word, Value value) {
  // With no timeout this returns only on a wake, spuriously, or at once if the word already
  // differs from value.
  WaitOnAddress(addressOf(word), &value, sizeof value, INFINITE);
}

}  // namespace

void waitWhileEqual(const std::atomic<std::uint64_t>& word, std::uint64_t value) { waitOn(word, value); }

void waitWhileEqual(const std::atomic<std::int32_t>& word, std::int32_t value) { waitOn(word, value); }

void wakeAllWaiting(std::atomic<std::uint64_t>& word) { WakeByAddressAll(addressOf(word)); }

void wakeAllWaiting(std::atomic<std::int32_t>& word) { WakeByAddressAll(addressOf(word)); }

void wakeOneWaiting(std::atomic<std::int32_t>& word) { WakeByAddressSingle(addressOf(word)); }

}  // namespace nightjar

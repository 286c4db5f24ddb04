#include "platform/stop_signals.h"

#include <atomic>
#include <csignal>

namespace nightjar {

namespace {

// The handler does nothing but this store, which is async-signal-safe only
// because the atomic never falls back to a lock.
std::atomic<int> pendingStop{0};
static_assert(std::atomic<int>::is_always_lock_free);

void recordStop(int signal) { pendingStop.store(signal, std::memory_order_relaxed); }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = recordStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() { return pendingStop.load(std::memory_order_relaxed); }

}  // namespace nightjar

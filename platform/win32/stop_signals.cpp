// Ctrl-C, Ctrl-Break and the console's close event, turned into a request to
// stop that the live loop polls; recorded as the signal a POSIX system would
// send, so the exit status is the same everywhere.
#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace nightjar {

namespace {

std::atomic<int> pendingStop{0};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI recordStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // Pressed again while stopping: the system's handler ends the process.
      if (pendingStop.load() != 0) return FALSE;
      pendingStop.store(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      pendingStop.store(SIGTERM);
      // The system ends the process as soon as this returns; waiting here
      // lets the main thread stop the sound and exit first (the system
      // gives up waiting after a few seconds).
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(recordStop, TRUE); }

int stopSignal() { return pendingStop.load(std::memory_order_relaxed); }

}  // namespace nightjar

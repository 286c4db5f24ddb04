// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and the console's close
// event) turned into a request to stop that the live loop polls.
#pragma once

namespace nightjar {

// From here on SIGINT and SIGTERM only record themselves; the same signal
// sent again ends the program the usual way, should stopping hang.
void catchStopSignals();

// The signal that asked the program to stop (SIGINT or SIGTERM), 0 while
// none has.
int stopSignal();

inline bool stopRequested() { return stopSignal() != 0; }

}  // namespace nightjar

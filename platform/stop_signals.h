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

// The exit status of a program that a stop signal ended, the one a shell
// shows for it: 128 plus the signal's number (130 for Ctrl-C, 143 for SIGTERM).
inline int stoppedExitStatus() { return 128 + stopSignal(); }

}  // namespace nightjar

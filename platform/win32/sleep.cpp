// Sleeping through Win32, handling the thread's window messages first.
#include "platform/sleep.h"

#include <windows.h>

namespace nightjar {

// The thread may own the hidden window that DirectSound is given; a window
// whose messages are never handled stalls programs that broadcast to every
// window. Every wait of the program is one of these sleeps, so handling the
// messages here makes it the thread's message loop.
void sleepMilliseconds(unsigned milliseconds) {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  Sleep(milliseconds);
}

}  // namespace nightjar

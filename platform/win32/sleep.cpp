// Sleeping through Win32.
#include "platform/sleep.h"

#include <windows.h>

namespace nightjar {

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace nightjar

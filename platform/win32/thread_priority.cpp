#include "platform/thread_priority.h"

#include <windows.h>

namespace nightjar {

// Threads started later keep the normal priority on Windows; callers start none.
void lowerThisThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace nightjar

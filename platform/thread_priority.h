// Letting a thread give way to the others of its process.
#pragma once

namespace nightjar {

// Work done on the calling thread, and on threads it starts from now on,
// waits while the process's other threads can run.
void lowerThisThreadPriority();

}  // namespace nightjar

/*
 * Sleeps for the given milliseconds and resumes after signal interruptions.
 */
#include "platform/sleep.h"

#include <cerrno>
#include <ctime>

namespace nightjar {

void sleepMilliseconds(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupting signal leaves the unslept rest in remaining, which the next call then sleeps.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace nightjar

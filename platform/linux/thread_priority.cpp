#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace nightjar {

namespace {
// The kernel's scale: 0 by default, 19 the most yielding.
constexpr int kBackgroundNice = 10;
}  // namespace

// A Linux thread has a nice value of its own, addressed by its thread id,
// which the threads it creates inherit.
void lowerThisThreadPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice); }

}  // namespace nightjar

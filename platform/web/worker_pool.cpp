// The worker pool in the page: the page's render worker cannot start threads
// (that takes a cross-origin isolated page), so every part of a job runs on
// the calling thread, in order.
#include "platform/worker_pool.h"

namespace nightjar {

struct WorkerPool::Shared {};

std::int32_t configuredThreadCount() { return 1; }

WorkerPool::WorkerPool(std::int32_t) : threadCount_(1) {}

WorkerPool::~WorkerPool() = default;

void WorkerPool::run(std::int32_t parts, Task task, void* context) {
  for (std::int32_t part = 0; part < parts; ++part) task(context, part);
}

// No worker thread: nothing to start, nothing to wait for.
void WorkerPool::start(Task, void*) {}

void WorkerPool::join() {}

}  // namespace nightjar

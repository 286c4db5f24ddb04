// A fixed set of worker threads that share the parts of one job with the
// thread that hands it out.
#pragma once

#include <cstdint>
#include <memory>

namespace nightjar {

// NIGHTJAR_THREADS when it holds a positive number, otherwise
// availableProcessorCount().
std::int32_t configuredThreadCount();

// The number of processors this process may run on, at least 1.
std::int32_t availableProcessorCount();

class WorkerPool {
 public:
  using Task = void (*)(void* context, std::int32_t part);

  // `threads` counts the calling thread: 1 (or less) starts no thread at all
  // and runs every part on the caller.
  explicit WorkerPool(std::int32_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::int32_t threadCount() const { return threadCount_; }

  // Runs task(context, part) once for every part 0 .. parts - 1, on the
  // workers and the caller, and returns when all have finished. The parts
  // are handed out in ascending order, so that the dearest, put first,
  // do not start last and hold the others up. Neither allocates nor, while the workers keep up, calls the
  // system: idle workers spin briefly before they sleep, and only a sleeping
  // worker costs a wake-up.
  void run(std::int32_t parts, Task task, void* context);

  // Runs task(context, part) once for every part 0 .. threadCount() - 2,
  // each on a worker thread of its own (the caller takes no part), and
  // returns at once: for work that goes on beside the caller's until the
  // caller tells it to end. join() waits until every part has returned; no
  // other job may be handed out in between.
  void start(Task task, void* context);
  void join();

  // run() with any callable taking the part number.
  template <typename PartFunction>
  void forEachPart(std::int32_t parts, PartFunction& function) {
    run(
        parts, [](void* context, std::int32_t part) { (*static_cast<PartFunction*>(context))(part); }, &function);
  }

 private:
  struct Shared;

  std::int32_t threadCount_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace nightjar

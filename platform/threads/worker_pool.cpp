// Worker threads on the standard library's threads and the system's address
// waits; the same code serves every target with threads.
#include "platform/worker_pool.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/threads/address_wait.h"

namespace nightjar {

namespace {

// The job word: the job's generation in the high half, the parts still to
// be claimed in the low half. A claim is a compare-exchange of the whole
// word, so a worker that wakes late for a finished job can never claim a
// part of the next one under the old one's task.
constexpr std::uint64_t jobWord(std::uint32_t generation, std::uint32_t unclaimed) {
  return (std::uint64_t{generation} << 32) | unclaimed;
}
constexpr std::uint32_t generationOf(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }
constexpr std::uint32_t unclaimedOf(std::uint64_t word) { return static_cast<std::uint32_t>(word); }

}  // namespace

std::int32_t configuredThreadCount() {
  if (const char* text = std::getenv("NIGHTJAR_THREADS")) {
    const long requested = std::strtol(text, nullptr, 10);
    if (requested > 0) return requested < 256 ? static_cast<std::int32_t>(requested) : 256;
  }
  return availableProcessorCount();
}

struct WorkerPool::Shared {
  alignas(64) std::atomic<std::uint64_t> job{jobWord(0, 0)};
  alignas(64) std::atomic<std::int32_t> unfinished{0};
  Task task = nullptr;
  void* context = nullptr;
  std::uint32_t parts = 0;
  std::atomic<bool> stopping{false};
  std::vector<std::thread> workers;

  // Claims and runs parts of the job `word` belongs to until none is left
  // or another job has begun.
  void runParts(std::uint64_t word) {
    const std::uint32_t generation = generationOf(word);
    while (generationOf(word) == generation && unclaimedOf(word) > 0) {
      if (!job.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      task(context, static_cast<std::int32_t>(parts - unclaimedOf(word)));
      if (unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) wakeOneWaiting(unfinished);
      word -= 1;
    }
  }

  void workerLoop() {
    std::uint32_t seen = 0;
    for (;;) {
      const std::uint64_t idle = jobWord(seen, 0);
      const std::uint64_t word = awaitReady(job, [idle](std::uint64_t now) { return now != idle; });
      if (stopping.load(std::memory_order_acquire)) return;
      seen = generationOf(word);
      runParts(word);
    }
  }

  void awaitFinished() {
    awaitReady(unfinished, [](std::int32_t left) { return left == 0; });
  }

  // Hands out a job of `parts` parts; returns its word.
  std::uint64_t publish(std::int32_t partCount, Task partTask, void* partContext) {
    task = partTask;
    context = partContext;
    parts = static_cast<std::uint32_t>(partCount);
    unfinished.store(partCount, std::memory_order_relaxed);
    const std::uint32_t generation = generationOf(job.load(std::memory_order_relaxed)) + 1;
    const std::uint64_t word = jobWord(generation, parts);
    job.store(word, std::memory_order_release);
    wakeAllWaiting(job);
    return word;
  }
};

WorkerPool::WorkerPool(std::int32_t threads) : threadCount_(threads > 1 ? threads : 1) {
  if (threadCount_ == 1) return;
  shared_ = std::make_unique<Shared>();
  shared_->workers.reserve(static_cast<std::size_t>(threadCount_ - 1));
  for (std::int32_t i = 1; i < threadCount_; ++i) shared_->workers.emplace_back([this] { shared_->workerLoop(); });
}

WorkerPool::~WorkerPool() {
  if (!shared_) return;
  shared_->stopping.store(true, std::memory_order_release);
  const std::uint64_t word = shared_->job.load(std::memory_order_acquire);
  shared_->job.store(jobWord(generationOf(word) + 1, 0), std::memory_order_release);
  wakeAllWaiting(shared_->job);
  for (std::thread& worker : shared_->workers) worker.join();
}

void WorkerPool::run(std::int32_t parts, Task task, void* context) {
  if (!shared_ || parts <= 1) {
    for (std::int32_t part = 0; part < parts; ++part) task(context, part);
    return;
  }
  shared_->runParts(shared_->publish(parts, task, context));
  shared_->awaitFinished();
}

void WorkerPool::start(Task task, void* context) {
  if (shared_) shared_->publish(threadCount_ - 1, task, context);
}

void WorkerPool::join() {
  if (shared_) shared_->awaitFinished();
}

}  // namespace nightjar

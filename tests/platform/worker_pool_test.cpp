// The worker pool runs every part of every job exactly once, whatever the
// number of threads, parts and jobs in a row.
#include "platform/worker_pool.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nightjar {
namespace {

TEST(WorkerPool, EveryPartOfEveryJobRunsOnce) {
  constexpr int kJobs = 2000;
  for (const std::int32_t threads : {1, 2, 3, 8}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.threadCount(), threads);
    for (const std::int32_t parts : {0, 1, 2, 13, 40}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << parts << " parts");
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
      // Checked after every job: a part that ran twice, or not at all, or
      // after its job had returned, shows up at once.
      for (int job = 0; job < kJobs; ++job) {
        auto part = [&](std::int32_t p) { runs[static_cast<std::size_t>(p)].fetch_add(1); };
        pool.forEachPart(parts, part);
        for (const std::atomic<int>& count : runs) ASSERT_EQ(count.load(), job + 1);
      }
    }
  }
}

// Work started beside the caller: every worker takes one part at once, the
// caller is free meanwhile, and after join() the pool runs jobs again.
TEST(WorkerPool, StartedPartsRunTogetherOnTheWorkersUntilJoined) {
  for (const std::int32_t threads : {2, 3, 8}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    WorkerPool pool(threads);
    for (int round = 0; round < 50; ++round) {
      struct Shared {
        std::atomic<int> running{0};
        std::atomic<bool> released{false};
        std::vector<std::atomic<int>> runs;
      } shared;
      shared.runs = std::vector<std::atomic<int>>(static_cast<std::size_t>(threads - 1));
      pool.start(
          [](void* context, std::int32_t part) {
            auto& state = *static_cast<Shared*>(context);
            state.runs[static_cast<std::size_t>(part)].fetch_add(1);
            state.running.fetch_add(1);
            while (!state.released.load()) std::this_thread::yield();
          },
          &shared);
      // Only if each part has a worker of its own do they all get here.
      while (shared.running.load() < threads - 1) std::this_thread::yield();
      shared.released.store(true);
      pool.join();
      for (const std::atomic<int>& count : shared.runs) ASSERT_EQ(count.load(), 1);
      std::atomic<int> jobParts{0};
      auto part = [&](std::int32_t) { jobParts.fetch_add(1); };
      pool.forEachPart(5, part);
      ASSERT_EQ(jobParts.load(), 5);
    }
  }
}

TEST(WorkerPool, OneThreadRunsThePartsInOrderOnTheCaller) {
  WorkerPool pool(1);
  std::vector<std::int32_t> order;
  auto part = [&](std::int32_t p) { order.push_back(p); };
  pool.forEachPart(4, part);
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace nightjar

// The worker pool runs every part of every job exactly once, whatever the
// number of threads, parts and jobs in a row.
#include "platform/worker_pool.h"

#include <atomic>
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

TEST(WorkerPool, OneThreadRunsThePartsInOrderOnTheCaller) {
  WorkerPool pool(1);
  std::vector<std::int32_t> order;
  auto part = [&](std::int32_t p) { order.push_back(p); };
  pool.forEachPart(4, part);
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace nightjar

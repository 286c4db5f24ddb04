#include "platform/allocation_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/memory.h"

namespace nightjar {
namespace {

// What an instrument is made of: objects from new that point at one
// another, containers that grew while they were built (their old storage
// given back), and a large zeroed buffer of which only a part is written.
struct Graph {
  std::unique_ptr<int[]> counters;
  std::vector<double> grown;
  ZeroedArray<float> buffer;
  int* pointerInside = nullptr;
};

constexpr std::size_t kBufferPages = 20;
constexpr std::size_t kFloatsPerPage = kMemoryPageBytes / sizeof(float);

// A page wholly inside the buffer, past its first.
float* wholePageInside(float* buffer) {
  const auto address = reinterpret_cast<std::uintptr_t>(buffer + 2 * kFloatsPerPage);
  return reinterpret_cast<float*>(address - address % kMemoryPageBytes);
}

TEST(AllocationRecord, RestoresEveryRecordedBlockInPlaceAndLeavesUnwrittenPagesUnwritten) {
  AllocationRecord record;
  auto graph = [&] {
    const AllocationRecord::Recording recording(record);
    auto built = std::make_unique<Graph>();
    built->counters = std::make_unique<int[]>(8);
    for (int k = 0; k < 1000; ++k) built->grown.push_back(k);
    built->buffer = makeZeroedArray<float>(kBufferPages * kFloatsPerPage + 3);
    built->pointerInside = &built->counters[2];
    return built;
  }();
  graph->counters[2] = 7;
  graph->buffer[0] = 1.5f;
  record.save();

  // Playing on: everything changes, and pages never written before are written.
  graph->counters[2] = 8;
  graph->pointerInside = &graph->counters[5];
  graph->grown[999] = -1.0;
  float* page = wholePageInside(graph->buffer.get());
  page[1] = 2.5f;
  graph->buffer[kBufferPages * kFloatsPerPage + 2] = 3.5f;
  record.restore();
#ifdef __linux__
  // Asked before anything reads the page, which would map it.
  bool written = true;
  findWrittenPages(page, 1, &written);
  EXPECT_FALSE(written) << "a page written only after the save costs no memory after the restore";
#endif

  EXPECT_EQ(graph->counters[2], 7);
  EXPECT_EQ(graph->pointerInside, &graph->counters[2]);
  EXPECT_EQ(graph->grown[999], 999.0);
  EXPECT_EQ(graph->buffer[0], 1.5f);
  EXPECT_EQ(page[1], 0.0f);
  EXPECT_EQ(graph->buffer[kBufferPages * kFloatsPerPage + 2], 0.0f);
  EXPECT_GE(record.recordedBytes(), kBufferPages * kMemoryPageBytes);
  EXPECT_LE(record.savedBytes(), record.recordedBytes() - (kBufferPages - 2) * kMemoryPageBytes)
      << "the zero pages take no room in the copy";
}

}  // namespace
}  // namespace nightjar

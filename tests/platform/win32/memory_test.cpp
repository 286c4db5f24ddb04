// Zeroed blocks from the global heap with their spare bytes on both sides.
#include "platform/memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace nightjar {
namespace {

TEST(Memory, BlocksComeZeroedFromTheGlobalHeapWithSpareBytesOnBothSides) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{1000}, std::size_t{16u << 20}}) {
    auto* block = static_cast<std::uint8_t*>(allocateZeroed(bytes));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    // The heap's block starts 16 bytes before the caller's and spans 16 more after it.
    EXPECT_GE(GlobalSize(block - 16), bytes + 32);
    EXPECT_TRUE(std::all_of(block - 16, block + bytes + 16, [](std::uint8_t b) { return b == 0; }));
    releaseZeroed(block);
  }
}

}  // namespace
}  // namespace nightjar

// Note lengths of the song tempo for tempo-synced times and rates: a divisor
// d stands for 4 / d beats, so index 5 is one beat, 7 four beats, 3 a quarter beat.
#pragma once

#include <cstdint>

namespace nightjar {

inline constexpr std::int32_t kNoteLengthCount = 20;

// Index 0 stands for a free (unsynced) time or rate.
inline constexpr float noteLengthDivisors[kNoteLengthCount] = {
    0.0f, 64.0f, 32.0f,      16.0f, 8.0f,       4.0f,   2.0f,    1.0f,     0.5f,       0.25f,
    3.0f, 1.5f,  1.3333334f, 6.0f,  2.6666667f, 0.125f, 0.0625f, 0.03125f, 0.3333333f, 0.1666667f,
};

// Clamps a sync index from a patch into the table.
inline std::int32_t noteLengthIndex(std::int32_t syncIndex) {
  return syncIndex < 0 ? 0 : (syncIndex >= kNoteLengthCount ? kNoteLengthCount - 1 : syncIndex);
}

}  // namespace nightjar

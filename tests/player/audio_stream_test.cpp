#include "player/audio_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>

#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "tests/support/song_builder.h"
#include "tests/support/test_audio_device.h"

namespace nightjar {
namespace {

using testing::TestAudioDevice;
constexpr std::uint32_t kRing = AudioDevice::kRingBytes;

bool stopFlag = false;
bool stopRequestedForTest() { return stopFlag; }

// The silent song's sequencer, counting the blocks it is asked for; after
// `stopAfter` blocks it requests a stop.
class CountedSong final : public BlockSource {
 public:
  CountedSong() : song_(builder_.image()), synthesizer_(song_), sequencer_(synthesizer_) { stopFlag = false; }

  void renderBlock(std::int16_t* frames) override {
    sequencer_.renderBlock(frames);
    if (++blocks == stopAfter) stopFlag = true;
  }
  bool keepRunning() const override { return sequencer_.keepRunning(); }

  std::int64_t blocks = 0;
  std::int64_t stopAfter = -1;

 private:
  testing::SongBuilder builder_;
  SongImage song_;
  Synthesizer synthesizer_;
  Sequencer sequencer_;
};

struct Rig {
  explicit Rig(std::chrono::milliseconds recoveryTime = kRecoveryTime)
      : stream(device, song, stopRequestedForTest, recoveryTime) {}

  // The ring as it must be when exactly `bytes` from `start` on, around the
  // ring, were written with the silent song and nothing else.
  std::vector<std::uint8_t> ringWithSilenceAt(std::uint32_t start, std::uint32_t bytes) const {
    std::vector<std::uint8_t> expected(kRing, TestAudioDevice::kUnwritten);
    for (std::uint32_t i = 0; i < bytes; ++i) expected[(start + i) % kRing] = 0;
    return expected;
  }

  // The offset of the first byte that differs, kRing when none does.
  std::uint32_t firstDifference(const std::vector<std::uint8_t>& expected) const {
    const auto mismatch = std::mismatch(device.ring.begin(), device.ring.end(), expected.begin()).first;
    return static_cast<std::uint32_t>(mismatch - device.ring.begin());
  }

  TestAudioDevice device;
  CountedSong song;
  AudioStream stream;
};

// The free space goes to the device in consecutive chunks of at most 32
// blocks, each unlocked whole, so playback can start on the first while the
// rest renders.
void expectChunkedLocks(const testing::TestAudioDevice& device, std::uint32_t start, std::uint32_t total) {
  ASSERT_EQ(device.locks.size(), device.unlocked.size());
  std::uint32_t offset = start;
  std::uint32_t covered = 0;
  for (std::size_t i = 0; i < device.locks.size(); ++i) {
    EXPECT_EQ(device.locks[i].offset, offset);
    EXPECT_LE(device.locks[i].bytes, 32u * 1024u);
    EXPECT_EQ(device.unlocked[i].firstBytes + device.unlocked[i].secondBytes, device.locks[i].bytes);
    offset = (offset + device.locks[i].bytes) % kRing;
    covered += device.locks[i].bytes;
  }
  EXPECT_EQ(covered, total);
}

TEST(AudioStream, PrefillRendersTheFirst1722Blocks) {
  Rig rig;
  ASSERT_TRUE(rig.stream.streamAudio(kPrefillBytes));
  EXPECT_EQ(rig.song.blocks, 1722);
  EXPECT_EQ(rig.stream.writePosition(), 1763328u);
  expectChunkedLocks(rig.device, 0, 1763328);
  EXPECT_EQ(rig.firstDifference(rig.ringWithSilenceAt(0, 1763328)), kRing);
}

TEST(AudioStream, RendersTheFreeSpaceUpToTheCursorInWholeBlocks) {
  struct Case {
    const char* name;
    std::uint32_t writePosition;  // reached by rendering from an empty ring first
    std::uint32_t cursor;
    std::uint32_t byteLimit;
    std::uint32_t rendered;
    bool wraps;
  };
  const Case cases[] = {
      {"cursor ahead", 0, 5121, 0, 5120, false},
      {"1023 free bytes render nothing", 0, 1024, 0, 0, false},
      {"1024 free bytes render one block", 0, 1025, 0, 1024, false},
      {"cursor on the write position: all but one byte free", 4096, 4096, 0, kRing - 1024, true},
      {"cursor behind: the free space wraps into two regions", kRing - 2048, 3073, 0, 5120, true},
      {"byte limit", 0, 0, 3000, 2048, false},
      {"byte limit under one block", 0, 0, 1023, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.writePosition > 0) {
      ASSERT_TRUE(rig.stream.streamAudio(c.writePosition));
    }
    ASSERT_EQ(rig.stream.writePosition(), c.writePosition);
    std::fill(rig.device.ring.begin(), rig.device.ring.end(), TestAudioDevice::kUnwritten);
    rig.device.forgetCalls();
    rig.song.blocks = 0;

    rig.device.cursor = c.cursor;
    ASSERT_TRUE(rig.stream.streamAudio(c.byteLimit));
    EXPECT_EQ(rig.song.blocks, c.rendered / 1024);
    EXPECT_EQ(rig.stream.writePosition(), (c.writePosition + c.rendered) % kRing);
    EXPECT_EQ(rig.firstDifference(rig.ringWithSilenceAt(c.writePosition, c.rendered)), kRing);
    if (c.rendered == 0) {
      EXPECT_TRUE(rig.device.locks.empty());
      continue;
    }
    expectChunkedLocks(rig.device, c.writePosition, c.rendered);
    const auto wrapped = std::count_if(rig.device.unlocked.begin(), rig.device.unlocked.end(),
                                       [](const LockedRegions& r) { return r.secondBytes > 0; });
    EXPECT_EQ(wrapped, c.wraps ? 1 : 0);
  }
}

TEST(AudioStream, LostDeviceIsRestoredAndPlayedUntilItAnswersAgain) {
  struct Case {
    const char* name;
    int cursorFailures, lockFailures;
  };
  for (const Case c : {Case{"lock fails", 0, 3}, Case{"cursor cannot be read", 3, 0}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.device.cursorFailures = c.cursorFailures;
    rig.device.lockFailures = c.lockFailures;
    ASSERT_TRUE(rig.stream.streamAudio(4096));
    EXPECT_EQ(rig.device.restores, 3);
    EXPECT_EQ(rig.device.plays, 3);
    ASSERT_EQ(rig.device.locks.size(), static_cast<std::size_t>(c.lockFailures + 1));
    for (const TestAudioDevice::Lock& lock : rig.device.locks) {
      EXPECT_EQ(lock.offset, 0u);
      EXPECT_EQ(lock.bytes, 4096u);
    }
    EXPECT_EQ(rig.song.blocks, 4);
    EXPECT_EQ(rig.stream.writePosition(), 4096u);
  }
}

TEST(AudioStream, GivesUpOnADeviceThatDoesNotComeBackWithinTheRecoveryTime) {
  const std::chrono::milliseconds recoveryTime{50};
  Rig rig(recoveryTime);
  rig.device.lockFailures = TestAudioDevice::kNeverRecovers;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rig.stream.streamAudio(0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, recoveryTime);
  EXPECT_GT(rig.device.restores, 0);
  EXPECT_EQ(rig.song.blocks, 0);
  EXPECT_EQ(rig.stream.writePosition(), 0u);
  EXPECT_EQ(rig.firstDifference(rig.ringWithSilenceAt(0, 0)), kRing);
}

TEST(AudioStream, StopRequestEndsRenderingAfterTheCurrentBlock) {
  Rig rig;
  rig.song.stopAfter = 5;
  ASSERT_TRUE(rig.stream.streamAudio(kPrefillBytes));
  EXPECT_EQ(rig.song.blocks, 5);
  EXPECT_EQ(rig.stream.writePosition(), 5120u);
  ASSERT_EQ(rig.device.unlocked.size(), 1u);
  EXPECT_EQ(rig.device.unlocked[0].firstBytes, 5120u);
  EXPECT_EQ(rig.firstDifference(rig.ringWithSilenceAt(0, 5120)), kRing);
}

// A small ring, so that the drain goes round it in a few steps.
constexpr std::uint32_t kSmallRing = 64 * 1024;

struct SmallRig {
  explicit SmallRig(std::chrono::milliseconds recoveryTime = kRecoveryTime)
      : device(kSmallRing), stream(device, song, stopRequestedForTest, recoveryTime) {}

  TestAudioDevice device;
  CountedSong song;
  AudioStream stream;
};

TEST(AudioStream, DrainFollowsThePositionToTheLastBlockAndSilencesWhatFollowsIt) {
  struct Case {
    const char* name;
    std::uint32_t byteLimit;          // rendered from an empty ring with the cursor at 0
    std::deque<std::uint32_t> steps;  // how far the cursor moves after each query
  };
  const Case cases[] = {
      // The ring is full when rendering ends: there is no room for silence
      // until the device has played some of it.
      {"ring full", 0, {16384, 16384, 16384, 16384}},
      {"ring half full", kSmallRing / 2, {8192, 8192, 8192, 8192}},
      // A process stopped for a while (Ctrl-Z, a starved machine) finds the
      // position where it was and plays on to the end.
      {"position pauses", 0, {16384, 0, 0, 0, 0, 0, 16384, 16384, 16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallRig rig;
    ASSERT_TRUE(rig.stream.streamAudio(c.byteLimit));
    const std::uint32_t end = rig.stream.writePosition();
    rig.device.cursorSteps = c.steps;
    EXPECT_EQ(rig.stream.drain(), AudioStream::DrainEnd::played);
    // The last query found the cursor past the last block.
    EXPECT_TRUE(rig.device.cursorSteps.empty());
    // What the device plays after the last block, the next half ring, is silence.
    for (std::uint32_t i = 0; i < kSmallRing / 2; ++i) {
      ASSERT_EQ(rig.device.ring[(end + i) % kSmallRing], 0) << "stale byte " << i << " after the end";
    }
  }
}

TEST(AudioStream, DrainGivesUpWhenThePositionStandsStillOrTheDeviceIsLost) {
  const std::chrono::milliseconds recoveryTime{100};
  struct Case {
    const char* name;
    int cursorFailures;
    AudioStream::DrainEnd end;
  };
  for (const Case c : {Case{"position stands still", 0, AudioStream::DrainEnd::positionStalled},
                       Case{"device lost", TestAudioDevice::kNeverRecovers, AudioStream::DrainEnd::deviceLost}}) {
    SCOPED_TRACE(c.name);
    SmallRig rig(recoveryTime);
    ASSERT_TRUE(rig.stream.streamAudio(8192));
    rig.device.cursorFailures = c.cursorFailures;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.stream.drain(), c.end);
    EXPECT_GE(std::chrono::steady_clock::now() - start, recoveryTime);
  }
}

}  // namespace
}  // namespace nightjar

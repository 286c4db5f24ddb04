// A looping buffer in memory whose play cursor the test moves by hand, and
// which records how the player locked, unlocked and recovered it.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "platform/audio_device.h"

namespace nightjar::testing {

class TestAudioDevice final : public AudioDevice {
 public:
  // What the ring holds where nothing has been written; the silent song
  // writes zeros.
  static constexpr std::uint8_t kUnwritten = 0xA5;
  static constexpr int kNeverRecovers = std::numeric_limits<int>::max();

  struct Lock {
    std::uint32_t offset, bytes;
  };

  explicit TestAudioDevice(std::uint32_t ringBytes = kRingBytes) : ring(ringBytes, kUnwritten) {}

  std::uint32_t ringBytes() const override { return static_cast<std::uint32_t>(ring.size()); }

  bool playCursor(std::uint32_t& position) override {
    if (consumeFailure(cursorFailures)) return false;
    position = cursor;
    std::uint32_t step = cursorStep;
    if (!cursorSteps.empty()) {
      step = cursorSteps.front();
      cursorSteps.pop_front();
    }
    cursor = (cursor + step) % ringBytes();
    return true;
  }

  bool lock(std::uint32_t offset, std::uint32_t bytes, LockedRegions& regions) override {
    locks.push_back({offset, bytes});
    if (consumeFailure(lockFailures)) return false;
    const std::uint32_t beforeWrap = bytes < ringBytes() - offset ? bytes : ringBytes() - offset;
    regions = {ring.data() + offset, beforeWrap, beforeWrap < bytes ? ring.data() : nullptr, bytes - beforeWrap};
    lastLocked = regions;
    return true;
  }

  void unlock(const LockedRegions& regions) override { unlocked.push_back(regions); }
  bool restore() override { return ++restores > 0; }
  bool play() override { return ++plays > 0; }
  void finish() override {}
  std::string failureReason() const override { return "the test device is lost"; }

  void forgetCalls() {
    locks.clear();
    unlocked.clear();
    restores = plays = 0;
  }

  std::vector<std::uint8_t> ring;
  std::uint32_t cursor = 0;
  std::uint32_t cursorStep = 0;           // added after every cursor query
  std::deque<std::uint32_t> cursorSteps;  // added after the next queries, one each, before cursorStep is
  int cursorFailures = 0;                 // cursor queries that fail before one succeeds
  int lockFailures = 0;                   // likewise for locks
  std::vector<Lock> locks;
  std::vector<LockedRegions> unlocked;
  LockedRegions lastLocked;
  int restores = 0;
  int plays = 0;

 private:
  static bool consumeFailure(int& failures) {
    if (failures == 0) return false;
    if (failures != kNeverRecovers) --failures;
    return true;
  }
};

}  // namespace nightjar::testing

// A stand-in for the song in the live playback test: a signal in which every
// frame tells its own index, played through the program's own live mode, so
// that what reaches the sound server can be compared sample for sample with
// an independent reference and its first and last frames found exactly.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/console.h"
#include "player/block_source.h"
#include "player/live_playback.h"

namespace {

// Frame n holds the low 16 bits of n on the left and n / 65536 + 1 on the
// right, so no frame of the signal is silent and no two are alike; after
// `frames` frames it falls silent, as the song does after its end.
class CountingSignal final : public nightjar::BlockSource {
 public:
  explicit CountingSignal(std::int64_t blocks) : frames_(blocks * kBlockFrames) {}

  void renderBlock(std::int16_t* frames) override {
    for (int i = 0; i < kBlockFrames; ++i, ++next_) {
      const bool sounding = next_ < frames_;
      frames[2 * i] = sounding ? static_cast<std::int16_t>(static_cast<std::uint16_t>(next_ & 0xFFFF)) : 0;
      frames[2 * i + 1] = sounding ? static_cast<std::int16_t>((next_ >> 16) + 1) : 0;
    }
  }

  bool keepRunning() const override { return next_ < frames_; }

 private:
  static constexpr int kBlockFrames = 256;
  std::int64_t frames_;
  std::int64_t next_ = 0;
};

}  // namespace

// A ring smaller than the player's lets a test reach the end of a full ring
// in seconds rather than minutes.
bool isPowerOfTwo(long long value) { return value > 0 && (value & (value - 1)) == 0; }

int main(int argc, char** argv) {
  const long long ringBytes = argc == 3 ? std::atoll(argv[2]) : nightjar::AudioDevice::kRingBytes;
  if (argc < 2 || argc > 3 || std::atoll(argv[1]) <= 0 || !isPowerOfTwo(ringBytes) ||
      ringBytes > nightjar::AudioDevice::kRingBytes) {
    nightjar::printError("usage: nightjar_live_probe BLOCKS [RING_BYTES, a power of two up to 16 MiB]");
    return 2;
  }
  std::unique_ptr<nightjar::AudioDevice> device = nightjar::openLiveOutput(static_cast<std::uint32_t>(ringBytes));
  if (device == nullptr) return nightjar::kLiveFailureStatus;
  CountingSignal signal(std::atoll(argv[1]));
  return nightjar::playLive(std::move(device), signal);
}

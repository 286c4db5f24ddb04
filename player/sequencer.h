// The song clock: advances one block of 256 frames at a time, posts each row's
// events when it falls due, mixes the instruments and converts to 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/signal_block.h"
#include "player/block_source.h"
#include "player/synthesizer.h"

namespace nightjar {

inline constexpr std::int32_t kSongBlocks = 29106;  // 2816 rows of 2646 samples

// Scales the bus by 0.15194, clamps to full scale and truncates to 16 bits,
// interleaved left then right.
void convertToPcm16(const SignalBlock& bus, std::int16_t* frames);

class Sequencer final : public BlockSource {
 public:
  explicit Sequencer(Synthesizer& synthesizer);

  // One block of 256 interleaved stereo frames: the instruments' outputs
  // summed in instrument order.
  void renderBlock(std::int16_t* frames) override;
  // One block, each instrument into its own output (silent when it does not
  // play), the instruments spread over the synthesizer's threads.
  void renderInstruments();
  const SignalBlock& instrumentOutput(std::int32_t i) const { return *instrumentOutputs_[static_cast<std::size_t>(i)]; }

  std::int32_t rowCounter() const { return rowCounter_; }
  // True while rows remain to be played or any instrument still sounds.
  bool keepRunning() const override { return rowCounter_ < kSongRows || synthesizer_.anyInstrumentActive(); }

 private:
  void advanceClock();
  void postRow(std::int32_t row);
  void updateSongPosition();

  Synthesizer& synthesizer_;
  SignalBlock masterBus_{2, 256};
  std::array<std::unique_ptr<SignalBlock>, kInstrumentCount> instrumentOutputs_;
  // The instruments by what their last block cost, dearest first: the order
  // in which the threads take them up.
  std::array<std::int32_t, kInstrumentCount> renderOrder_;
  std::array<std::int64_t, kInstrumentCount> lastRenderNanoseconds_{};
  double samplesPerRow_;
  double rowClock_;
  std::int32_t rowCounter_ = -1;
  std::int32_t samplesRendered_ = 0;
};

}  // namespace nightjar

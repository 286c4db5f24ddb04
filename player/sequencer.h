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

// Blocks that the instruments render at a time by default, and at most.
inline constexpr std::int32_t kBatchBlocks = 8;

class Sequencer final : public BlockSource {
 public:
  // `batchBlocks` (1 .. kBatchBlocks): a smaller batch lets a caller see each
  // instrument's state as of the block it was handed; the sound is the same.
  explicit Sequencer(Synthesizer& synthesizer, std::int32_t batchBlocks = kBatchBlocks);

  // One block of 256 interleaved stereo frames: the instruments' outputs
  // summed in instrument order.
  void renderBlock(std::int16_t* frames) override;
  // Moves on by one block, each instrument's in its own output (silent when
  // it does not play). The instruments render a batch of blocks at a time,
  // spread over the synthesizer's threads, so that the threads meet once a
  // batch and an instrument keeps its data in one processor's cache.
  void renderInstruments();
  const SignalBlock& instrumentOutput(std::int32_t i) const {
    return *outputs_[static_cast<std::size_t>(i)][static_cast<std::size_t>(current_)];
  }

  // The row counter as of the block last moved on to.
  std::int32_t rowCounter() const { return current_ < 0 ? -1 : plan_[static_cast<std::size_t>(current_)].rowCounter; }
  // True while rows remain to be played or any instrument still sounds.
  bool keepRunning() const override;

 private:
  // What the song clock decides for one block of a batch.
  struct BlockPlan {
    std::int32_t dueRow;      // the row posted at its start, or -1
    std::int32_t rowCounter;  // the row counter from its start on
    double secondsAfter;      // song time at its end
  };

  void planBatch();
  // Every block of the batch for instrument i: its rows, its render, its song position.
  void renderBatch(std::int32_t i);
  void postRow(std::int32_t i, std::int32_t row);
  void orderByCost();

  Synthesizer& synthesizer_;
  SignalBlock masterBus_{2, 256};
  std::array<std::array<std::unique_ptr<SignalBlock>, kBatchBlocks>, kInstrumentCount> outputs_;
  // Whether each instrument still sounded after each block of the batch.
  std::array<std::array<bool, kBatchBlocks>, kInstrumentCount> activeAfter_{};
  std::array<BlockPlan, kBatchBlocks> plan_{};
  const std::int32_t batchBlocks_;
  std::int32_t current_ = -1;  // the block of the batch last moved on to
  // The instruments by what their last batch cost, dearest first: the order
  // in which the threads take them up.
  std::array<std::int32_t, kInstrumentCount> renderOrder_;
  std::array<std::int64_t, kInstrumentCount> lastRenderNanoseconds_{};
  double samplesPerRow_;
  double rowClock_;
  std::int32_t rowCounter_ = -1;
  std::int32_t samplesRendered_ = 0;
};

}  // namespace nightjar

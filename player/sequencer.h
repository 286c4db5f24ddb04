// The song clock: advances one block of frames at a time, posts each row's
// events when it falls due, mixes the instruments and converts to 16 bits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/signal_block.h"
#include "platform/change_counter.h"
#include "player/block_source.h"
#include "player/song_clock.h"
#include "player/synthesizer.h"

namespace nightjar {

// The blocks that play every row of `song` to its end, at its tempo.
std::int32_t songBlocks(const SongImage& song);

// Scales the bus by 0.15194, clamps to full scale and truncates to 16 bits,
// interleaved left then right.
void convertToPcm16(const SignalBlock& bus, std::int16_t* frames);

// One block of instrument i as the song plays it: the row due at its start
// posted, its sound added into `output`, its song position moved on.
void renderSongBlock(Instrument& instrument, const RowTables& rows, std::int32_t i, const BlockTiming& timing,
                     SignalBlock& output);

// Blocks that the instruments render at a time by default, and at most.
inline constexpr std::int32_t kBatchBlocks = 8;
// Batches that the instruments may render beyond the one being handed out.
inline constexpr std::int32_t kBatchesAhead = 2;

class Sequencer final : public BlockSource {
 public:
  // `batchBlocks` (1 .. kBatchBlocks) and `batchesAhead` (0 or more): with
  // one block and nothing ahead, a caller sees each instrument's state as of
  // the block it was handed. The sound is the same whatever they are.
  // Only the instruments in `rendered` are rendered; the others stay silent.
  // The first block handed out is `firstBlock`: the instruments have been
  // rendered up to it already (see FastForward).
  explicit Sequencer(Synthesizer& synthesizer, std::int32_t batchBlocks = kBatchBlocks,
                     std::int32_t batchesAhead = kBatchesAhead, InstrumentSet rendered = kAllInstruments,
                     std::int32_t firstBlock = 0);
  ~Sequencer() override;
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // One block of interleaved stereo frames: the instruments' outputs
  // summed in instrument order.
  void renderBlock(std::int16_t* frames) override;
  // Moves on by one block, each instrument's in its own output (silent when
  // it does not play), valid until the next call. The instruments render a
  // batch of blocks at a time, so that an instrument keeps its data in one
  // processor's cache for a while; the synthesizer's worker threads render
  // the batches that the song clock has planned ahead, without waiting for
  // one another, and the caller joins in when the batch it needs is not
  // ready.
  void renderInstruments();
  const SignalBlock& instrumentOutput(std::int32_t i) const {
    return *current().outputs[static_cast<std::size_t>(i)][static_cast<std::size_t>(currentBlock_)];
  }

  // The row counter as of the block last moved on to.
  std::int32_t rowCounter() const {
    return currentBatch_ < 0 ? -1 : current().plan[static_cast<std::size_t>(currentBlock_)].rowCounter;
  }
  // True while rows remain to be played or any instrument still sounds.
  bool keepRunning() const override;
  std::int32_t songBlocks() const { return songBlocks_; }
  // Whether instrument i still sounded after the block last moved on to.
  bool instrumentActive(std::int32_t i) const {
    return currentBatch_ >= 0 &&
           current().activeAfter[static_cast<std::size_t>(i)][static_cast<std::size_t>(currentBlock_)];
  }
  // The blocks moved on by so far, those before the first block included.
  std::int32_t blocksHandedOut() const {
    return firstBlock_ + (currentBatch_ < 0 ? 0 : currentBatch_ * batchBlocks_ + currentBlock_ + 1);
  }

  // From here on instrument i is no longer rendered and stays silent.
  void stopRendering(std::int32_t i) { rendered_[static_cast<std::size_t>(i)].store(false, std::memory_order_relaxed); }
  enum class RowSwap { Done, Busy, TooLate };
  // Lets instrument i read its rows from `rows` from now on; `rows` must
  // hold the same as before for the blocks before `firstChangedBlock`. TooLate
  // when the instrument has rendered that block already, Busy while a
  // thread renders it (try again). `rows` must outlive the sequencer.
  RowSwap swapRows(std::int32_t i, const RowTables& rows, std::int32_t firstChangedBlock);

 private:
  // A batch on its way: planned by the song clock, rendered by the
  // instruments, then handed out block by block; the last batches share
  // these slots in turn.
  struct Batch {
    std::array<BlockTiming, kBatchBlocks> plan{};
    std::array<std::array<std::unique_ptr<SignalBlock>, kBatchBlocks>, kInstrumentCount> outputs;
    // Whether each instrument still sounded after each block.
    std::array<std::array<bool, kBatchBlocks>, kInstrumentCount> activeAfter{};
  };

  Batch& slotOf(std::int32_t batch) { return ring_[static_cast<std::size_t>(batch) % ring_.size()]; }
  const Batch& current() const { return ring_[static_cast<std::size_t>(currentBatch_) % ring_.size()]; }

  void planBatch();
  // Every block of the batch for instrument i: its rows, its render, its song position.
  void renderBatch(std::int32_t i, Batch& batch);

  // A part is one instrument's next batch. Renders the part of the free
  // instrument furthest behind, if its batch is planned; false when there
  // is none.
  bool renderSomePart();
  // Renders parts until `done()` holds, waiting for the next change
  // whenever there is none to take.
  template <typename Condition>
  void renderPartsUntil(Condition done);
  // A worker thread's loop, until the sequencer goes away.
  void renderPartsAhead();
  // Returns once every instrument has rendered the batch, helping with it.
  void awaitBatch(std::int32_t batch);

  Synthesizer& synthesizer_;
  SignalBlock masterBus_{kChannels, kBlockFrames};
  const std::int32_t batchBlocks_;
  const std::int32_t firstBlock_;
  std::vector<Batch> ring_;
  std::int32_t currentBatch_ = -1;  // the batch handed out, and its block
  std::int32_t currentBlock_ = 0;

  std::int32_t songBlocks_;
  SongClock clock_;

  // What the threads share: the batches planned so far; each instrument's
  // progress (see InstrumentProgress), the rows it reads, which are only
  // exchanged by a thread that holds it, and whether it is rendered at all;
  // a change whenever a part is finished or a batch planned.
  std::atomic<std::int32_t> planned_{0};
  struct alignas(64) InstrumentProgress {
    std::atomic<std::int32_t> word{0};
    const RowTables* rows = nullptr;
  };
  std::array<InstrumentProgress, kInstrumentCount> progress_;
  std::array<std::atomic<bool>, kInstrumentCount> rendered_;
  ChangeCounter changes_;
  std::atomic<bool> stopping_{false};
};

}  // namespace nightjar

#include "player/sequencer.h"

#include <algorithm>
#include <chrono>

namespace nightjar {

namespace {
// Keeps the sum of the song's instruments inside full scale.
constexpr float kMasterScale = 0.15194f;
constexpr double kSecondsPerSample = 2.2675736961451248e-05;
}  // namespace

void convertToPcm16(const SignalBlock& bus, std::int16_t* frames) {
  const float* left = bus.channel(0);
  const float* right = bus.channel(1);
  for (std::int32_t j = 0; j < bus.frameCount; ++j) {
    for (const float x : {left[j], right[j]}) {
      float y = x * kMasterScale;
      y = y < -1.0f ? -1.0f : (y < 1.0f ? y : 1.0f);
      *frames++ = static_cast<std::int16_t>(y * 32767.0f);
    }
  }
}

Sequencer::Sequencer(Synthesizer& synthesizer, std::int32_t batchBlocks)
    : synthesizer_(synthesizer),
      batchBlocks_(std::clamp(batchBlocks, 1, kBatchBlocks)),
      samplesPerRow_(44100.0 / (synthesizer.song().tempoForClock * 0.06666666666666667)),
      rowClock_(samplesPerRow_ - kBlockFrames) {
  for (auto& blocks : outputs_)
    for (auto& output : blocks) output = std::make_unique<SignalBlock>(2, kBlockFrames);
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) renderOrder_[static_cast<std::size_t>(i)] = i;
}

bool Sequencer::keepRunning() const {
  if (current_ < 0) return true;
  const auto block = static_cast<std::size_t>(current_);
  if (plan_[block].rowCounter < kSongRows) return true;
  for (const auto& active : activeAfter_)
    if (active[block]) return true;
  return false;
}

void Sequencer::planBatch() {
  for (std::int32_t b = 0; b < batchBlocks_; ++b) {
    BlockPlan& block = plan_[static_cast<std::size_t>(b)];
    rowClock_ += static_cast<double>(kBlockFrames);
    samplesRendered_ += kBlockFrames;
    block.dueRow = -1;
    if (samplesPerRow_ <= rowClock_) {
      rowClock_ -= samplesPerRow_;
      rowCounter_ += 1;
      if (rowCounter_ < kSongRows) block.dueRow = rowCounter_;
    }
    block.rowCounter = rowCounter_;
    block.secondsAfter = static_cast<double>(samplesRendered_) * kSecondsPerSample;
  }
}

void Sequencer::postRow(std::int32_t i, std::int32_t row) {
  Instrument& instrument = synthesizer_.instrument(i);
  const RowEntries& entries = synthesizer_.rows().at(i, row);
  for (const ParameterChange& change : entries.parameterChanges.entries())
    instrument.postSetParameter(change.parameterAddress, change.value);
  for (const std::int8_t note : entries.noteOffs.entries()) instrument.postNoteOff(note);
  for (const RowNoteOn& noteOn : entries.noteOns.entries()) instrument.postNoteOn(noteOn.note, noteOn.velocity);
}

void Sequencer::renderBatch(std::int32_t i) {
  Instrument& instrument = synthesizer_.instrument(i);
  const auto slot = static_cast<std::size_t>(i);
  for (std::size_t block = 0; block < static_cast<std::size_t>(batchBlocks_); ++block) {
    if (plan_[block].dueRow >= 0) postRow(i, plan_[block].dueRow);
    SignalBlock& output = *outputs_[slot][block];
    output.clear();
    instrument.renderInstrument(output);
    // The position at the start of the next block.
    instrument.songBeats = static_cast<float>(instrument.beatsPerSecond * plan_[block].secondsAfter);
    activeAfter_[slot][block] = instrument.active;
  }
}

void Sequencer::renderInstruments() {
  if (current_ >= 0 && current_ + 1 < batchBlocks_) {
    current_ += 1;
    return;
  }
  planBatch();
  // Each instrument touches only itself and its own outputs, so they may run
  // at once, in any order. On one thread the order cannot matter, and the
  // clock is left unread.
  const bool ordersByCost = synthesizer_.workers().threadCount() > 1;
  auto render = [this, ordersByCost](std::int32_t part) {
    const std::int32_t i = renderOrder_[static_cast<std::size_t>(part)];
    const auto start = ordersByCost ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    renderBatch(i);
    if (ordersByCost)
      lastRenderNanoseconds_[static_cast<std::size_t>(i)] =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  };
  synthesizer_.workers().forEachPart(kInstrumentCount, render);
  if (ordersByCost) orderByCost();
  current_ = 0;
}

// Costs change slowly from batch to batch; an insertion sort of an almost
// sorted order is a few comparisons.
void Sequencer::orderByCost() {
  for (std::size_t k = 1; k < renderOrder_.size(); ++k) {
    const std::int32_t moving = renderOrder_[k];
    std::size_t j = k;
    for (; j > 0 && lastRenderNanoseconds_[static_cast<std::size_t>(renderOrder_[j - 1])] <
                        lastRenderNanoseconds_[static_cast<std::size_t>(moving)];
         --j)
      renderOrder_[j] = renderOrder_[j - 1];
    renderOrder_[j] = moving;
  }
}

void Sequencer::renderBlock(std::int16_t* frames) {
  renderInstruments();
  // The same sums in the same order as adding each instrument straight into
  // the bus: a cleared output holds exactly what its instrument added.
  masterBus_.clear();
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) instrumentOutput(i).addTo(masterBus_);
  convertToPcm16(masterBus_, frames);
}

}  // namespace nightjar

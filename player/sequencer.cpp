#include "player/sequencer.h"

#include <algorithm>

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

Sequencer::Sequencer(Synthesizer& synthesizer, std::int32_t batchBlocks, std::int32_t batchesAhead)
    : synthesizer_(synthesizer),
      batchBlocks_(std::clamp(batchBlocks, 1, kBatchBlocks)),
      ring_(static_cast<std::size_t>(std::max(batchesAhead, 0)) + 1),
      samplesPerRow_(44100.0 / (synthesizer.song().tempoForClock * 0.06666666666666667)),
      rowClock_(samplesPerRow_ - kBlockFrames) {
  for (Batch& batch : ring_)
    for (auto& blocks : batch.outputs)
      for (auto& output : blocks) output = std::make_unique<SignalBlock>(2, kBlockFrames);
  for (std::size_t k = 0; k < ring_.size(); ++k) planBatch();
  planned_.advanceTo(batchesPlanned_);
  if (synthesizer_.workers().threadCount() > 1) {
    synthesizer_.workers().start([](void* self, std::int32_t) { static_cast<Sequencer*>(self)->renderPartsAhead(); },
                                 this);
    workersStarted_ = true;
  }
}

Sequencer::~Sequencer() {
  if (!workersStarted_) return;
  // Parts of planned batches are rendered to the end: a later batch of the
  // same instrument may be waiting for them on another worker.
  firstBatchLeft_.store(batchesPlanned_, std::memory_order_release);
  planned_.advanceTo(std::numeric_limits<std::int32_t>::max());
  synthesizer_.workers().join();
}

bool Sequencer::keepRunning() const {
  if (currentBatch_ < 0) return true;
  const Batch& batch = current();
  const auto block = static_cast<std::size_t>(currentBlock_);
  if (batch.plan[block].rowCounter < kSongRows) return true;
  for (const auto& active : batch.activeAfter)
    if (active[block]) return true;
  return false;
}

void Sequencer::planBatch() {
  Batch& batch = slotOf(batchesPlanned_);
  for (std::int32_t b = 0; b < batchBlocks_; ++b) {
    BlockPlan& block = batch.plan[static_cast<std::size_t>(b)];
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
  batchesPlanned_ += 1;
}

void Sequencer::postRow(std::int32_t i, std::int32_t row) {
  Instrument& instrument = synthesizer_.instrument(i);
  const RowEntries& entries = synthesizer_.rows().at(i, row);
  for (const ParameterChange& change : entries.parameterChanges.entries())
    instrument.postSetParameter(change.parameterAddress, change.value);
  for (const std::int8_t note : entries.noteOffs.entries()) instrument.postNoteOff(note);
  for (const RowNoteOn& noteOn : entries.noteOns.entries()) instrument.postNoteOn(noteOn.note, noteOn.velocity);
}

void Sequencer::renderBatch(std::int32_t i, Batch& batch) {
  Instrument& instrument = synthesizer_.instrument(i);
  const auto slot = static_cast<std::size_t>(i);
  for (std::size_t block = 0; block < static_cast<std::size_t>(batchBlocks_); ++block) {
    if (batch.plan[block].dueRow >= 0) postRow(i, batch.plan[block].dueRow);
    SignalBlock& output = *batch.outputs[slot][block];
    output.clear();
    instrument.renderInstrument(output);
    // The position at the start of the next block.
    instrument.songBeats = static_cast<float>(instrument.beatsPerSecond * batch.plan[block].secondsAfter);
    batch.activeAfter[slot][block] = instrument.active;
  }
}

void Sequencer::renderPart(std::int64_t part) {
  const auto batch = static_cast<std::int32_t>(part / kInstrumentCount);
  const auto i = static_cast<std::int32_t>(part % kInstrumentCount);
  ProgressCounter& rendered = rendered_[static_cast<std::size_t>(i)];
  // The instrument's previous batch, which another thread may still render.
  rendered.awaitAtLeast(batch);
  renderBatch(i, slotOf(batch));
  rendered.advanceTo(batch + 1);
}

bool Sequencer::renderNextPart(std::int32_t batchLimit) {
  std::int64_t part = nextPart_.load(std::memory_order_relaxed);
  do {
    if (part / kInstrumentCount >= batchLimit) return false;
  } while (!nextPart_.compare_exchange_weak(part, part + 1, std::memory_order_relaxed));
  renderPart(part);
  return true;
}

void Sequencer::renderPartsAhead() {
  for (;;) {
    const std::int64_t part = nextPart_.fetch_add(1, std::memory_order_relaxed);
    const auto batch = static_cast<std::int32_t>(part / kInstrumentCount);
    planned_.awaitAtLeast(batch + 1);
    if (batch >= firstBatchLeft_.load(std::memory_order_acquire)) return;
    renderPart(part);
  }
}

void Sequencer::awaitBatch(std::int32_t batch) {
  for (ProgressCounter& rendered : rendered_) {
    while (rendered.value() <= batch)
      if (!renderNextPart(batchesPlanned_)) rendered.awaitAtLeast(batch + 1);
  }
}

void Sequencer::renderInstruments() {
  if (currentBatch_ >= 0 && currentBlock_ + 1 < batchBlocks_) {
    currentBlock_ += 1;
    return;
  }
  // The batch handed out so far is done with: its slot takes the next plan.
  if (currentBatch_ >= 0) {
    planBatch();
    planned_.advanceTo(batchesPlanned_);
  }
  currentBatch_ += 1;
  currentBlock_ = 0;
  awaitBatch(currentBatch_);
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

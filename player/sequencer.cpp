#include "player/sequencer.h"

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

Sequencer::Sequencer(Synthesizer& synthesizer)
    : synthesizer_(synthesizer),
      samplesPerRow_(44100.0 / (synthesizer.song().tempoForClock * 0.06666666666666667)),
      rowClock_(samplesPerRow_ - kBlockFrames) {
  for (auto& output : instrumentOutputs_) output = std::make_unique<SignalBlock>(2, kBlockFrames);
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) renderOrder_[static_cast<std::size_t>(i)] = i;
}

void Sequencer::advanceClock() {
  rowClock_ += static_cast<double>(kBlockFrames);
  samplesRendered_ += kBlockFrames;
  if (samplesPerRow_ > rowClock_) return;
  rowClock_ -= samplesPerRow_;
  rowCounter_ += 1;
  if (rowCounter_ < kSongRows) postRow(rowCounter_);
}

void Sequencer::postRow(std::int32_t row) {
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    Instrument& instrument = synthesizer_.instrument(i);
    const RowEntries& entries = synthesizer_.rows().at(i, row);
    for (const ParameterChange& change : entries.parameterChanges.entries())
      instrument.postSetParameter(change.parameterAddress, change.value);
    for (const std::int8_t note : entries.noteOffs.entries()) instrument.postNoteOff(note);
    for (const RowNoteOn& noteOn : entries.noteOns.entries()) instrument.postNoteOn(noteOn.note, noteOn.velocity);
  }
}

void Sequencer::updateSongPosition() {
  const double seconds = static_cast<double>(samplesRendered_) * kSecondsPerSample;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    Instrument& instrument = synthesizer_.instrument(i);
    instrument.songBeats = static_cast<float>(instrument.beatsPerSecond * seconds);
  }
}

void Sequencer::renderInstruments() {
  advanceClock();
  // Each instrument touches only itself and its own output, so they may run
  // at once, in any order; the rows were posted above, before any starts.
  // On one thread the order cannot matter, and the clock is left unread.
  const bool ordersByCost = synthesizer_.workers().threadCount() > 1;
  auto render = [this, ordersByCost](std::int32_t part) {
    const auto i = static_cast<std::size_t>(renderOrder_[static_cast<std::size_t>(part)]);
    const auto start = ordersByCost ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    instrumentOutputs_[i]->clear();
    synthesizer_.instrument(static_cast<std::int32_t>(i)).renderInstrument(*instrumentOutputs_[i]);
    if (ordersByCost)
      lastRenderNanoseconds_[i] =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  };
  synthesizer_.workers().forEachPart(kInstrumentCount, render);
  if (!ordersByCost) {
    updateSongPosition();
    return;
  }
  // Costs change slowly from block to block; an insertion sort of an
  // almost sorted order is a few comparisons.
  for (std::size_t k = 1; k < renderOrder_.size(); ++k) {
    const std::int32_t moving = renderOrder_[k];
    std::size_t j = k;
    for (; j > 0 && lastRenderNanoseconds_[static_cast<std::size_t>(renderOrder_[j - 1])] <
                        lastRenderNanoseconds_[static_cast<std::size_t>(moving)];
         --j)
      renderOrder_[j] = renderOrder_[j - 1];
    renderOrder_[j] = moving;
  }
  updateSongPosition();
}

void Sequencer::renderBlock(std::int16_t* frames) {
  renderInstruments();
  // The same sums in the same order as adding each instrument straight into
  // the bus: a cleared output holds exactly what its instrument added.
  masterBus_.clear();
  for (const auto& output : instrumentOutputs_) output->addTo(masterBus_);
  convertToPcm16(masterBus_, frames);
}

}  // namespace nightjar

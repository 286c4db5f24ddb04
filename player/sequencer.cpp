/*
 * Plays the song block by block. A song clock plans batches of block timings into a ring of slots.
 * Worker threads and the caller render each instrument's next batch into its slot, and renderBlock
 * mixes the current block and converts it to 16-bit frames. Each instrument's progress word is its
 * only lock: a thread claims it by setting the low bit with a compare-exchange, renders one batch,
 * then stores the count moved on by one. The planned count bounds how far renderers may go, and a
 * slot is replanned only after the caller has moved past its batch, so no renderer writes the
 * batch being handed out.
 */
#include "player/sequencer.h"

#include <algorithm>

namespace nightjar {

namespace {
// Keeps the sum of the song's instruments inside full scale.
constexpr float kMasterScale = 0.15194f;

// An instrument's progress word: twice the batches it has rendered, plus one
// while a thread holds it to render its next batch (or to swap its rows).
constexpr bool isHeld(std::int32_t word) { return (word & 1) != 0; }
constexpr std::int32_t batchesRendered(std::int32_t word) { return word / 2; }
// Example: word 5 means two batches are done and the third is under way; heldWord(4) is 5 and
// wordAfterNextBatch(4) is 6.
constexpr std::int32_t heldWord(std::int32_t word) { return word + 1; }
constexpr std::int32_t wordAfterNextBatch(std::int32_t word) { return word + 2; }
}  // namespace

void renderSongBlock(Instrument& instrument, const RowTables& rows, std::int32_t i, const BlockTiming& timing,
                     SignalBlock& output) {
  // dueRow is -1 for a block in which no row starts. A due row's parameter changes, then its
  // note-offs, then its note-ons are posted before the block is rendered.
  if (timing.dueRow >= 0) {
    const RowEntries& entries = rows.at(i, timing.dueRow);
    for (const ParameterChange& change : entries.parameterChanges.entries())
      instrument.postSetParameter(change.parameterAddress, change.value);
    for (const std::int8_t note : entries.noteOffs.entries()) instrument.postNoteOff(note);
    for (const RowNoteOn& noteOn : entries.noteOns.entries()) instrument.postNoteOn(noteOn.note, noteOn.velocity);
  }
  instrument.renderInstrument(output);
  // The position at the start of the next block.
  instrument.advanceSongPosition(timing.secondsAfter);
}

std::int32_t songBlocks(const SongImage& song) {
  return static_cast<std::int32_t>(blocksForRows(kSongRows, song.tempoForClock));
}

void convertToPcm16(const SignalBlock& bus, std::int16_t* frames) {
  const float* left = bus.channel(0);
  const float* right = bus.channel(1);
  for (std::int32_t j = 0; j < bus.frameCount; ++j) {
    for (const float x : {left[j], right[j]}) {
      float y = x * kMasterScale;
      // Clamps to [-1, 1] before the cast, which truncates toward zero. For example, x = 10 gives
      // y = 1.5194, clamped to 1, sample 32767; x = -10 gives -32767, so -32768 is never written.
      y = y < -1.0f ? -1.0f : (y < 1.0f ? y : 1.0f);
      *frames++ = static_cast<std::int16_t>(y * 32767.0f);
    }
  }
}

Sequencer::Sequencer(Synthesizer& synthesizer, std::int32_t batchBlocks, std::int32_t batchesAhead,
                     InstrumentSet rendered, std::int32_t firstBlock)
    : synthesizer_(synthesizer),
      batchBlocks_(std::clamp(batchBlocks, 1, kBatchBlocks)),
      firstBlock_(firstBlock),
      ring_(static_cast<std::size_t>(std::max(batchesAhead, 0)) + 1),
      songBlocks_(nightjar::songBlocks(synthesizer.song())),
      clock_(synthesizer.song().tempoForClock) {
  // Moves the clock past the blocks already rendered, so the first plan starts at block
  // firstBlock.
  for (std::int32_t b = 0; b < firstBlock_; ++b) clock_.advance();
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    progress_[i].rows = &synthesizer_.rows();
    rendered_[i].store(rendered[i], std::memory_order_relaxed);
  }
  for (Batch& batch : ring_)
    for (auto& blocks : batch.outputs)
      for (auto& output : blocks) output = std::make_unique<SignalBlock>(kChannels, kBlockFrames);
  // Fills every slot before the workers start: batches 0 to batchesAhead are planned, three with
  // the default of 2.
  for (std::size_t k = 0; k < ring_.size(); ++k) planBatch();
  synthesizer_.workers().start([](void* self, std::int32_t) { static_cast<Sequencer*>(self)->renderPartsAhead(); },
                               this);
}

Sequencer::~Sequencer() {
  // Set before the announce, so a worker woken by it sees the flag in its done() test and leaves
  // its loop; join then waits for all of them.
  stopping_.store(true, std::memory_order_release);
  changes_.announce();
  synthesizer_.workers().join();
}

bool Sequencer::keepRunning() const {
  // Before the first block has been handed out, there is always more to play.
  if (currentBatch_ < 0) return true;
  const Batch& batch = current();
  const auto block = static_cast<std::size_t>(currentBlock_);
  // Once the clock has passed the last row, only an instrument still sounding after this block
  // keeps the song running.
  if (batch.plan[block].rowCounter < kSongRows) return true;
  for (const auto& active : batch.activeAfter)
    if (active[block]) return true;
  return false;
}

void Sequencer::planBatch() {
  // Only this thread plans: its own last store is the count.
  const std::int32_t planned = planned_.load(std::memory_order_relaxed);
  Batch& batch = slotOf(planned);
  // Only the first batchBlocks_ entries of the plan are filled, and only those are read.
  for (std::int32_t b = 0; b < batchBlocks_; ++b) batch.plan[static_cast<std::size_t>(b)] = clock_.advance();
  // The release store publishes the plan to renderers, which load planned_ with acquire before
  // reading it.
  planned_.store(planned + 1, std::memory_order_release);
  changes_.announce();
}

void Sequencer::renderBatch(std::int32_t i, Batch& batch) {
  Instrument& instrument = synthesizer_.instrument(i);
  const auto slot = static_cast<std::size_t>(i);
  const RowTables& rows = *progress_[slot].rows;
  // Read once per batch, so stopRendering takes effect from the next batch this instrument starts;
  // an instrument that is not rendered still gets cleared, inactive blocks.
  const bool rendered = rendered_[slot].load(std::memory_order_relaxed);
  for (std::size_t block = 0; block < static_cast<std::size_t>(batchBlocks_); ++block) {
    SignalBlock& output = *batch.outputs[slot][block];
    output.clear();
    batch.activeAfter[slot][block] = false;
    if (!rendered) continue;
    renderSongBlock(instrument, rows, i, batch.plan[block], output);
    batch.activeAfter[slot][block] = instrument.active;
  }
}

bool Sequencer::renderSomePart() {
  // Batches planned after this load wait for a later call.
  const std::int32_t batchLimit = planned_.load(std::memory_order_acquire);
  for (;;) {
    // Furthest behind first, so that the batch being waited for is done
    // first; an instrument being rendered is left alone.
    std::int32_t chosen = -1;
    std::int32_t chosenWord = 0;
    for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
      const std::int32_t word = progress_[static_cast<std::size_t>(i)].word.load(std::memory_order_acquire);
      const bool free = !isHeld(word) && batchesRendered(word) < batchLimit;
      // Only a strictly smaller word replaces the choice, so ties go to the lowest instrument
      // index.
      if (free && (chosen < 0 || word < chosenWord)) {
        chosen = i;
        chosenWord = word;
      }
    }
    // No instrument is free: each is held or has rendered every planned batch.
    if (chosen < 0) return false;
    std::atomic<std::int32_t>& word = progress_[static_cast<std::size_t>(chosen)].word;
    // Taken from the thread that rendered the instrument's previous batch.
    if (!word.compare_exchange_strong(chosenWord, heldWord(chosenWord), std::memory_order_acquire)) continue;
    // Batch n lives in slot n modulo the ring size; with 3 slots, batch 3 reuses slot 0.
    renderBatch(chosen, slotOf(batchesRendered(chosenWord)));
    // The release lets the next thread to claim this instrument, or awaitBatch, see its outputs
    // and the instrument's state.
    word.store(wordAfterNextBatch(chosenWord), std::memory_order_release);
    changes_.announce();
    return true;
  }
}

template <typename Condition>
void Sequencer::renderPartsUntil(Condition done) {
  for (;;) {
    // The counter is read before done() is tested, so the wait below returns for any change made
    // after that test.
    const std::int32_t seen = changes_.value();
    if (done()) return;
    if (!renderSomePart()) changes_.awaitChangeAfter(seen);
  }
}

void Sequencer::renderPartsAhead() {
  renderPartsUntil([this] { return stopping_.load(std::memory_order_acquire); });
}

void Sequencer::awaitBatch(std::int32_t batch) {
  renderPartsUntil([this, batch] {
    for (const InstrumentProgress& progress : progress_)
      if (batchesRendered(progress.word.load(std::memory_order_acquire)) <= batch) return false;
    return true;
  });
}

Sequencer::RowSwap Sequencer::swapRows(std::int32_t i, const RowTables& rows, std::int32_t firstChangedBlock) {
  InstrumentProgress& progress = progress_[static_cast<std::size_t>(i)];
  std::int32_t word = progress.word.load(std::memory_order_acquire);
  // The next block this instrument will render is firstBlock_ + count × batchBlocks_. With
  // firstBlock 0, 8 blocks a batch and 2 batches done, that is block 16: a first changed block of
  // 16 is accepted, and 15 is TooLate.
  if (firstBlock_ + batchesRendered(word) * batchBlocks_ > firstChangedBlock) return RowSwap::TooLate;
  // A held instrument, or one whose word changed since the load, is left unchanged; the caller may
  // retry.
  if (isHeld(word) || !progress.word.compare_exchange_strong(word, heldWord(word), std::memory_order_acquire))
    return RowSwap::Busy;
  progress.rows = &rows;
  // Stores the unheld word back with the same count; the release publishes the new rows pointer to
  // the next thread that claims the instrument.
  progress.word.store(word, std::memory_order_release);
  return RowSwap::Done;
}

void Sequencer::renderInstruments() {
  // Within a batch, only the block index moves.
  if (currentBatch_ >= 0 && currentBlock_ + 1 < batchBlocks_) {
    currentBlock_ += 1;
    return;
  }
  // The batch handed out so far is done with: its slot takes the next plan.
  if (currentBatch_ >= 0) planBatch();
  currentBatch_ += 1;
  currentBlock_ = 0;
  // The caller helps render until every instrument has finished the new batch.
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

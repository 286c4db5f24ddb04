// Renders the song, its stems and auditions through the player's own
// synthesizer and sequencer, with the player's truncating conversions.
#include "tools/companion/song_rendering.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "player/wave_file.h"
#include "tools/song_compiler/written_values.h"

namespace nightjar::companion {

namespace {

// Progress shows nothing for the first second, so a short render prints no percentage at all.
constexpr std::int64_t kProgressDelayMicroseconds = 1000000;
constexpr std::int32_t kDefaultLengthRows = 4;
// The longest time an audition accepts.
constexpr std::int64_t kLongestSeconds = 3600;

// steady_clock is used so that changes to the wall clock cannot stretch or shorten the delay.
std::int64_t nowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A WAV image of the header and `blocks` blocks, filled block by block.
class WaveImage {
 public:
  // The header is written up front for the full data size, so exactly `blocks` blocks must be
  // appended before take; the reserve lets the appends allocate only once.
  explicit WaveImage(std::int64_t blocks) : bytes_(waveHeader(static_cast<std::uint32_t>(blocks * kBlockBytes))) {
    bytes_.reserve(kWaveHeaderBytes + static_cast<std::size_t>(blocks) * kBlockBytes);
  }
  void append(const std::int16_t* block) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(block);
    bytes_.insert(bytes_.end(), first, first + kBlockBytes);
  }
  // Moves the bytes out and leaves the image empty.
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Ceiling division: with kBlockFrames equal to F, sample 0 maps to block 0, samples 1 .. F to
// block 1, and F + 1 to block 2.
std::int64_t firstBlockAtOrAfter(std::int64_t sample) { return (sample + kBlockFrames - 1) / kBlockFrames; }

// "0.5s" in seconds, "4" in rows, as a count of samples.
bool parseTime(std::string_view text, double samplesPerRow, std::int64_t& samples) {
  // A trailing s marks seconds; any other text counts rows.
  const bool seconds = !text.empty() && text.back() == 's';
  if (seconds) text.remove_suffix(1);
  char* end = nullptr;
  const std::string number(text);
  const double value = std::strtod(number.c_str(), &end);
  // The whole text must be a number; !(value >= 0) also rejects NaN, and the upper bound keeps
  // huge values away from llround.
  if (number.empty() || end != number.c_str() + number.size() || !(value >= 0.0) ||
      value > static_cast<double>(kLongestSeconds * kFramesPerSecond)) {
    return false;
  }
  // For example, '0.5s' gives half of kSampleRate, and '4' gives four rows' worth of samples at
  // the song's tempo, both rounded to the nearest sample.
  samples = static_cast<std::int64_t>(std::llround(seconds ? value * kSampleRate : value * samplesPerRow));
  return samples <= kLongestSeconds * kFramesPerSecond;
}

}  // namespace

// The percentage is drawn only when stderr is a terminal, so redirected output gets no carriage
// returns.
Progress::Progress(std::string label)
    : label_(std::move(label)), terminal_(isatty(STDERR_FILENO) == 1), startMicroseconds_(nowMicroseconds()) {}

Progress::~Progress() {
  if (shown_) std::fprintf(stderr, "\r%s: done.    \n", label_.c_str());
}

void Progress::update(std::int64_t done, std::int64_t total) {
  if (!terminal_ || total <= 0) return;
  // Once the percentage has been shown, later updates skip the delay check.
  if (!shown_ && nowMicroseconds() - startMicroseconds_ < kProgressDelayMicroseconds) return;
  // The percentage is whole, and a new one is drawn only when it changes, so there are at most 101
  // writes.
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  shown_ = true;
  // \r returns to the start of the line, so each percentage overwrites the last; the destructor
  // finishes the line with done.
  std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), percent);
  std::fflush(stderr);
}

std::vector<std::uint8_t> renderSong(const SongImage& song, Progress& progress) {
  Synthesizer synthesizer(song);
  Sequencer sequencer(synthesizer);
  // The total for progress is the sequencer's own count of the song's blocks.
  return renderWaveImage(sequencer,
                         [&progress, &sequencer](std::int32_t done) { progress.update(done, sequencer.songBlocks()); });
}

std::array<std::vector<std::uint8_t>, kInstrumentCount> renderStems(const SongImage& song, Progress& progress) {
  Synthesizer synthesizer(song);
  Sequencer sequencer(synthesizer);
  // Every stem is sized to the whole song, so each WAV holds the same number of blocks whether or
  // not its instrument plays.
  const std::int32_t songBlocks = sequencer.songBlocks();
  std::vector<WaveImage> stems;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) stems.emplace_back(songBlocks);
  std::int16_t block[kBlockSamples];
  for (std::int32_t b = 0; b < songBlocks; ++b) {
    // One sequencer step renders every instrument into its own output, and each output is
    // converted into its own stem instead of being mixed.
    sequencer.renderInstruments();
    for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
      convertToPcm16(sequencer.instrumentOutput(i), block);
      stems[static_cast<std::size_t>(i)].append(block);
    }
    progress.update(b + 1, songBlocks);
  }
  std::array<std::vector<std::uint8_t>, kInstrumentCount> images;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i)
    images[static_cast<std::size_t>(i)] = stems[static_cast<std::size_t>(i)].take();
  return images;
}

std::string parseAuditionNotes(const std::vector<std::string>& texts, double tempo, std::vector<AuditionNote>& notes) {
  // Rows become samples at this tempo.
  const double samplesPerRow = framesPerRow(tempo);
  std::int64_t nextStart = 0;
  for (const std::string& text : texts) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The split keeps empty parts, so '60,,2' gives three parts with an empty velocity.
    while (true) {
      const std::size_t comma = text.find(',', start);
      parts.push_back(text.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Errors return at once with the message, and notes may already hold the notes parsed before.
    if (parts.size() > 4) return "'" + text + "' has more than note, velocity, start and length";
    AuditionNote note;
    // A note name is tried before a plain number, so both C4 and 60 are accepted.
    if (const std::optional<int> named = song::parseNoteName(parts[0])) {
      note.note = *named;
    } else if (const std::optional<long long> number = song::parseInteger(parts[0]);
               number && *number >= 0 && *number <= 127) {
      note.note = static_cast<std::int32_t>(*number);
    } else {
      return "'" + parts[0] + "' is not a note (C-1 .. G9, or 0 .. 127)";
    }
    if (parts.size() > 1) {
      const std::optional<long long> velocity = song::parseInteger(parts[1]);
      if (!velocity || *velocity < 0 || *velocity > 127) return "velocity '" + parts[1] + "' is not 0 .. 127";
      note.velocity = static_cast<std::int32_t>(*velocity);
    }
    // A note without a start begins at the previous note's end, and the first note begins at
    // sample 0.
    note.startSample = nextStart;
    if (parts.size() > 2 && !parseTime(parts[2], samplesPerRow, note.startSample)) {
      return "start '" + parts[2] + "' is not a number of rows, or of seconds followed by s";
    }
    // The default length is four rows, rounded to whole samples.
    std::int64_t length = static_cast<std::int64_t>(std::llround(kDefaultLengthRows * samplesPerRow));
    if (parts.size() > 3 && !parseTime(parts[3], samplesPerRow, length)) {
      return "length '" + parts[3] + "' is not a number of rows, or of seconds followed by s";
    }
    note.endSample = note.startSample + length;
    // For example, 'C4' then 'E4' give the first note rows 0 .. 4 and start the second where the
    // first ends.
    nextStart = note.endSample;
    notes.push_back(note);
  }
  return "";
}

std::vector<std::uint8_t> renderAudition(const SongImage& song, std::int32_t instrumentNumber,
                                         const std::vector<AuditionNote>& notes, double tailSeconds,
                                         Progress& progress) {
  Synthesizer synthesizer(song);
  Instrument& instrument = synthesizer.instrument(instrumentNumber);
  // Like the sequencer, events take effect at the first block boundary at
  // or after their time, note-offs before note-ons; a note lasts a block at least.
  std::int64_t lastEventBlock = 0;
  // lastEventBlock ends as the latest note-off block; a note-off never falls in its note-on's
  // block, so a note whose start equals its end still sounds for one block.
  for (const AuditionNote& note : notes) {
    const std::int64_t on = firstBlockAtOrAfter(note.startSample);
    lastEventBlock = std::max(lastEventBlock, std::max(on + 1, firstBlockAtOrAfter(note.endSample)));
  }
  // The tail is cut down to whole blocks; blockLimit lets the loop render through lastEventBlock
  // and then tailBlocks more.
  const std::int64_t tailBlocks = static_cast<std::int64_t>(tailSeconds * kSampleRate / kBlockFrames);
  const std::int64_t blockLimit = lastEventBlock + tailBlocks + 1;
  SignalBlock bus(kChannels, kBlockFrames);
  std::int16_t block[kBlockSamples];
  // Samples are gathered here first because the early stop leaves the block count unknown until
  // the loop ends, while WaveImage needs it up front.
  std::vector<std::int16_t> samples;
  for (std::int64_t b = 0; b < blockLimit; ++b) {
    // Note-offs go before note-ons, so a note starting in the block where an earlier note of the
    // same pitch ends is not cut at once.
    for (const AuditionNote& note : notes) {
      const std::int64_t on = firstBlockAtOrAfter(note.startSample);
      if (std::max(on + 1, firstBlockAtOrAfter(note.endSample)) == b) instrument.postNoteOff(note.note);
    }
    for (const AuditionNote& note : notes) {
      if (firstBlockAtOrAfter(note.startSample) == b) instrument.postNoteOn(note.note, note.velocity);
    }
    // Cleared every block so that no earlier block's signal remains on the bus.
    bus.clear();
    instrument.renderInstrument(bus);
    convertToPcm16(bus, block);
    samples.insert(samples.end(), block, block + kBlockSamples);
    // The position passed on is the time at the end of this block.
    const double seconds = static_cast<double>((b + 1) * kBlockFrames) / kFramesPerSecond;
    instrument.advanceSongPosition(seconds);
    progress.update(b + 1, blockLimit);
    // Stops early once every event is past and the instrument reports itself inactive, so
    // tailSeconds is only a ceiling.
    if (b > lastEventBlock && !instrument.active) break;
  }
  WaveImage image(static_cast<std::int64_t>(samples.size()) / kBlockSamples);
  for (std::size_t at = 0; at < samples.size(); at += kBlockSamples) image.append(&samples[at]);
  return image.take();
}

}  // namespace nightjar::companion

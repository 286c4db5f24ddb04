// Wavetable oscillator (module type 16).
#include "modules/wavetable_oscillator.h"

#include <algorithm>
#include <cstring>

#include "dsp/elementary_functions.h"
#include "dsp/interpolation_kernel.h"
#include "dsp/lanes.h"
#include "dsp/numeric.h"
#include "framework/block_resampling.h"
#include "platform/audio_format.h"

namespace nightjar {

namespace {

constexpr std::int32_t kRenderFrames = 2 * kBlockFrames;
constexpr float kSemitone = 0.0833333358f;
// Note 0, where the note bank's table numbers start.
const float kLowestNoteHz = 440.0f * math::pow(2.0f, -5.75f);

constexpr std::int32_t kLastProgramParameter =
    WavetableOscillatorModule::kFirstProgramParameter + kProgramParameterCount - 1;

// Keeps a read position inside the table. Normal playback only ever steps
// past the end by less than a table; the other branches catch detunes that
// run backwards or beyond a table per sample.
double wrapPhase(double position, double length) {
  if (position > length) {
    position -= length;
    if (position > length) position = math::fmod(position, length);
  } else if (position < 0.0) {
    position = math::fmod(position, length) + length;
  }
  return position;
}

// Where each oscillator plays: its channel of the rendering and its detune
// as detuneSign x detune + spreadSign x spread.
struct Layout {
  struct Oscillator {
    std::int8_t channel;
    std::int8_t detuneSign;
    std::int8_t spreadSign;
  };
  std::int32_t count;
  bool copyLeftToRight;
  Oscillator oscillators[kOscillatorCount];
};

constexpr Layout kSilent = {0, false, {}};
constexpr Layout kNoteBankMono = {1, true, {{0, 0, 0}}};
constexpr Layout kNoteBankStereo = {2, false, {{0, 0, 0}, {1, 0, 0}}};
constexpr Layout kUnisonLayouts[] = {
    {1, true, {{0, 0, 0}}},
    {2, true, {{0, -1, 0}, {0, 1, 0}}},
    {4, true, {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 1}}},
    {2, false, {{0, -1, 0}, {1, 1, 0}}},
    {4, false, {{0, -1, -1}, {0, 1, -1}, {1, -1, 1}, {1, 1, 1}}},
};

const Layout& chooseLayout(std::int32_t bankSelect, std::int32_t stereo, std::int32_t unison) {
  if (bankSelect == 1) return stereo == 1 ? kNoteBankStereo : kNoteBankMono;
  if (unison < 0 || unison >= static_cast<std::int32_t>(std::size(kUnisonLayouts))) return kSilent;
  return kUnisonLayouts[unison];
}

}  // namespace

WavetableOscillatorModule::WavetableOscillatorModule(const ModulePlace& place) : Module(place, 1, 0, 1) {
  deriveSeed(rng.seed, 1);
  if (voice()->isFirstVoice) {
    ownMipBank = std::make_unique<WavetableBank>(kMipMapSize, false);
    ownNoteBank = std::make_unique<WavetableBank>(kNoteBankSize, true);
    program = std::make_unique<HarmonicProgram>();
    mipBank = ownMipBank.get();
    noteBank = ownNoteBank.get();
  } else {
    const auto* owner = static_cast<const WavetableOscillatorModule*>(firstVoiceTwin());
    mipBank = owner->mipBank;
    noteBank = owner->noteBank;
  }
  render.allocate(2, kRenderFrames);
  crossfade.allocate(1, kRenderFrames);
  parameterSlot(0).smoothRate = 0.08f;
  parameterSlot(0).smoothLimit = 10.0f;
}

void WavetableOscillatorModule::setParameter(std::int32_t number, float value) {
  switch (number) {
    case kTransposeParameter: {
      const auto semitones = static_cast<std::int32_t>(math::floor(value + 0.5f));
      smoothParameterChange(0, static_cast<float>(semitones) + fine, static_cast<float>(transpose) + fine);
      transpose = semitones;
      return;
    }
    case kFineParameter:
      smoothParameterChange(0, static_cast<float>(transpose) + value, static_cast<float>(transpose) + fine);
      fine = value;
      return;
    case kUnisonParameter:
      unison = static_cast<std::int32_t>(value);
      resetPhases();
      return;
    case kDetuneParameter: detune = value; return;
    case kSpreadParameter: spread = value; return;
    case kBankParameter:
      bankSelect = static_cast<std::int32_t>(value);
      tablesDirty = true;
      resetPhases();
      return;
    case kStereoParameter:
      stereo = static_cast<std::int32_t>(value);
      resetPhases();
      return;
    default: break;
  }
  // The table settings belong to voice 0's module; the other voices ignore them.
  if (!ownsTables() || number < kFirstSpreaderParameter || number > kLastProgramParameter) return;
  if (number < kFirstProgramParameter) {
    noteBank->spreader()->setParameter(number, value);
  } else {
    program->setParameter(number - kFirstProgramParameter, value);
  }
  tablesDirty = true;
}

void WavetableOscillatorModule::noteOn(float pitch, std::int32_t velocity) {
  Module::noteOn(pitch, velocity);
  resetPhases();
}

bool WavetableOscillatorModule::isActive(bool remember) {
  if (rememberedActive()) return true;
  if (remember) rememberActive();
  return remember;
}

void WavetableOscillatorModule::prepare() {
  if (ownsTables() && tablesDirty) rebuildTables();
}

void WavetableOscillatorModule::rebuildTables() {
  tablesDirty = false;
  const Spectrum& spectrum = program->run();
  mipBank->build(spectrum);
  if (bankSelect == 1) noteBank->build(spectrum);
}

// A note-bank oscillator counts its starting phase in periods, so the first
// table read scales it by the period: the note starts at a random point of
// the long table, the second oscillator half a period after the first.
void WavetableOscillatorModule::resetPhases() {
  if (bankSelect == 1) {
    const float start = (nextRandom(rng) + 1.0f) * 32768.0f;
    phase[0] = start;
    phase[1] = static_cast<double>(start) + 0.5;
    lastPeriod[0] = lastPeriod[1] = 1.0;
    return;
  }
  std::fill(std::begin(phase), std::end(phase), 0.0);
  std::fill(std::begin(lastPeriod), std::end(lastPeriod), 1.0);
}

float WavetableOscillatorModule::pitchHz(std::int32_t frame) const {
  const float note = parameterSlot(0).modulationAt(frame, true) + voice()->pitchSignal.valueAt(frame) +
                     static_cast<float>(transpose) + fine;
  // A pitch that is not a number is held at the bottom too, so the read position stays a number.
  const float held = note > 0.0f ? std::min(note, 127.0f) : 0.0f;
  return 440.0f * math::pow(2.0f, (held - 69.0f) * kSemitone);
}

// The mip-map table whose octave holds the frequency (its increment at twice
// the rate is then 0.5 .. 1 sample), or the note-bank table of the note at or
// below it.
std::int32_t WavetableOscillatorModule::tableIndex(float frequency, bool inNoteBank) const {
  if (!(frequency > 0.0f)) return 0;
  const float ratio = frequency / (inNoteBank ? kLowestNoteHz : sampleRate() / static_cast<float>(kMipMapSize));
  const float octaves = math::log2(ratio);
  const float table = math::floor(inNoteBank ? 12.0f * octaves : octaves);
  const WavetableBank& bank = inNoteBank ? *noteBank : *mipBank;
  return static_cast<std::int32_t>(std::clamp(table, 0.0f, static_cast<float>(bank.tableCount - 1)));
}

void WavetableOscillatorModule::process(std::int32_t frames) {
  advanceSmoothing(frames);
  if (!isMarked()) return;
  auto* owner = static_cast<WavetableOscillatorModule*>(firstVoiceTwin());
  if (owner->tablesDirty) owner->rebuildTables();

  render.clear();
  const Layout& current = chooseLayout(bankSelect, stereo, unison);
  for (std::int32_t i = 0; i < current.count; ++i) {
    const Layout::Oscillator& oscillator = current.oscillators[i];
    const float detuneHz =
        static_cast<float>(oscillator.detuneSign) * detune + static_cast<float>(oscillator.spreadSign) * spread;
    runOscillator(i, render.channel(oscillator.channel), detuneHz, frames);
  }
  if (current.copyLeftToRight)
    std::memcpy(render.channel(1), render.channel(0), sizeof(float) * static_cast<std::size_t>(2 * frames));

  downsample2x(downsampler, render, *outputBlock(0), frames);
}

void WavetableOscillatorModule::runOscillator(std::int32_t i, float* buffer, float detuneHz, std::int32_t frames) {
  const bool inNoteBank = bankSelect == 1;
  WavetableBank& bank = inNoteBank ? *noteBank : *mipBank;
  const std::int32_t startIndex = tableIndex(pitchHz(0) + detuneHz, inNoteBank);
  const Wavetable& table = bank.getTable(startIndex);
  if (table.period != lastPeriod[i]) {
    phase[i] = math::fmod(table.period / lastPeriod[i] * phase[i], static_cast<double>(table.length));
    lastPeriod[i] = table.period;
  }
  const double startPhase = phase[i];
  renderTable(i, buffer, detuneHz, table, frames);
  if (!inNoteBank) return;

  // A glide into another note's table: render the block again from the new
  // table, starting at the matching point of its period, and blend into it.
  // The oscillator carries on in the old table's phase; the next block
  // rescales it to the new table's period.
  const std::int32_t endIndex = tableIndex(pitchHz(frames) + detuneHz, true);
  if (endIndex == startIndex) return;
  const Wavetable& next = bank.getTable(endIndex);
  const double continuing = phase[i];
  phase[i] = math::fmod(startPhase * next.period / lastPeriod[i], static_cast<double>(next.length));
  crossfade.clear();
  renderTable(i, crossfade.channel(0), detuneHz, next, frames);
  phase[i] = continuing;
  const float* incoming = crossfade.channel(0);
  for (std::int32_t k = 0; k < crossfade.frameCount; ++k) {
    const float x = static_cast<float>(k) / static_cast<float>(crossfade.frameCount);
    const float weight = 3.0f * x * x - 2.0f * x * x * x;
    buffer[k] = weight * incoming[k] + (1.0f - weight) * buffer[k];
  }
}

// Adds 2 x frames samples to the buffer, following the pitch through the
// block in sub-blocks as fine as its modulation.
void WavetableOscillatorModule::renderTable(std::int32_t i, float* buffer, float detuneHz, const Wavetable& table,
                                            std::int32_t frames) {
  const ControlResolution control = finestControl(frames);
  const std::int32_t subBlock = 2 * control.step;
  const float period = static_cast<float>(table.period);
  // Table samples per sample at twice the rate.
  const auto increment = [&](std::int32_t frame) { return (pitchHz(frame) + detuneHz) / sampleRate() * period * 0.5f; };
  const std::int16_t* samples = table.samples;
  const double length = table.length;
  double position = phase[i];
  float step = increment(0);
  std::int32_t k = 0;
  const auto advance = [&](float slope) {
    position = wrapPhase(position + step, length);
    step += slope;
  };
  for (std::int32_t s = 0; s < control.count; ++s) {
    const float slope = (increment((s + 1) * control.step) - step) / static_cast<float>(subBlock);
    std::int32_t j = 0;
    for (; j + 4 <= subBlock; j += 4, k += 4) {
      FloatLanes4 readings[4];
      for (FloatLanes4& reading : readings) {
        reading = interpolationLanes(samples, position);
        advance(slope);
      }
      FloatLanes4 sums;
      std::memcpy(&sums, buffer + k, sizeof sums);
      sums += finishInterpolations(readings[0], readings[1], readings[2], readings[3]);
      std::memcpy(buffer + k, &sums, sizeof sums);
    }
    for (; j < subBlock; ++j, ++k) {
      buffer[k] += interpolateSample16(samples, position);
      advance(slope);
    }
  }
  phase[i] = position;
}

}  // namespace nightjar

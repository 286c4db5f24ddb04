// Wavetable oscillator (module type 16): up to four detuned oscillators read
// 16-bit tables computed from a harmonic spectrum, at twice the sample rate.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/halfband_filter.h"
#include "dsp/random.h"
#include "framework/module.h"
#include "modules/harmonic_program.h"
#include "modules/note_bank_synthesis.h"
#include "modules/wavetable_bank.h"

namespace nightjar {

inline constexpr std::int32_t kOscillatorCount = 4;

class WavetableOscillatorModule : public Module {
 public:
  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kTransposeParameter = 1,
    kFineParameter,
    kUnisonParameter,
    kDetuneParameter,
    kSpreadParameter,
    kBankParameter,
    kStereoParameter,
    // Then the note bank's spreading (HarmonicSpreader::Parameter) and the
    // spectrum program's steps, four numbers each.
    kFirstSpreaderParameter = HarmonicSpreader::kProfileShapeParameter,
    kFirstProgramParameter = HarmonicSpreader::kStretchParameter + 1,
  };

  // Voice 0's module owns the tables and the spectrum program; the modules at
  // the same position in the other voices, built later, share them.
  explicit WavetableOscillatorModule(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  bool isActive(bool remember) override;
  // The voice's life follows its key: a wavetable never falls silent by itself.
  bool reportsActivity() override { return false; }
  void prepare() override;

  // Runs the spectrum program and renders the banks from its result. Only
  // on the module that owns the tables.
  void rebuildTables();

  bool ownsTables() const { return program != nullptr; }
  bool tablesDirty = false;
  WavetableBank* mipBank = nullptr;
  WavetableBank* noteBank = nullptr;

 private:
  void resetPhases();
  // Pitch in Hz at base-rate frame `frame` of the block.
  float pitchHz(std::int32_t frame) const;
  std::int32_t tableIndex(float frequency, bool inNoteBank) const;
  void runOscillator(std::int32_t i, float* buffer, float detuneHz, std::int32_t frames);
  void renderTable(std::int32_t i, float* buffer, float detuneHz, const Wavetable& table, std::int32_t frames);

  double phase[kOscillatorCount] = {};  // read positions in table samples
  double lastPeriod[kOscillatorCount] = {};
  std::int32_t transpose = 0;  // semitones
  float fine = 0.0f;           // semitones
  HalfbandFilter downsampler;
  SignalBlock render;     // the oscillators' sum at twice the rate
  SignalBlock crossfade;  // a note-bank oscillator's rendering from the table it glides into
  std::unique_ptr<WavetableBank> ownMipBank;
  std::unique_ptr<WavetableBank> ownNoteBank;
  std::unique_ptr<HarmonicProgram> program;
  std::int32_t bankSelect = 0;  // 1: note bank, anything else: mip-map bank
  std::int32_t stereo = 0;      // note bank: 1 = two oscillators, one per channel
  std::int32_t unison = 0;      // mip-map bank: layout 0..4
  float detune = 0.0f;          // Hz
  float spread = 0.0f;          // Hz
  RandomState rng;
};

}  // namespace nightjar

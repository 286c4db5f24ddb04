// The module types, their parameters and where each may stand. The ranges
// hold every value a patch means; the compiler refuses values outside them,
// and the graph clamps whatever reaches a module at run time into them.
#include "modules/module_registry.h"

#include "modules/amplitude_envelope.h"
#include "modules/chorus.h"
#include "modules/echo.h"
#include "modules/envelope_modulator.h"
#include "modules/gain_mixer.h"
#include "modules/key_tracker.h"
#include "modules/lfo.h"
#include "modules/multimode_filter.h"
#include "modules/panner.h"
#include "modules/reverb.h"
#include "modules/shelving_eq.h"
#include "modules/voice_routing.h"
#include "modules/waveshaper.h"
#include "modules/wavetable_oscillator.h"

namespace nightjar {

namespace {

// The tables are laid out by hand, an entry a line or two, which the formatter
// would undo.
// clang-format off
constexpr NamedValue kOffOn[] = {{"off", 0}, {"on", 1}};
// The switches whose value 1 turns something off.
constexpr NamedValue kOnOff[] = {{"on", 0}, {"off", 1}};

// Note lengths as fractions of a four-beat bar, by their index in the
// synced delay and rate tables.
constexpr NamedValue kSyncLengths[] = {
    {"free", 0},  {"1/64", 1}, {"1/32", 2},  {"1/16", 3}, {"1/8", 4},  {"1/4", 5}, {"1/2", 6},
    {"1", 7},     {"2", 8},    {"4", 9},     {"1/3", 10}, {"2/3", 11}, {"3/4", 12}, {"1/6", 13},
    {"3/8", 14},  {"8", 15},   {"16", 16},   {"32", 17},  {"3", 18},   {"6", 19},
};

// Each name maps to a filter-type value from 0 to 23, and the filter-type entry in kFilter
// declares exactly that range; adding a type means extending both this table and that range, or
// clampToRange will pull the new value back down to 23.
constexpr NamedValue kFilterTypes[] = {
    {"lowpass-6", 0},          {"lowpass-12", 1},         {"lowpass-24", 2},
    {"highpass-6", 3},         {"highpass-12", 4},        {"highpass-24", 5},
    {"bandpass-6", 6},         {"bandpass-12", 7},        {"bandpass-24", 8},
    {"ladder-lowpass-6", 9},   {"ladder-lowpass-12", 10}, {"ladder-lowpass-18", 11},
    {"ladder-lowpass-24", 12}, {"ladder-highpass-6", 13}, {"ladder-highpass-12", 14},
    {"ladder-highpass-18", 15}, {"ladder-highpass-24", 16}, {"ladder-bandpass-6-6", 17},
    {"ladder-bandpass-12-6", 18}, {"ladder-bandpass-18-6", 19}, {"ladder-bandpass-6-12", 20},
    {"ladder-bandpass-12-12", 21}, {"ladder-bandpass-6-18", 22}, {"log-ladder-lowpass-24", 23},
};

// Used by the curve parameter of both envelope tables, whose range is kSwitch, so these two values
// are the only ones that survive clamping.
constexpr NamedValue kCurves[] = {{"exponential", 0}, {"rational", 1}};
// Three modes, matching the range 0..2 that the release-mode entries of both envelope tables
// declare.
constexpr NamedValue kReleaseModes[] = {{"open", 0}, {"timed", 1}, {"none", 2}};

// Four routings, matching the echo's routing range of 0..3.
constexpr NamedValue kEchoRoutings[] = {{"stereo", 0}, {"crossed", 1}, {"ping-pong", 2}, {"ping-pong-right", 3}};
// Shared by the echo's highpass and lowpass switches, which both declare the range 0..2.
constexpr NamedValue kEchoFilterOrders[] = {{"off", 0}, {"6-db", 1}, {"12-db", 2}};
// The waveshaper's shape range 0..2 covers these three; the LFO table reuses the same three names
// as its shapes 6 to 8, which lfo.cpp maps to shapeTanh, shapeCurveNeutral and shapeClip.
constexpr NamedValue kShaperShapes[] = {{"tanh", 0}, {"curve", 1}, {"clip", 2}};
// Five layouts, matching the oscillator's unison range of 0..4.
constexpr NamedValue kUnisonLayouts[] = {
    {"single", 0}, {"pair", 1}, {"quad", 2}, {"stereo-pair", 3}, {"stereo-quad", 4}};
// Two banks, so the bank parameter can use kSwitch as its range.
constexpr NamedValue kBanks[] = {{"mip-map", 0}, {"note", 1}};
// The order must match the lfoShapes array in lfo.cpp, since the value is used directly as an
// index into it. Lfo::setParameter clamps the shape to 0..kShapeCount - 1, which is 8, the same
// bound as the shape range in kLfo. Lfo::chooseControlRate also branches on these numbers (0, then
// 1, 4 and 5, then the rest), so reordering them changes both the wave and its control rate.
constexpr NamedValue kLfoShapes[] = {{"cosine", 0},         {"triangle", 1}, {"ramp-up", 2},
                                 {"ramp-down", 3},      {"pulse", 4},    {"pulse-inverted", 5},
                                 {"tanh", 6},           {"curve", 7},    {"clip", 8}};
// The play-mode setting is two-valued and uses kSwitch.
constexpr NamedValue kPlayModes[] = {{"poly", 0}, {"mono", 1}};

// Twenty-eight operators numbered 0 to 27; kOperatorRange must keep its top at the last value
// here. Each of the seven program steps in kOscillator draws its op from this table.
constexpr NamedValue kOperators[] = {
    {"pass", 0},
    {"saw-series", 1},
    {"every-second", 2},
    {"every-third", 3},
    {"single-harmonic", 4},
    {"keep-every", 5},
    {"drop-every", 6},
    {"random-scale", 7},
    {"random-level", 8},
    {"tilt-above", 9},
    {"add-constant", 10},
    {"add-shifted", 11},
    {"add-stretched", 12},
    {"add-shifted-echoes", 13},
    {"add-stretched-echoes", 14},
    {"random-removal-above", 15},
    {"random-removal-below", 16},
    {"clear-group-starts", 17},
    {"keep-group-starts", 18},
    {"reverse", 19},
    {"gaussian-bump", 20},
    {"shift-mirror", 21},
    {"tilt-below", 22},
    {"tilt-below-above", 23},
    {"sine-ripple", 24},
    {"inverted-sine-ripple", 25},
    {"random-bumps", 26},
    {"alternating-inverse-squares", 27},
};

// clampToRange only bounds a value and never rounds it, so 0.5 passes through unchanged; turning
// it into one of the two named values is left to the module.
constexpr ParameterRange kSwitch = {0.0f, 1.0f};
// Covers the twenty entries of kSyncLengths, from 0 to 19. Both the echo's sync and the LFO's sync
// use it, and the LFO reads 0 as its free rate.
constexpr ParameterRange kSyncRange = {0.0f, 19.0f};
// Levels in dB: -200 is silence, the top is far louder than any mix needs.
constexpr ParameterRange kLevel = {-200.0f, 48.0f};
// Times of envelopes and glides, in seconds: up to an hour.
constexpr ParameterRange kDuration = {0.0f, 3600.0f};
// Modulation sources give values around -1..1, which routes scale.
constexpr ParameterRange kModulationLevel = {-1.0f, 1.0f};
// Note numbers, and semitones above the played note in a voice graph.
constexpr ParameterRange kNoteRange = {-128.0f, 256.0f};
// Shared by the envelope attack, decay and release shapes and by the glide-shape setting.
constexpr ParameterRange kCurveShape = {-100.0f, 100.0f};
// In degrees, so ten turns either way. The LFO turns its phase parameter from degrees into
// radians, so 3600 becomes about 62.8 radians. One subtraction of 2 pi does not bring that back
// into a single turn, so wrapPhase falls through to its fmod path.
constexpr ParameterRange kAngle = {-3600.0f, 3600.0f};
// Must stay equal to the highest value in kOperators.
constexpr ParameterRange kOperatorRange = {0.0f, 27.0f};
// Operators read their arguments as indices, counts, levels or seeds; the
// program holds any of them to the spectrum.
constexpr ParameterRange kProgramArgument = {-16777216.0f, 16777216.0f};

// Cutoff and resonance set both modulationSlot and ladderModulationSlot, to the same numbers.
// Peak-width and bandwidth set only modulationSlot.
constexpr ParameterInfo kFilter[] = {
    {.name = "filter-type", .number = FilterModule::kFilterTypeParameter, .unit = "",
     .range = {0.0f, 23.0f}, .namedValues = kFilterTypes},
    {.name = "cutoff", .number = FilterModule::kCutoffParameter, .unit = "note",
     .range = kNoteRange, .modulationSlot = 0, .ladderModulationSlot = 0},
    {.name = "resonance", .number = FilterModule::kResonanceParameter, .unit = "",
     .range = {0.0f, 1.0f}, .modulationSlot = 2, .ladderModulationSlot = 2},
    {.name = "peak-width", .number = FilterModule::kPeakWidthParameter, .unit = "",
     .range = {0.0f, 1.0f}, .modulationSlot = 3},
    {.name = "bandwidth", .number = FilterModule::kBandwidthParameter, .unit = "octaves",
     .range = {0.0f, 10.0f}, .modulationSlot = 1},
};

// An unset sustain level is silence, which -200 dB stands for.
constexpr ParameterInfo kAmpEnvelope[] = {
    {.name = "curve", .number = kCurveParameter, .unit = "", .range = kSwitch, .namedValues = kCurves},
    {.name = "release-mode", .number = kReleaseModeParameter, .unit = "",
     .range = {0.0f, 2.0f}, .namedValues = kReleaseModes},
    {.name = "hold-and-slope", .number = kHoldAndSlopeParameter, .unit = "", .range = kSwitch, .namedValues = kOnOff},
    {.name = "delays", .number = kDelaysParameter, .unit = "", .range = kSwitch, .namedValues = kOnOff},
    {.name = "attack", .number = kAttackParameter, .unit = "s", .range = kDuration},
    {.name = "decay", .number = kDecayParameter, .unit = "s", .range = kDuration},
    {.name = "sustain", .number = kSustainParameter, .unit = "dB", .range = kLevel, .startValue = -200.0f},
    {.name = "release", .number = kReleaseParameter, .unit = "s", .range = kDuration},
    {.name = "sustain-slope", .number = kSustainSlopeParameter, .unit = "dB/s", .range = {-1000.0f, 1000.0f}},
    {.name = "hold", .number = kHoldParameter, .unit = "s", .range = kDuration},
    {.name = "attack-shape", .number = kAttackShapeParameter, .unit = "", .range = kCurveShape},
    {.name = "decay-shape", .number = kDecayShapeParameter, .unit = "", .range = kCurveShape},
    {.name = "release-shape", .number = kReleaseShapeParameter, .unit = "", .range = kCurveShape},
    {.name = "delay", .number = kDelayParameter, .unit = "s", .range = kDuration},
    {.name = "release-delay", .number = kReleaseDelayParameter, .unit = "s", .range = kDuration},
};

// Each gain takes its own modulation slot from 0 to 3. makeMixer builds the module for four
// inputs, and kAmplifier reuses number 1 and slot 0 for its single gain.
constexpr ParameterInfo kMixer[] = {
    {.name = "gain-1", .number = 1, .unit = "dB", .range = kLevel, .modulationSlot = 0},
    {.name = "gain-2", .number = 2, .unit = "dB", .range = kLevel, .modulationSlot = 1},
    {.name = "gain-3", .number = 3, .unit = "dB", .range = kLevel, .modulationSlot = 2},
    {.name = "gain-4", .number = 4, .unit = "dB", .range = kLevel, .modulationSlot = 3},
};

// The one-input mixer uses only the first gain.
constexpr ParameterInfo kAmplifier[] = {
    {.name = "gain", .number = 1, .unit = "dB", .range = kLevel, .modulationSlot = 0},
};

// A centre level of 0, -1.5, -3, -4.5 or -6 dB is one of the preset laws,
// any other value the level itself; the module is silent until it is set.
constexpr ParameterInfo kPanner[] = {
    {.name = "pan", .number = Panner::kPanParameter, .unit = "", .range = {-1.0f, 2.0f}, .modulationSlot = 0},
    {.name = "centre-level", .number = Panner::kCentreLevelParameter, .unit = "dB", .range = {-48.0f, 6.0f}},
};

// Feedback is in dB per second and tops out at 0, so a clamped value never makes the echo grow.
// The delay time is capped at 5 seconds, and sync shares kSyncLengths with the LFO.
constexpr ParameterInfo kEcho[] = {
    {.name = "sync", .number = Echo::kSyncParameter, .unit = "", .range = kSyncRange, .namedValues = kSyncLengths},
    {.name = "time", .number = Echo::kTimeParameter, .unit = "s", .range = {0.0f, 5.0f}, .modulationSlot = 0},
    {.name = "feedback", .number = Echo::kFeedbackParameter, .unit = "dB/s",
     .range = {-10000000.0f, 0.0f}, .modulationSlot = 1},
    {.name = "dry", .number = Echo::kDryParameter, .unit = "dB", .range = kLevel, .modulationSlot = 2},
    {.name = "wet", .number = Echo::kWetParameter, .unit = "dB", .range = kLevel, .modulationSlot = 3},
    {.name = "routing", .number = Echo::kRoutingParameter, .unit = "",
     .range = {0.0f, 3.0f}, .namedValues = kEchoRoutings},
    {.name = "highpass", .number = Echo::kHighpassParameter, .unit = "",
     .range = {0.0f, 2.0f}, .namedValues = kEchoFilterOrders},
    {.name = "highpass-cutoff", .number = Echo::kHighpassCutoffParameter, .unit = "note", .range = kNoteRange},
    {.name = "lowpass", .number = Echo::kLowpassParameter, .unit = "",
     .range = {0.0f, 2.0f}, .namedValues = kEchoFilterOrders},
    {.name = "lowpass-cutoff", .number = Echo::kLowpassCutoffParameter, .unit = "note", .range = kNoteRange},
};

// Nine of the eleven parameters take modulation slots 0 to 8; taps and noise-frequency take none.
// Delay, depth and noise-depth share the 0.19 s ceiling.
constexpr ParameterInfo kChorus[] = {
    {.name = "taps", .number = Chorus::kTapsParameter, .unit = "", .range = {0.0f, 4.0f}},
    {.name = "delay", .number = Chorus::kBaseDelayParameter, .unit = "s", .range = {0.0f, 0.19f}, .modulationSlot = 0},
    {.name = "depth", .number = Chorus::kDepthParameter, .unit = "s", .range = {0.0f, 0.19f}, .modulationSlot = 1},
    {.name = "rate", .number = Chorus::kRateParameter, .unit = "Hz", .range = {0.0f, 100.0f}, .modulationSlot = 2},
    {.name = "tap-spread", .number = Chorus::kTapSpreadParameter, .unit = "cycles",
     .range = {-16.0f, 16.0f}, .modulationSlot = 3},
    {.name = "stereo-offset", .number = Chorus::kStereoOffsetParameter, .unit = "taps",
     .range = {-16.0f, 16.0f}, .modulationSlot = 4},
    {.name = "noise-depth", .number = Chorus::kNoiseDepthParameter, .unit = "s",
     .range = {0.0f, 0.19f}, .modulationSlot = 5},
    {.name = "dry", .number = Chorus::kDryParameter, .unit = "dB", .range = kLevel, .modulationSlot = 6},
    {.name = "wet", .number = Chorus::kWetParameter, .unit = "dB", .range = kLevel, .modulationSlot = 7},
    {.name = "noise-frequency", .number = Chorus::kNoiseFrequencyParameter, .unit = "Hz", .range = {0.0f, 1000.0f}},
    {.name = "noise-persistence", .number = Chorus::kNoisePersistenceParameter, .unit = "",
     .range = {0.0f, 1.0f}, .modulationSlot = 8},
};

// Its one parameter slot is never read, so nothing can be routed.
constexpr ParameterInfo kReverb[] = {
    {.name = "length-preset", .number = ReverbModule::kLengthPresetParameter, .unit = "", .range = {0.0f, 1.0f}},
    {.name = "matrix-preset", .number = ReverbModule::kMatrixPresetParameter, .unit = "", .range = {0.0f, 17.0f}},
    {.name = "room-size", .number = ReverbModule::kRoomSizeParameter, .unit = "m", .range = {0.0f, 500.0f}},
    {.name = "low-decay", .number = ReverbModule::kLowDecayParameter, .unit = "dB/s", .range = {-1000.0f, 0.0f}},
    {.name = "high-decay", .number = ReverbModule::kHighDecayParameter, .unit = "dB/s", .range = {-1000.0f, 0.0f}},
    {.name = "mod-rate", .number = ReverbModule::kModRateParameter, .unit = "Hz", .range = {0.0f, 100.0f}},
    {.name = "mod-depth", .number = ReverbModule::kModDepthParameter, .unit = "", .range = {0.0f, 1.0f}},
    {.name = "input-angle", .number = ReverbModule::kInputAngleParameter, .unit = "degrees", .range = kAngle},
    {.name = "output-angle", .number = ReverbModule::kOutputAngleParameter, .unit = "degrees", .range = kAngle},
    {.name = "dry", .number = ReverbModule::kDryParameter, .unit = "dB", .range = kLevel},
    {.name = "wet", .number = ReverbModule::kWetParameter, .unit = "dB", .range = kLevel},
};

// Numbers are written as the literals 1 to 4 rather than named constants, so they must stay in
// step with the numbering ShelvingEq's setParameter expects, because parameterNumbered matches on
// number alone.
constexpr ParameterInfo kEqualizer[] = {
    {.name = "low-gain", .number = 1, .unit = "dB", .range = {-96.0f, 48.0f}, .modulationSlot = 0},
    {.name = "high-gain", .number = 2, .unit = "dB", .range = {-96.0f, 48.0f}, .modulationSlot = 1},
    {.name = "low-frequency", .number = 3, .unit = "Hz", .range = {0.0f, 22050.0f}, .modulationSlot = 2},
    {.name = "high-frequency", .number = 4, .unit = "Hz", .range = {0.0f, 22050.0f}, .modulationSlot = 3},
};

// Hardness runs -1..1; -1 is where the module starts.
constexpr ParameterInfo kWaveshaper[] = {
    {.name = "shape", .number = Waveshaper::kShapeParameter, .unit = "",
     .range = {0.0f, 2.0f}, .namedValues = kShaperShapes},
    {.name = "drive", .number = Waveshaper::kDriveParameter, .unit = "dB",
     .range = {-96.0f, 96.0f}, .modulationSlot = 0},
    {.name = "output", .number = Waveshaper::kOutputParameter, .unit = "dB", .range = kLevel, .modulationSlot = 1},
    {.name = "hardness", .number = Waveshaper::kHardnessParameter, .unit = "",
     .range = {-1.0f, 1.0f}, .modulationSlot = 2, .startValue = -1.0f},
};

// Tuning and layout, the note bank's harmonic spreading and the seven
// steps of the spectrum program, four numbers each.
constexpr std::int32_t kProgram = WavetableOscillatorModule::kFirstProgramParameter;
// Program parameters follow kProgram + 4 * (step - 1) + k, where k is 0 for the op and 1, 2 or 3
// for a, b and c. For example, step-3-c is kProgram + 8 + 3 = kProgram + 11. Numbers here come
// from three sources (the oscillator, HarmonicSpreader and the kProgram offsets), so they must
// stay distinct for parameterNumbered to reach each one.
constexpr ParameterInfo kOscillator[] = {
    {.name = "transpose", .number = WavetableOscillatorModule::kTransposeParameter, .unit = "semitones",
     .range = {-128.0f, 128.0f}, .modulationSlot = 0},
    {.name = "fine", .number = WavetableOscillatorModule::kFineParameter, .unit = "semitones",
     .range = {-128.0f, 128.0f}, .modulationSlot = 0},
    {.name = "unison", .number = WavetableOscillatorModule::kUnisonParameter, .unit = "",
     .range = {0.0f, 4.0f}, .namedValues = kUnisonLayouts},
    {.name = "detune", .number = WavetableOscillatorModule::kDetuneParameter, .unit = "Hz",
     .range = {-1000.0f, 1000.0f}},
    {.name = "spread", .number = WavetableOscillatorModule::kSpreadParameter, .unit = "Hz",
     .range = {-1000.0f, 1000.0f}},
    {.name = "bank", .number = WavetableOscillatorModule::kBankParameter, .unit = "",
     .range = kSwitch, .namedValues = kBanks},
    {.name = "stereo", .number = WavetableOscillatorModule::kStereoParameter, .unit = "",
     .range = kSwitch, .namedValues = kOffOn},
    {.name = "profile-shape", .number = HarmonicSpreader::kProfileShapeParameter, .unit = "", .range = {0.0f, 16.0f}},
    {.name = "bandwidth", .number = HarmonicSpreader::kBandwidthParameter, .unit = "", .range = {0.0f, 1000.0f}},
    {.name = "bandwidth-exponent", .number = HarmonicSpreader::kBandwidthExponentParameter, .unit = "",
     .range = {-16.0f, 16.0f}},
    {.name = "note-scaling", .number = HarmonicSpreader::kNoteScalingParameter, .unit = "", .range = {-1.0f, 16.0f}},
    {.name = "log-harmonics", .number = HarmonicSpreader::kLogHarmonicsParameter, .unit = "",
     .range = kSwitch, .namedValues = kOffOn},
    {.name = "harmonic-detune", .number = HarmonicSpreader::kHarmonicDetuneParameter, .unit = "",
     .range = {-1000.0f, 1000.0f}},
    {.name = "harmonic-detune-exponent", .number = HarmonicSpreader::kHarmonicDetuneExponentParameter, .unit = "",
     .range = {-16.0f, 16.0f}},
    {.name = "seed", .number = HarmonicSpreader::kSeedParameter, .unit = "", .range = {0.0f, 16777216.0f}},
    {.name = "stretch", .number = HarmonicSpreader::kStretchParameter, .unit = "", .range = {-16.0f, 16.0f}},
    {.name = "step-1-op", .number = kProgram + 0, .unit = "", .range = kOperatorRange, .namedValues = kOperators},
    {.name = "step-1-a", .number = kProgram + 1, .unit = "", .range = kProgramArgument},
    {.name = "step-1-b", .number = kProgram + 2, .unit = "", .range = kProgramArgument},
    {.name = "step-1-c", .number = kProgram + 3, .unit = "", .range = kProgramArgument},
    {.name = "step-2-op", .number = kProgram + 4, .unit = "", .range = kOperatorRange, .namedValues = kOperators},
    {.name = "step-2-a", .number = kProgram + 5, .unit = "", .range = kProgramArgument},
    {.name = "step-2-b", .number = kProgram + 6, .unit = "", .range = kProgramArgument},
    {.name = "step-2-c", .number = kProgram + 7, .unit = "", .range = kProgramArgument},
    {.name = "step-3-op", .number = kProgram + 8, .unit = "", .range = kOperatorRange, .namedValues = kOperators},
    {.name = "step-3-a", .number = kProgram + 9, .unit = "", .range = kProgramArgument},
    {.name = "step-3-b", .number = kProgram + 10, .unit = "", .range = kProgramArgument},
    {.name = "step-3-c", .number = kProgram + 11, .unit = "", .range = kProgramArgument},
    {.name = "step-4-op", .number = kProgram + 12, .unit = "", .range = kOperatorRange, .namedValues = kOperators},
    {.name = "step-4-a", .number = kProgram + 13, .unit = "", .range = kProgramArgument},
    {.name = "step-4-b", .number = kProgram + 14, .unit = "", .range = kProgramArgument},
    {.name = "step-4-c", .number = kProgram + 15, .unit = "", .range = kProgramArgument},
    {.name = "step-5-op", .number = kProgram + 16, .unit = "", .range = kOperatorRange, .namedValues = kOperators},
    {.name = "step-5-a", .number = kProgram + 17, .unit = "", .range = kProgramArgument},
    {.name = "step-5-b", .number = kProgram + 18, .unit = "", .range = kProgramArgument},
    {.name = "step-5-c", .number = kProgram + 19, .unit = "", .range = kProgramArgument},
    {.name = "step-6-op", .number = kProgram + 20, .unit = "", .range = kOperatorRange, .namedValues = kOperators},
    {.name = "step-6-a", .number = kProgram + 21, .unit = "", .range = kProgramArgument},
    {.name = "step-6-b", .number = kProgram + 22, .unit = "", .range = kProgramArgument},
    {.name = "step-6-c", .number = kProgram + 23, .unit = "", .range = kProgramArgument},
    {.name = "step-7-op", .number = kProgram + 24, .unit = "", .range = kOperatorRange, .namedValues = kOperators},
    {.name = "step-7-a", .number = kProgram + 25, .unit = "", .range = kProgramArgument},
    {.name = "step-7-b", .number = kProgram + 26, .unit = "", .range = kProgramArgument},
    {.name = "step-7-c", .number = kProgram + 27, .unit = "", .range = kProgramArgument},
};

// Inputs 1..3 modulate rate, amplitude and phase.
constexpr ParameterInfo kLfo[] = {
    {.name = "shape", .number = Lfo::kShapeParameter, .unit = "", .range = {0.0f, 8.0f}, .namedValues = kLfoShapes},
    {.name = "sync", .number = Lfo::kSyncParameter, .unit = "", .range = kSyncRange, .namedValues = kSyncLengths},
    {.name = "rate", .number = Lfo::kRateParameter, .unit = "Hz", .range = {0.0f, 1000.0f}},
    {.name = "amplitude", .number = Lfo::kAmplitudeParameter, .unit = "", .range = kModulationLevel},
    {.name = "phase", .number = Lfo::kPhaseParameter, .unit = "degrees", .range = kAngle},
    {.name = "rate-mod", .number = Lfo::kRateModParameter, .unit = "Hz", .range = {-1000.0f, 1000.0f}},
    {.name = "amplitude-mod", .number = Lfo::kAmplitudeModParameter, .unit = "", .range = {-16.0f, 16.0f}},
    {.name = "phase-mod", .number = Lfo::kPhaseModParameter, .unit = "cycles", .range = {-16.0f, 16.0f}},
};

// As the amplitude envelope, but a linear sustain level and a slope given
// as a factor.
constexpr ParameterInfo kEnvelope[] = {
    {.name = "curve", .number = kCurveParameter, .unit = "", .range = kSwitch, .namedValues = kCurves},
    {.name = "release-mode", .number = kReleaseModeParameter, .unit = "",
     .range = {0.0f, 2.0f}, .namedValues = kReleaseModes},
    {.name = "hold-and-slope", .number = kHoldAndSlopeParameter, .unit = "", .range = kSwitch, .namedValues = kOnOff},
    {.name = "delays", .number = kDelaysParameter, .unit = "", .range = kSwitch, .namedValues = kOnOff},
    {.name = "attack", .number = kAttackParameter, .unit = "s", .range = kDuration},
    {.name = "decay", .number = kDecayParameter, .unit = "s", .range = kDuration},
    {.name = "sustain", .number = kSustainParameter, .unit = "", .range = kModulationLevel},
    {.name = "release", .number = kReleaseParameter, .unit = "s", .range = kDuration},
    {.name = "sustain-slope", .number = kSustainSlopeParameter, .unit = "", .range = {-0.999f, 1000.0f}},
    {.name = "hold", .number = kHoldParameter, .unit = "s", .range = kDuration},
    {.name = "attack-shape", .number = kAttackShapeParameter, .unit = "", .range = kCurveShape},
    {.name = "decay-shape", .number = kDecayShapeParameter, .unit = "", .range = kCurveShape},
    {.name = "release-shape", .number = kReleaseShapeParameter, .unit = "", .range = kCurveShape},
    {.name = "delay", .number = kDelayParameter, .unit = "s", .range = kDuration},
    {.name = "release-delay", .number = kReleaseDelayParameter, .unit = "s", .range = kDuration},
};

// The centre note is held to 0..127, narrower than kNoteRange.
constexpr ParameterInfo kKeyTrack[] = {
    {.name = "centre-note", .number = KeyTrackModule::kCentreNoteParameter, .unit = "note", .range = {0.0f, 127.0f}},
};

// Instrument-wide settings that belong to no module type. instrumentSettings returns them, and
// clampedSetting clamps against them.
constexpr ParameterInfo kSettings[] = {
    {.name = "play-mode", .number = kPlayModeSetting, .unit = "", .range = kSwitch, .namedValues = kPlayModes},
    {.name = "glide-time", .number = kGlideTimeSetting, .unit = "s", .range = kDuration},
    {.name = "glide-shape", .number = kGlideShapeSetting, .unit = "", .range = kCurveShape},
    {.name = "retrigger-velocity", .number = kRetriggerVelocitySetting, .unit = "", .range = {0.0f, 128.0f}},
    {.name = "velocity-to-level", .number = kVelocityToLevelSetting, .unit = "",
     .range = kSwitch, .namedValues = kOffOn},
};

// The factory for every type whose constructor takes only its ModulePlace.
template <typename Type>
std::unique_ptr<Module> make(const ModulePlace& place) {
  // Returns ownership to the caller; the table keeps only the function pointer.
  return std::make_unique<Type>(place);
}

// Both types are GainMixer. The second argument, 4 here and 1 for the amplifier, matches the input
// count given in these types' rows of kModuleTypes.
std::unique_ptr<Module> makeMixer(const ModulePlace& place) { return std::make_unique<GainMixer>(place, 4); }
std::unique_ptr<Module> makeAmplifier(const ModulePlace& place) { return std::make_unique<GainMixer>(place, 1); }

// Where a type may stand: voice graph, instrument graph, shared and per-voice modulation graphs.
constexpr GraphPlaces kSoundGraphs = {true, true, false, false};
// Amp-envelope and oscillator use this: the voice graph only.
constexpr GraphPlaces kVoiceOnly = {true, false, false, false};
// Voice-mix, chorus and reverb use this: the instrument graph only.
constexpr GraphPlaces kInstrumentOnly = {false, true, false, false};
// Used only by the LFO, which may sit in either modulation graph. Lfo::process locks its phase to
// the song position when it has no voice, and otherwise Lfo::noteOn restarts it at 0 on each note.
constexpr GraphPlaces kModulationGraphs = {false, false, true, true};
// Envelope and key-track use this: only the per-voice modulation graph.
constexpr GraphPlaces kVoiceModulationOnly = {false, false, false, true};

// Columns are the type, its name, input count, output count, allowed graphs, parameter table and
// factory; splitter's "1, 2" shows one input feeding two outputs. Voice-mix and splitter have
// empty parameter tables, so clampedParameter passes every value for them through unchanged.
// Lookups scan rows in order, so a repeated name or code would hide any later row that has it.
constexpr ModuleTypeInfo kModuleTypes[] = {
    {ModuleType::Filter, "filter", 1, 1, kSoundGraphs, kFilter, make<FilterModule>},
    {ModuleType::AmpEnvelope, "amp-envelope", 1, 1, kVoiceOnly, kAmpEnvelope, make<AmpEnvelopeModule>},
    {ModuleType::Mixer, "mixer", 4, 1, kSoundGraphs, kMixer, makeMixer},
    {ModuleType::VoiceMix, "voice-mix", 0, 1, kInstrumentOnly, {}, make<VoiceMixModule>},
    {ModuleType::Amplifier, "amplifier", 1, 1, kSoundGraphs, kAmplifier, makeAmplifier},
    {ModuleType::Panner, "panner", 1, 1, kSoundGraphs, kPanner, make<Panner>},
    {ModuleType::Splitter, "splitter", 1, 2, kSoundGraphs, {}, make<ChannelSplitModule>},
    {ModuleType::Echo, "echo", 1, 1, kSoundGraphs, kEcho, make<Echo>},
    {ModuleType::Chorus, "chorus", 1, 1, kInstrumentOnly, kChorus, make<Chorus>},
    {ModuleType::Reverb, "reverb", 1, 1, kInstrumentOnly, kReverb, make<ReverbModule>},
    {ModuleType::Equalizer, "equalizer", 1, 1, kSoundGraphs, kEqualizer, make<ShelvingEq>},
    {ModuleType::Waveshaper, "waveshaper", 1, 1, kSoundGraphs, kWaveshaper, make<Waveshaper>},
    {ModuleType::Oscillator, "oscillator", 0, 1, kVoiceOnly, kOscillator, make<WavetableOscillatorModule>},
    {ModuleType::Lfo, "lfo", 3, 1, kModulationGraphs, kLfo, make<Lfo>},
    {ModuleType::Envelope, "envelope", 0, 1, kVoiceModulationOnly, kEnvelope, make<EnvelopeModule>},
    {ModuleType::KeyTrack, "key-track", 0, 1, kVoiceModulationOnly, kKeyTrack, make<KeyTrackModule>},
};
// clang-format on

}  // namespace

// A view over the static table, so the span and any pointer into it stay valid for the life of the
// program.
std::span<const ModuleTypeInfo> moduleTypes() { return kModuleTypes; }

// A linear scan over the sixteen rows that compares the whole name exactly; an unknown name gives
// nullptr.
const ModuleTypeInfo* moduleTypeNamed(std::string_view name) {
  for (const ModuleTypeInfo& type : kModuleTypes) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

// Matches on each row's code(); an unknown code gives nullptr, which clampedParameter treats as
// "do not clamp".
const ModuleTypeInfo* moduleTypeOfCode(std::int32_t code) {
  for (const ModuleTypeInfo& type : kModuleTypes) {
    if (type.code() == code) return &type;
  }
  return nullptr;
}

// The same static-storage guarantee as moduleTypes applies.
std::span<const ParameterInfo> instrumentSettings() { return kSettings; }

// Returns the first entry whose name matches exactly, or nullptr. An empty span, as with
// voice-mix, always gives nullptr.
const ParameterInfo* parameterNamed(std::span<const ParameterInfo> parameters, std::string_view name) {
  for (const ParameterInfo& parameter : parameters) {
    if (parameter.name == name) return &parameter;
  }
  return nullptr;
}

// Returns the first entry with this number, so a duplicate number within one table would make the
// later entry unreachable.
const ParameterInfo* parameterNumbered(std::span<const ParameterInfo> parameters, std::int32_t number) {
  for (const ParameterInfo& parameter : parameters) {
    if (parameter.number == number) return &parameter;
  }
  return nullptr;
}

// Values inside the range come back untouched; a value outside it snaps to the nearer end. For
// example, under kSwitch 1.7 gives 1 and -3 gives 0. A NaN fails every comparison, so it comes
// back as range.lowest.
float clampToRange(float value, const ParameterRange& range) {
  // Both bounds are inclusive, so the end values themselves pass unchanged.
  if (value >= range.lowest && value <= range.highest) return value;
  return value > range.highest ? range.highest : range.lowest;
}

// Run on values as they reach a module at run time. For example, an LFO shape of 12 becomes 8
// here. An unknown type code, or a parameter number missing from the type's table, returns the
// value unclamped.
float clampedParameter(std::int32_t typeCode, std::int32_t number, float value) {
  const ModuleTypeInfo* type = moduleTypeOfCode(typeCode);
  // Skips the parameter lookup when the type is unknown, so a null type is never dereferenced.
  const ParameterInfo* parameter = type != nullptr ? parameterNumbered(type->parameters, number) : nullptr;
  return parameter != nullptr ? clampToRange(value, parameter->range) : value;
}

// Works like clampedParameter but against kSettings; an unknown setting number passes through
// unchanged.
float clampedSetting(std::int32_t number, float value) {
  const ParameterInfo* parameter = parameterNumbered(kSettings, number);
  return parameter != nullptr ? clampToRange(value, parameter->range) : value;
}

}  // namespace nightjar

// One name table per module type: the numbers a module's setParameter
// receives, the slots its modulation routes reach, and their units.
#include "tools/song_compiler/module_catalog.h"

#include <array>

namespace nightjar::song {

namespace {

// Two-way switches written by name; each value is what setParameter receives, so "on" posts 1
// here. kOffOn serves the oscillator's stereo and log-harmonics and the settings'
// velocity-to-level, while kOnOff below reverses the values.
constexpr Choice kOffOn[] = {{"off", 0}, {"on", 1}};
// The switches whose value 1 turns something off.
constexpr Choice kOnOff[] = {{"on", 0}, {"off", 1}};

// Note lengths as fractions of a four-beat bar, by their index in the
// synced delay and rate tables.
constexpr Choice kSyncLengths[] = {
    {"free", 0},  {"1/64", 1}, {"1/32", 2},  {"1/16", 3}, {"1/8", 4},  {"1/4", 5}, {"1/2", 6},
    {"1", 7},     {"2", 8},    {"4", 9},     {"1/3", 10}, {"2/3", 11}, {"3/4", 12}, {"1/6", 13},
    {"3/8", 14},  {"8", 15},   {"16", 16},   {"32", 17},  {"3", 18},   {"6", 19},
};

// Each filter type's value is its place in this list. From "ladder-lowpass-6" (9) on, values reach
// kFirstLadderFilterType, so modulation follows a parameter's ladderModulationSlot rather than its
// modulationSlot. Cutoff keeps slot 0 and resonance slot 2 either way, but peak-width and
// bandwidth have no ladder slot (-1), so for a ladder type nothing can be routed to them.
constexpr Choice kFilterTypes[] = {
    {"lowpass-6", 0},          {"lowpass-12", 1},         {"lowpass-24", 2},
    {"highpass-6", 3},         {"highpass-12", 4},        {"highpass-24", 5},
    {"bandpass-6", 6},         {"bandpass-12", 7},        {"bandpass-24", 8},
    {"ladder-lowpass-6", 9},   {"ladder-lowpass-12", 10}, {"ladder-lowpass-18", 11},
    {"ladder-lowpass-24", 12}, {"ladder-highpass-6", 13}, {"ladder-highpass-12", 14},
    {"ladder-highpass-18", 15}, {"ladder-highpass-24", 16}, {"ladder-bandpass-6-6", 17},
    {"ladder-bandpass-12-6", 18}, {"ladder-bandpass-18-6", 19}, {"ladder-bandpass-6-12", 20},
    {"ladder-bandpass-12-12", 21}, {"ladder-bandpass-6-18", 22}, {"log-ladder-lowpass-24", 23},
};

// Both envelope tables (types 2 and 18) use these two lists, so a curve or release-mode name posts
// the same value in either. With no fallback set, an unwritten curve posted before a higher
// parameter is 0, the same as writing "exponential", and an unwritten release mode the same as
// "open".
constexpr Choice kCurves[] = {{"exponential", 0}, {"rational", 1}};
constexpr Choice kReleaseModes[] = {{"open", 0}, {"timed", 1}, {"none", 2}};

// Echo routing is parameter 6 of type 10; a name posts its place in this list, e.g. "ping-pong"
// posts 2.
constexpr Choice kEchoRoutings[] = {{"stereo", 0}, {"crossed", 1}, {"ping-pong", 2}, {"ping-pong-right", 3}};
// One list serves both echo filter switches (highpass 7 and lowpass 9), so "off" is 0 for each and
// an unwritten switch posted as a fallback stays off.
constexpr Choice kEchoFilterOrders[] = {{"off", 0}, {"6-db", 1}, {"12-db", 2}};
// kLfoShapes repeats tanh, curve and clip with other values (6, 7, 8), so a choice name only has a
// value within the parameter that reads it.
constexpr Choice kShaperShapes[] = {{"tanh", 0}, {"curve", 1}, {"clip", 2}};
// Oscillator parameter 3; "stereo-quad" posts 4.
constexpr Choice kUnisonLayouts[] = {
    {"single", 0}, {"pair", 1}, {"quad", 2}, {"stereo-pair", 3}, {"stereo-quad", 4}};
// Oscillator parameter 6, selecting how the note bank is built.
constexpr Choice kBanks[] = {{"mip-map", 0}, {"note", 1}};
// LFO parameter 1; cosine is 0 and clip is 8, following the list's order.
constexpr Choice kLfoShapes[] = {{"cosine", 0},         {"triangle", 1}, {"ramp-up", 2},
                                 {"ramp-down", 3},      {"pulse", 4},    {"pulse-inverted", 5},
                                 {"tanh", 6},           {"curve", 7},    {"clip", 8}};
// Used only by the instrument settings record below, not by any module type.
constexpr Choice kPlayModes[] = {{"poly", 0}, {"mono", 1}};

// The seven step-N-op parameters of the oscillator share this list. Each step takes four numbers,
// its op first and then a, b and c, so step 3's op is parameter 25 and its arguments 26 to 28.
constexpr Choice kOperators[] = {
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

// Type 1. The ladder cores read cutoff and resonance from the same slots as
// the cascades, and have no band-pass width or peak.
constexpr ParameterInfo kFilter[] = {
    {.name = "filter-type", .number = 1, .unit = "", .choices = kFilterTypes},
    {.name = "cutoff", .number = 2, .unit = "note", .modulationSlot = 0, .ladderModulationSlot = 0},
    {.name = "resonance", .number = 3, .unit = "", .modulationSlot = 2, .ladderModulationSlot = 2},
    {.name = "peak-width", .number = 4, .unit = "", .modulationSlot = 3},
    {.name = "bandwidth", .number = 5, .unit = "octaves", .modulationSlot = 1},
};

// Type 2. An unset sustain level is silence, which -200 dB stands for.
constexpr ParameterInfo kAmpEnvelope[] = {
    {.name = "curve", .number = 1, .unit = "", .choices = kCurves},
    {.name = "release-mode", .number = 2, .unit = "", .choices = kReleaseModes},
    {.name = "hold-and-slope", .number = 3, .unit = "", .choices = kOnOff},
    {.name = "delays", .number = 4, .unit = "", .choices = kOnOff},
    {.name = "attack", .number = 5, .unit = "s"},
    {.name = "decay", .number = 6, .unit = "s"},
    {.name = "sustain", .number = 7, .unit = "dB", .fallback = -200.0f},
    {.name = "release", .number = 8, .unit = "s"},
    {.name = "sustain-slope", .number = 9, .unit = "dB/s"},
    {.name = "hold", .number = 10, .unit = "s"},
    {.name = "attack-shape", .number = 11, .unit = ""},
    {.name = "decay-shape", .number = 12, .unit = ""},
    {.name = "release-shape", .number = 13, .unit = ""},
    {.name = "delay", .number = 14, .unit = "s"},
    {.name = "release-delay", .number = 15, .unit = "s"},
};

// Type 3.
constexpr ParameterInfo kMixer[] = {
    {.name = "gain-1", .number = 1, .unit = "dB", .modulationSlot = 0},
    {.name = "gain-2", .number = 2, .unit = "dB", .modulationSlot = 1},
    {.name = "gain-3", .number = 3, .unit = "dB", .modulationSlot = 2},
    {.name = "gain-4", .number = 4, .unit = "dB", .modulationSlot = 3},
};

// Type 5: the one-input mixer uses only the first gain.
constexpr ParameterInfo kAmplifier[] = {
    {.name = "gain", .number = 1, .unit = "dB", .modulationSlot = 0},
};

// Type 6. A centre level of 0, -1.5, -3, -4.5 or -6 dB is one of the preset
// laws, any other value the level itself; the module is silent until it is set.
constexpr ParameterInfo kPanner[] = {
    {.name = "pan", .number = 1, .unit = "", .modulationSlot = 0},
    {.name = "centre-level", .number = 2, .unit = "dB"},
};

// Type 10.
constexpr ParameterInfo kEcho[] = {
    {.name = "sync", .number = 1, .unit = "", .choices = kSyncLengths},
    {.name = "time", .number = 2, .unit = "s", .modulationSlot = 0},
    {.name = "feedback", .number = 3, .unit = "dB/s", .modulationSlot = 1},
    {.name = "dry", .number = 4, .unit = "dB", .modulationSlot = 2},
    {.name = "wet", .number = 5, .unit = "dB", .modulationSlot = 3},
    {.name = "routing", .number = 6, .unit = "", .choices = kEchoRoutings},
    {.name = "highpass", .number = 7, .unit = "", .choices = kEchoFilterOrders},
    {.name = "highpass-cutoff", .number = 8, .unit = "note"},
    {.name = "lowpass", .number = 9, .unit = "", .choices = kEchoFilterOrders},
    {.name = "lowpass-cutoff", .number = 10, .unit = "note"},
};

// Type 11.
constexpr ParameterInfo kChorus[] = {
    {.name = "taps", .number = 1, .unit = ""},
    {.name = "delay", .number = 2, .unit = "s", .modulationSlot = 0},
    {.name = "depth", .number = 3, .unit = "s", .modulationSlot = 1},
    {.name = "rate", .number = 4, .unit = "Hz", .modulationSlot = 2},
    {.name = "tap-spread", .number = 5, .unit = "cycles", .modulationSlot = 3},
    {.name = "stereo-offset", .number = 6, .unit = "taps", .modulationSlot = 4},
    {.name = "noise-depth", .number = 7, .unit = "s", .modulationSlot = 5},
    {.name = "dry", .number = 8, .unit = "dB", .modulationSlot = 6},
    {.name = "wet", .number = 9, .unit = "dB", .modulationSlot = 7},
    {.name = "noise-frequency", .number = 10, .unit = "Hz"},
    {.name = "noise-persistence", .number = 11, .unit = "", .modulationSlot = 8},
};

// Type 12: its one parameter slot is never read, so nothing can be routed.
constexpr ParameterInfo kReverb[] = {
    {.name = "length-preset", .number = 1, .unit = ""},
    {.name = "matrix-preset", .number = 2, .unit = ""},
    {.name = "room-size", .number = 3, .unit = "m"},
    {.name = "low-decay", .number = 4, .unit = "dB/s"},
    {.name = "high-decay", .number = 5, .unit = "dB/s"},
    {.name = "mod-rate", .number = 6, .unit = "Hz"},
    {.name = "mod-depth", .number = 7, .unit = ""},
    {.name = "input-angle", .number = 8, .unit = "degrees"},
    {.name = "output-angle", .number = 9, .unit = "degrees"},
    {.name = "dry", .number = 10, .unit = "dB"},
    {.name = "wet", .number = 11, .unit = "dB"},
};

// Type 13.
constexpr ParameterInfo kEqualizer[] = {
    {.name = "low-gain", .number = 1, .unit = "dB", .modulationSlot = 0},
    {.name = "high-gain", .number = 2, .unit = "dB", .modulationSlot = 1},
    {.name = "low-frequency", .number = 3, .unit = "Hz", .modulationSlot = 2},
    {.name = "high-frequency", .number = 4, .unit = "Hz", .modulationSlot = 3},
};

// Type 15. Hardness runs -1..1; -1 is where the module starts.
constexpr ParameterInfo kWaveshaper[] = {
    {.name = "shape", .number = 1, .unit = "", .choices = kShaperShapes},
    {.name = "drive", .number = 2, .unit = "dB", .modulationSlot = 0},
    {.name = "output", .number = 3, .unit = "dB", .modulationSlot = 1},
    {.name = "hardness", .number = 4, .unit = "", .modulationSlot = 2, .fallback = -1.0f},
};

// Type 16: tuning and layout, the note bank's harmonic spreading (8..16)
// and the seven steps of the spectrum program (17..44).
constexpr ParameterInfo kOscillator[] = {
    {.name = "transpose", .number = 1, .unit = "semitones", .modulationSlot = 0},
    {.name = "fine", .number = 2, .unit = "semitones", .modulationSlot = 0},
    {.name = "unison", .number = 3, .unit = "", .choices = kUnisonLayouts},
    {.name = "detune", .number = 4, .unit = "Hz"},
    {.name = "spread", .number = 5, .unit = "Hz"},
    {.name = "bank", .number = 6, .unit = "", .choices = kBanks},
    {.name = "stereo", .number = 7, .unit = "", .choices = kOffOn},
    {.name = "profile-shape", .number = 8, .unit = ""},
    {.name = "bandwidth", .number = 9, .unit = ""},
    {.name = "bandwidth-exponent", .number = 10, .unit = ""},
    {.name = "note-scaling", .number = 11, .unit = ""},
    {.name = "log-harmonics", .number = 12, .unit = "", .choices = kOffOn},
    {.name = "harmonic-detune", .number = 13, .unit = ""},
    {.name = "harmonic-detune-exponent", .number = 14, .unit = ""},
    {.name = "seed", .number = 15, .unit = ""},
    {.name = "stretch", .number = 16, .unit = ""},
    {.name = "step-1-op", .number = 17, .unit = "", .choices = kOperators},
    {.name = "step-1-a", .number = 18, .unit = ""},
    {.name = "step-1-b", .number = 19, .unit = ""},
    {.name = "step-1-c", .number = 20, .unit = ""},
    {.name = "step-2-op", .number = 21, .unit = "", .choices = kOperators},
    {.name = "step-2-a", .number = 22, .unit = ""},
    {.name = "step-2-b", .number = 23, .unit = ""},
    {.name = "step-2-c", .number = 24, .unit = ""},
    {.name = "step-3-op", .number = 25, .unit = "", .choices = kOperators},
    {.name = "step-3-a", .number = 26, .unit = ""},
    {.name = "step-3-b", .number = 27, .unit = ""},
    {.name = "step-3-c", .number = 28, .unit = ""},
    {.name = "step-4-op", .number = 29, .unit = "", .choices = kOperators},
    {.name = "step-4-a", .number = 30, .unit = ""},
    {.name = "step-4-b", .number = 31, .unit = ""},
    {.name = "step-4-c", .number = 32, .unit = ""},
    {.name = "step-5-op", .number = 33, .unit = "", .choices = kOperators},
    {.name = "step-5-a", .number = 34, .unit = ""},
    {.name = "step-5-b", .number = 35, .unit = ""},
    {.name = "step-5-c", .number = 36, .unit = ""},
    {.name = "step-6-op", .number = 37, .unit = "", .choices = kOperators},
    {.name = "step-6-a", .number = 38, .unit = ""},
    {.name = "step-6-b", .number = 39, .unit = ""},
    {.name = "step-6-c", .number = 40, .unit = ""},
    {.name = "step-7-op", .number = 41, .unit = "", .choices = kOperators},
    {.name = "step-7-a", .number = 42, .unit = ""},
    {.name = "step-7-b", .number = 43, .unit = ""},
    {.name = "step-7-c", .number = 44, .unit = ""},
};

// Type 17: inputs 1..3 modulate rate, amplitude and phase.
constexpr ParameterInfo kLfo[] = {
    {.name = "shape", .number = 1, .unit = "", .choices = kLfoShapes},
    {.name = "sync", .number = 2, .unit = "", .choices = kSyncLengths},
    {.name = "rate", .number = 3, .unit = "Hz"},
    {.name = "amplitude", .number = 4, .unit = ""},
    {.name = "phase", .number = 5, .unit = "degrees"},
    {.name = "rate-mod", .number = 6, .unit = "Hz"},
    {.name = "amplitude-mod", .number = 7, .unit = ""},
    {.name = "phase-mod", .number = 8, .unit = "cycles"},
};

// Type 18: as the amplitude envelope, but a linear sustain level and a
// slope given as a factor.
constexpr ParameterInfo kEnvelope[] = {
    {.name = "curve", .number = 1, .unit = "", .choices = kCurves},
    {.name = "release-mode", .number = 2, .unit = "", .choices = kReleaseModes},
    {.name = "hold-and-slope", .number = 3, .unit = "", .choices = kOnOff},
    {.name = "delays", .number = 4, .unit = "", .choices = kOnOff},
    {.name = "attack", .number = 5, .unit = "s"},
    {.name = "decay", .number = 6, .unit = "s"},
    {.name = "sustain", .number = 7, .unit = ""},
    {.name = "release", .number = 8, .unit = "s"},
    {.name = "sustain-slope", .number = 9, .unit = ""},
    {.name = "hold", .number = 10, .unit = "s"},
    {.name = "attack-shape", .number = 11, .unit = ""},
    {.name = "decay-shape", .number = 12, .unit = ""},
    {.name = "release-shape", .number = 13, .unit = ""},
    {.name = "delay", .number = 14, .unit = "s"},
    {.name = "release-delay", .number = 15, .unit = "s"},
};

// Type 22.
constexpr ParameterInfo kKeyTrack[] = {
    {.name = "centre-note", .number = 1, .unit = "note"},
};

// Kind 3: the instrument's play-mode fields.
constexpr ParameterInfo kSettings[] = {
    {.name = "play-mode", .number = 1, .unit = "", .choices = kPlayModes},
    {.name = "glide-time", .number = 2, .unit = "s"},
    {.name = "glide-shape", .number = 3, .unit = ""},
    {.name = "retrigger-velocity", .number = 4, .unit = ""},
    {.name = "velocity-to-level", .number = 5, .unit = "", .choices = kOffOn},
};

// Each row is type code, name, input count, output count and parameter table. The codes leave gaps
// (8, 9, 14 and 19 to 21 have no row), so lookups by those codes find nothing. voice-mix and
// splitter have empty tables, so no parameter name is found for them. Oscillator, envelope,
// voice-mix and key-track take no inputs, and only splitter has two outputs. Names and codes are
// each unique here, so the first match of a search is the only one.
constexpr ModuleTypeInfo kModuleTypes[] = {
    {1, "filter", 1, 1, kFilter},
    {2, "amp-envelope", 1, 1, kAmpEnvelope},
    {3, "mixer", 4, 1, kMixer},
    {4, "voice-mix", 0, 1, {}},
    {5, "amplifier", 1, 1, kAmplifier},
    {6, "panner", 1, 1, kPanner},
    {7, "splitter", 1, 2, {}},
    {10, "echo", 1, 1, kEcho},
    {11, "chorus", 1, 1, kChorus},
    {12, "reverb", 1, 1, kReverb},
    {13, "equalizer", 1, 1, kEqualizer},
    {15, "waveshaper", 1, 1, kWaveshaper},
    {16, "oscillator", 0, 1, kOscillator},
    {17, "lfo", 3, 1, kLfo},
    {18, "envelope", 0, 1, kEnvelope},
    {22, "key-track", 0, 1, kKeyTrack},
};

}  // namespace

// Linear search over the sixteen rows by exact, case-sensitive name. The pointer refers to a
// namespace-scope table and so stays valid for the whole run. The settings table is not a row and
// is reached through settingsParameters instead.
const ModuleTypeInfo* moduleTypeNamed(std::string_view name) {
  for (const ModuleTypeInfo& type : kModuleTypes) {
    // Both sides are string_views, so this compares characters, not addresses; a name cut from a
    // larger source buffer still matches.
    if (type.name == name) return &type;
  }
  // Null for any name not listed, including an empty one.
  return nullptr;
}

// The same search keyed by type code, turning a stored code back into its row: 15 gives the
// waveshaper, 14 gives null.
const ModuleTypeInfo* moduleTypeOfCode(std::int32_t typeCode) {
  for (const ModuleTypeInfo& type : kModuleTypes) {
    if (type.typeCode == typeCode) return &type;
  }
  return nullptr;
}

// The settings have no type code, inputs or outputs, so they are kept apart from kModuleTypes.
// Their play-mode and velocity-to-level names resolve through kPlayModes and kOffOn like any
// module parameter.
std::span<const ParameterInfo> settingsParameters() { return kSettings; }

// Finds a parameter by exact name within one table, returning the first match. Names repeat across
// tables ("dry" is 4 in echo, 8 in chorus and 10 in reverb), so the caller must pass the span of
// the module in question. An empty span, as for voice-mix or splitter, always gives null.
const ParameterInfo* parameterNamed(std::span<const ParameterInfo> parameters, std::string_view name) {
  for (const ParameterInfo& parameter : parameters) {
    if (parameter.name == name) return &parameter;
  }
  return nullptr;
}

}  // namespace nightjar::song

#include "engine/module_factory.h"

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

struct Placement {
  std::int32_t typeCode;
  bool voice, instrument, sharedModulation, voiceModulation;
};

constexpr Placement kPlacements[] = {
    {1, true, true, false, false},   {2, true, false, false, false},  {3, true, true, false, false},
    {4, false, true, false, false},  {5, true, true, false, false},   {6, true, true, false, false},
    {7, true, true, false, false},   {10, true, true, false, false},  {11, false, true, false, false},
    {12, false, true, false, false}, {13, true, true, false, false},  {15, true, true, false, false},
    {16, true, false, false, false}, {17, false, false, true, true},  {18, false, false, false, true},
    {22, false, false, false, true},
};

}  // namespace

bool typeAllowedIn(std::int32_t typeCode, GraphRole role) {
  for (const Placement& placement : kPlacements) {
    if (placement.typeCode != typeCode) continue;
    switch (role) {
      case GraphRole::Voice: return placement.voice;
      case GraphRole::Instrument: return placement.instrument;
      case GraphRole::SharedModulation: return placement.sharedModulation;
      case GraphRole::VoiceModulation: return placement.voiceModulation;
    }
  }
  return false;
}

int disallowedTypeStatus(std::int32_t typeCode, GraphRole role) {
  switch (role) {
    case GraphRole::SharedModulation: return -10;
    case GraphRole::VoiceModulation: return -11;
    default: return typeCode;
  }
}

std::unique_ptr<Module> createModule(std::int32_t typeCode, const ModulePlace& place) {
  switch (typeCode) {
    case 1: return std::make_unique<FilterModule>(place);
    case 2: return std::make_unique<AmpEnvelopeModule>(place);
    case 3: return std::make_unique<GainMixer>(place, 4);
    case 4: return std::make_unique<VoiceMixModule>(place);
    case 5: return std::make_unique<GainMixer>(place, 1);
    case 6: return std::make_unique<Panner>(place);
    case 7: return std::make_unique<ChannelSplitModule>(place);
    case 10: return std::make_unique<Echo>(place);
    case 11: return std::make_unique<Chorus>(place);
    case 12: return std::make_unique<ReverbModule>(place);
    case 13: return std::make_unique<ShelvingEq>(place);
    case 15: return std::make_unique<Waveshaper>(place);
    case 16: return std::make_unique<WavetableOscillatorModule>(place);
    case 17: return std::make_unique<Lfo>(place);
    case 18: return std::make_unique<EnvelopeModule>(place);
    case 22: return std::make_unique<KeyTrackModule>(place);
    default: return nullptr;
  }
}

}  // namespace nightjar

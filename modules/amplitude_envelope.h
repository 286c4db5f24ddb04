// Module type 2: shapes a voice's stereo signal with a note envelope and
// tells the voice when it has died away after its release.
#pragma once

#include <cstdint>

#include "dsp/envelope_shape.h"
#include "framework/module.h"

namespace nightjar {

// Parameter numbers of both envelope types (2 and 18).
enum EnvelopeParameter : std::int32_t {
  kCurveParameter = 1,
  kReleaseModeParameter,
  kHoldAndSlopeParameter,
  kDelaysParameter,
  kAttackParameter,
  kDecayParameter,
  kSustainParameter,
  kReleaseParameter,
  kSustainSlopeParameter,
  kHoldParameter,
  kAttackShapeParameter,
  kDecayShapeParameter,
  kReleaseShapeParameter,
  kDelayParameter,
  kReleaseDelayParameter,
};

// Stores parameter 1..15 of an envelope module (types 2 and 18) into its
// pending settings, values already in the settings' units; others are ignored.
void setEnvelopeSetting(EnvelopeSettings& settings, std::int32_t number, float value);

class AmpEnvelopeModule : public Module {
 public:
  explicit AmpEnvelopeModule(const ModulePlace& place);

  void process(std::int32_t frames) override;
  // Sustain level (7) arrives in dB; the sustain slope (9) in dB per second.
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  void noteOff() override;
  void setSampleRate(float rate) override;
  // False once a released envelope has fallen below -72 dB: the voice is finished.
  bool isActive(bool remember) override;
  bool reportsActivity() override { return true; }

  EnvelopeSettings pending;  // taken over at the next note start
  float gain = 0.0f;
  float gainStep = 0.0f;
  EnvelopeShape shape;
};

}  // namespace nightjar

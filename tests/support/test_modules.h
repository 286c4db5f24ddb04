// Small modules for engine tests: sources whose output and activity the test controls.
#pragma once

#include "framework/module.h"

namespace nightjar::testing {

// Outputs `level` on both channels while its note is held; active while held
// or while `ringing` is set by the test.
class GateSource final : public Module {
 public:
  explicit GateSource(const ModulePlace& place) : Module(place, 1, 0, 1) {}

  void process(std::int32_t frames) override {
    ++processCount;
    for (int c = 0; c < 2; ++c)
      for (std::int32_t i = 0; i < frames; ++i) outputBlock(0)->channel(c)[i] = held || ringing ? level : 0.0f;
  }
  void noteOn(float pitch, std::int32_t) override {
    held = true;
    lastPitch = pitch;
  }
  void noteOff() override { held = false; }
  void setParameter(std::int32_t number, float value) override {
    lastParameter = number;
    lastValue = value;
  }
  bool isActive(bool) override { return held || ringing; }
  float ownTailTime() override { return tail; }

  float level = 1.0f;
  float tail = 0.0f;
  float lastPitch = -1.0f;
  bool held = false;
  bool ringing = false;
  int processCount = 0;
  std::int32_t lastParameter = 0;
  float lastValue = 0.0f;
};

}  // namespace nightjar::testing

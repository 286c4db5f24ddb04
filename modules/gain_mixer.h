// Gain mixer: sums up to four inputs, each through its own gain in dB that
// follows its modulation within the block (type 3: four inputs; type 5: one).
#pragma once

#include "framework/module.h"

namespace nightjar {

class GainMixer final : public Module {
 public:
  GainMixer(const ModulePlace& place, std::int32_t usedInputs);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  bool isActive(bool remember) override;

 private:
  static constexpr std::int32_t kGains = 4;
  std::int32_t usedInputs_;
  float gainDb_[kGains] = {};
};

}  // namespace nightjar

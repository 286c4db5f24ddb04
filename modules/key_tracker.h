// Module type 22: the voice's pitch relative to a centre note as a control
// signal, 127 semitones to 1.0, for parameters that follow the keyboard.
#pragma once

#include <cstdint>

#include "framework/module.h"

namespace nightjar {

class KeyTrackModule : public Module {
 public:
  enum Parameter : std::int32_t { kCentreNoteParameter = 1 };

  explicit KeyTrackModule(const ModulePlace& place);

  // One value per block, gliding to the block-end pitch through endValue.
  void process(std::int32_t frames) override;
  // 1: centre note, truncated.
  void setParameter(std::int32_t number, float value) override;

  std::int32_t centreNote = 0;
};

}  // namespace nightjar

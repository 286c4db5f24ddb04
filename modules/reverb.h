// Reverb: a feedback delay network of four modulated, damped delay lines.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/module.h"
#include "platform/memory.h"

namespace nightjar {

class ReverbModule : public Module {
 public:
  static constexpr int kLines = 4;

  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kLengthPresetParameter = 1,
    kMatrixPresetParameter,
    kRoomSizeParameter,
    kLowDecayParameter,
    kHighDecayParameter,
    kModRateParameter,
    kModDepthParameter,
    kInputAngleParameter,
    kOutputAngleParameter,
    kDryParameter,
    kWetParameter,
  };

  explicit ReverbModule(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void setSampleRate(float rate) override;
  bool isActive(bool remember) override { return followInputActivity(remember); }
  float ownTailTime() override;

 private:
  // Parameter changes only mark what they affect; the work is done here,
  // at the start of the next block.
  void recomputeDirty();
  void computeLengths();
  void computeDecay();
  void buildMatrix();
  void computeAngles();
  void clearLines();
  // Aims each line's read offset at the LFO's value 16 frames ahead.
  void updateModulation();

  std::int32_t lengthPreset = 0;
  std::int32_t matrixPreset = 0;
  float roomSize = 0.0f;    // metres
  float lowDecay = 0.0f;    // dB per second
  float highDecay = 0.0f;   // dB per second
  float inputAngle = 0.0f;  // degrees
  float outputAngle = 0.0f;
  float modRate = 0.0f;   // Hz
  float modDepth = 0.0f;  // fraction of line 0's length
  float wetLevel = 0.0f;  // dB
  float dryLevel = 0.0f;  // dB
  bool needsClear = false;
  bool lengthsDirty = false;
  bool matrixDirty = false;
  bool decayDirty = false;
  bool anglesDirty = false;

  ZeroedArray<float> lines[kLines];
  std::int32_t readBase[kLines] = {};
  std::int32_t writePos = 0;
  std::int32_t maxLength = 0;
  std::int32_t lineSize = 0;
  std::int32_t lineMask = 0;
  float length[kLines] = {};          // samples
  float matrix[kLines][kLines] = {};  // [j][i]: weight of line j's output in line i's input
  float inputSin[kLines] = {};        // left input weight per line
  float inputCos[kLines] = {};        // right input weight per line
  float outputWeight[kLines][2] = {};
  float dampState[kLines] = {};
  float lineGain[kLines] = {};
  float dampRatio[kLines] = {};  // gain of the damping at the Nyquist frequency
  float dampCoef[kLines] = {};
  float lfoPhase = 0.0f;
  float lfoIncrement = 0.0f;
  std::int32_t offsetInt[kLines] = {};
  float offsetFrac[kLines] = {};
  float offsetStep[kLines] = {};
};

}  // namespace nightjar

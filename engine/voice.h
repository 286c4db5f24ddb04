// One voice of an instrument: its two graphs, glide, and the conditioning of
// its output (velocity gain, DC blocking, level following).
#pragma once

#include <cstdint>

#include "engine/module_graph.h"
#include "framework/voice_context.h"

namespace nightjar {

class Voice : public VoiceContext {
 public:
  Voice(InstrumentContext& instrument, BlockPool& pool, bool isFirst);

  void setSampleRate(float rate);
  void startNote(std::int32_t newVelocity, float pitch, std::int32_t newNote, bool glide);
  void releaseVoice();
  void glideTo(std::int32_t newNote, float pitch, float time, float shape);
  // Renders one block and adds it into `mix`.
  void renderVoice(SignalBlock& mix, std::int32_t frames, bool velocityToLevel);
  // Copies the sound graph's state after a change to it.
  void followGraph() {
    sounding = voiceGraph.sounding;
    reportsActivity = voiceGraph.reportsActivity;
  }

  ModuleGraph voiceGraph;
  ModuleGraph voiceModGraph;
  float targetPitch = 0.0f;
  float level[2] = {};  // smoothed magnitude of the output per channel

 private:
  void advancePitch(std::int32_t frames);
  void conditionOutput(SignalBlock& output, bool velocityToLevel);

  float dcState_[2] = {};
  float dcCoefficient_ = 0.0f;
  float levelCoefficient_ = 0.0f;
  bool gliding_ = false;
  float glideStart_ = 0.0f;
  float glidePitch_ = 0.0f;
  float glidePhase_ = 0.0f;
  float glideTime_ = 1.0f;
  float glideShape_ = 0.5f;
};

}  // namespace nightjar

// Key tracker: the voice pitch around a centre note, one value per block.
#include "modules/key_tracker.h"

namespace nightjar {

namespace {
constexpr float kPerSemitone = 0.007874016f;  // 1 / 127
}  // namespace

KeyTrackModule::KeyTrackModule(const ModulePlace& place) : Module(place, 1, 0, 0) {}

void KeyTrackModule::setParameter(std::int32_t number, float value) {
  if (number == kCentreNoteParameter) centreNote = static_cast<std::int32_t>(value);
}

void KeyTrackModule::process(std::int32_t frames) {
  SignalBlock& output = *outputBlock(0);
  output.setControlRate(0.0f, sampleRate(), frames);
  const SignalBlock& pitch = voice()->pitchSignal;
  const auto centre = static_cast<float>(centreNote);
  output.channel(0)[0] = (pitch.channel(0)[0] - centre) * kPerSemitone;
  output.endValue = (pitch.endValue - centre) * kPerSemitone;
}

}  // namespace nightjar

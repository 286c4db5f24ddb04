/*
 * Carries one voice's note state and runs its per-voice modulation graph and its sound graph.
 * startNote and releaseVoice pass the note to both graphs. renderVoice advances the glide pitch,
 * processes the modulation graph and then the sound graph, and conditions the output before adding
 * it into the instrument's mix. The smoothed level it leaves in level is what voice allocation
 * reads.
 */
#include "engine/voice.h"

#include <cmath>
#include <numbers>

#include "dsp/elementary_functions.h"
#include "dsp/lanes.h"

namespace nightjar {

namespace {
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kDcCutoff = 5.0f;
constexpr float kLevelCutoff = 10.0f;
}  // namespace

Voice::Voice(InstrumentContext& owner, BlockPool& pool, bool isFirst)
    : VoiceContext(owner, isFirst),
      voiceGraph(GraphRole::Voice, &pool),
      voiceModGraph(GraphRole::VoiceModulation, nullptr) {
  soundSlots = voiceGraph.slotArray();
}

void Voice::setSampleRate(float rate) {
  sampleRate = rate;
  voiceGraph.setSampleRateAll(rate);
  voiceModGraph.setSampleRateAll(rate);
  // One-pole coefficients from cutoffs in Hz, in single precision.
  const float radiansPerHzFrame = kTwoPi / rate;
  // At 48000 Hz, 2π/rate is about 0.000131, which gives about 0.00065 for the DC tracker and
  // 0.0013 for the level follower.
  dcCoefficient_ = kDcCutoff * radiansPerHzFrame;
  levelCoefficient_ = kLevelCutoff * radiansPerHzFrame;
}

void Voice::startNote(std::int32_t newVelocity, float pitch, std::int32_t newNote, bool glide) {
  voiceModGraph.noteOnGraph(pitch, newVelocity);
  voiceGraph.noteOnGraph(pitch, newVelocity);
  targetPitch = pitch;
  note = newNote;
  velocity = newVelocity;
  sounding = voiceGraph.sounding;
  gate = true;
  renderedSinceNoteOn = false;
  dcState_[0] = dcState_[1] = 0.0f;
  level[0] = level[1] = 0.0f;
  glideStart_ = glidePitch_ = pitch;
  gliding_ = glide;
  glidePhase_ = 0.0f;
  // Start and target are equal, so even with glide set the pitch holds until glideTo moves the
  // target.
  glideTime_ = 1.0f;
  glideShape_ = 0.5f;
}

void Voice::releaseVoice() {
  if (!gate) return;
  voiceModGraph.noteOffGraph();
  voiceGraph.noteOffGraph();
  gate = false;
  sounding = voiceGraph.sounding;
}

void Voice::glideTo(std::int32_t newNote, float pitch, float time, float shape) {
  gliding_ = true;
  glideTime_ = time;
  glideShape_ = shape;
  note = newNote;
  targetPitch = pitch;
  // The glide starts from wherever the current glide has reached, so a new note mid-glide
  // continues without a jump.
  glideStart_ = glidePitch_;
  glidePhase_ = 0.0f;
}

void Voice::advancePitch(std::int32_t frames) {
  pitchSignal.controlStep = frames;
  pitchSignal.frameCount = 1;
  float* start = pitchSignal.channel(0);
  if (!gliding_) {
    start[0] = pitchSignal.endValue = targetPitch;
    return;
  }
  // The block's start value is the pitch reached in the last block; endValue gets the new pitch.
  start[0] = glidePitch_;
  // With 128 frames at 48000 Hz and a 0.1 s glide, the phase grows by about 0.027 per block, about
  // 38 blocks in all.
  glidePhase_ += static_cast<float>(frames) / sampleRate / glideTime_;
  if (glidePhase_ < 0.0f) glidePhase_ = 0.0f;
  if (glidePhase_ > 1.0f) glidePhase_ = 1.0f;
  const float x = glidePhase_;
  // The shape bends the phase. At 0.5 the curve is linear (shaped equals x); at 0.25, an x of 0.5
  // gives 0.5 / 2 = 0.25, a slow start.
  const float shaped = x / (x + (1.0f - 1.0f / glideShape_) * (x - 1.0f));
  glidePitch_ = glideStart_ + shaped * (targetPitch - glideStart_);
  pitchSignal.endValue = glidePitch_;
}

void Voice::conditionOutput(SignalBlock& output, bool velocityToLevel) {
  if (velocityToLevel) {
    // -40 dB at velocity 0 up to 0 dB at 127.
    const float gain = math::pow(10.0f, (static_cast<float>(velocity) * 40.0f * 0.007874015748031496f - 40.0f) * 0.05f);
    for (int c = 0; c < 2; ++c) {
      float* samples = output.channel(c);
      for (std::int32_t i = 0; i < output.frameCount; ++i) samples[i] *= gain;
    }
  }
  output.addDenormalNoise();
  // Voice outputs are stereo: both channels' recursions run side by side.
  float* left = output.channel(0);
  float* right = output.channel(1);
  FloatLanes2 dc{dcState_[0], dcState_[1]};
  FloatLanes2 magnitude{level[0], level[1]};
  const float keep = 1.0f - levelCoefficient_;
  for (std::int32_t i = 0; i < output.frameCount; ++i) {
    // The DC tracker follows the signal slowly and is subtracted from it, and the magnitude
    // follows the absolute value of the result. Both carry over between blocks in dcState_ and
    // level.
    const FloatLanes2 withoutDc = FloatLanes2{left[i], right[i]} - dc;
    const FloatLanes2 absolute{std::abs(withoutDc[0]), std::abs(withoutDc[1])};
    magnitude = levelCoefficient_ * absolute + keep * magnitude;
    dc += withoutDc * dcCoefficient_;
    left[i] = withoutDc[0];
    right[i] = withoutDc[1];
  }
  dcState_[0] = dc[0];
  dcState_[1] = dc[1];
  level[0] = magnitude[0];
  level[1] = magnitude[1];
}

void Voice::renderVoice(SignalBlock& mix, std::int32_t frames, bool velocityToLevel) {
  renderedSinceNoteOn = true;
  advancePitch(frames);
  voiceModGraph.processGraph(frames);
  voiceGraph.processGraph(frames);
  if (Module* output = voiceGraph.outputModule()) {
    SignalBlock& block = *output->outputBlock(0);
    conditionOutput(block, velocityToLevel);
    block.addTo(mix);
  }
  sounding = voiceGraph.sounding;
}

}  // namespace nightjar

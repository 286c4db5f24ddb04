// The time-to-level function of a note's envelope: delay, attack, hold,
// decay, flat or sloped sustain, release delay and release.
#pragma once

#include <cstdint>

namespace nightjar {

// What an envelope module copies into its shape at each note start, in the
// order of the modules' parameter numbers 1..15.
struct EnvelopeSettings {
  std::int32_t curveMode = 0;        // 0: exponential segments, else rational curves
  std::int32_t releaseMode = 0;      // 0: open release, 1: ends after releaseTime, else: ends when the release begins
  std::int32_t holdAndSlopeOff = 0;  // non-zero: holdTime and sustainSlope count as 0
  std::int32_t delaysOff = 0;        // non-zero: delayTime and releaseDelay count as 0
  float attackTime = 0.0f;           // seconds
  float decayTime = 0.0f;            // seconds
  float sustainLevel = 0.0f;         // linear
  float releaseTime = 0.0f;          // seconds
  float sustainSlope = 0.0f;         // dB per second, roughly
  float holdTime = 0.0f;             // seconds
  float attackShape = 0.0f;          // 0..1, 0.5 = straight line in curve mode
  float decayShape = 0.0f;
  float releaseShape = 0.0f;
  float delayTime = 0.0f;     // seconds of silence before the attack
  float releaseDelay = 0.0f;  // seconds between note stop and release
};

enum class EnvelopeStage : std::int32_t { Delay, Attack, Hold, Decay, Sustain, Release, Ended };

// x / (x + (x - 1) k) on 0..1, 0 below and 1 above: k = -1 is the straight
// line, k near 0 jumps to 1 at once.
float curveShape(float k, float x);

class EnvelopeShape {
 public:
  // Restarts from time 0 with `noteSettings`; boundaries and rates are fixed here.
  void envelopeStart(const EnvelopeSettings& noteSettings);
  // Schedules the release; a note stopped during attack or decay first completes its decay.
  void envelopeRelease();

  EnvelopeStage envelopeStageAt(float t) const;
  float envelopeLevelAt(float t) const;
  // Control values per second for a block of frameCount frames from `time`:
  // fine where a stage boundary falls inside the block, coarse on flat stretches.
  float envelopeControlRate(std::int32_t frameCount) const;
  bool sustainIsFlat() const;

  EnvelopeSettings settings;
  float time = 0.0f;  // seconds since note start, advanced by the owner
  float sampleRate = 0.0f;
  bool started = false;
  bool released = false;
  float releaseBegin = 0.0f;

 private:
  float sustainSlopeInUse() const { return settings.holdAndSlopeOff != 0 ? 0.0f : settings.sustainSlope; }
  float sustainLevelAt(float t) const;

  float attackBend = 0.0f, decayBend = 0.0f, releaseBend = 0.0f;
  float attackStart = 0.0f, attackEnd = 0.0f, holdEnd = 0.0f, decayEnd = 0.0f, releaseEnd = 0.0f;
  float attackRate = 0.0f, decayRate = 0.0f, sustainRate = 0.0f, releaseRate = 0.0f;
  float invAttackBend = 0.0f, invDecayBend = 0.0f, invReleaseBend = 0.0f;
  float invAttackTime = 0.0f, invDecayTime = 0.0f, invReleaseTime = 0.0f;
  float sustainOffset = 0.0f;
  float releaseOffsetExp = 0.0f, releaseOffsetCurve = 0.0f, releaseOffsetOpen = 0.0f;
  float attackCurveK = -1.0f, decayCurveK = -1.0f, releaseCurveK = -1.0f;
};

}  // namespace nightjar

// Stage boundaries, segment curves and control rates of the note envelope.
#include "dsp/envelope_shape.h"

#include <numbers>

#include "dsp/elementary_functions.h"

namespace nightjar {

namespace {

// Maps a shape control s (0..1) to how far along its exponential a segment
// runs; 0.5 gives about 0.93.
constexpr float kBendCurveK = -0.07526881f;
// Segments shorter than this keep the rates of the previous note.
constexpr float kShortestSegment = 0.0001f;
// Within this many dB per second of zero the sustain counts as flat.
constexpr float kFlatSlope = 0.01f;

// Ranges from 0.001 at shape 0 to 0.999 at shape 1, so log(1 - bend) in envelopeStart stays
// finite.
float bendOf(float shape) { return 0.998f * shape / (shape + (shape - 1.0f) * kBendCurveK) + 0.001f; }

// The rational-curve constant of a shape: -1 (straight) at 0.5.
float curveKOf(float shape) { return 1.0f - 1.0f / (0.998f * shape + 0.001f); }

}  // namespace

// For any non-zero k, x = 0 gives 0 and x = 1 gives 1, so a curved segment starts and ends exactly
// on its target levels.
float curveShape(float k, float x) {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x / (x + (x - 1.0f) * k);
}

bool EnvelopeShape::sustainIsFlat() const {
  const float slope = sustainSlopeInUse();
  return -kFlatSlope <= slope && slope <= kFlatSlope;
}

// Worked example: level 0.5 and slope -6 dB/s give sustainRate -1 and sustainOffset 1. The
// exponent is then -1 at decayEnd (level 0.5) and -2 one second later (0.25).
float EnvelopeShape::sustainLevelAt(float t) const {
  if (sustainIsFlat()) return settings.sustainLevel;
  return math::exp2((t - decayEnd + sustainOffset) * sustainRate);
}

// Boundaries are cumulative times from note start. A zero-length segment makes two boundaries
// equal, so envelopeStageAt skips its stage. This must run before envelopeRelease and the level
// queries, which read the ends and rates set here.
void EnvelopeShape::envelopeStart(const EnvelopeSettings& noteSettings) {
  settings = noteSettings;
  time = 0.0f;
  started = true;
  released = false;

  attackBend = bendOf(settings.attackShape);
  decayBend = bendOf(settings.decayShape);
  releaseBend = bendOf(settings.releaseShape);

  attackStart = settings.delaysOff != 0 ? 0.0f : settings.delayTime;
  attackEnd = attackStart + settings.attackTime;
  holdEnd = attackEnd + (settings.holdAndSlopeOff != 0 ? 0.0f : settings.holdTime);
  decayEnd = holdEnd + settings.decayTime;

  if (settings.attackTime > kShortestSegment) {
    // At d = attackTime, exp(d * rate) is exactly 1 - bend, so the attack level divided by bend
    // lands on 1 at attackEnd. A segment at or below kShortestSegment keeps the rate and inverse
    // time from the previous call.
    attackRate = math::log(1.0f - attackBend) / settings.attackTime;
    invAttackTime = 1.0f / settings.attackTime;
  }
  if (settings.decayTime > kShortestSegment) {
    decayRate = math::log(1.0f - decayBend) / settings.decayTime;
    invDecayTime = 1.0f / settings.decayTime;
  }
  // A slope in dB per second doubles the level every 6 / slope seconds.
  const float slope = sustainSlopeInUse();
  sustainRate = slope * 0.16666667f;
  invAttackBend = 1.0f / attackBend;
  invDecayBend = 1.0f / decayBend;
  // Skipped when flat, where the slope in the divisor would be near zero. In that case
  // sustainLevelAt returns sustainLevel directly.
  if (!sustainIsFlat()) sustainOffset = 6.0f * math::log(settings.sustainLevel) / (slope * std::numbers::ln2_v<float>);

  attackCurveK = curveKOf(settings.attackShape);
  decayCurveK = curveKOf(settings.decayShape);
}

void EnvelopeShape::envelopeRelease() {
  released = true;
  // A note stopped before decayEnd keeps running its decay. The release and its delay are counted
  // from the later of the two times.
  const float releaseStart = decayEnd > time ? decayEnd : time;
  releaseBegin = releaseStart + (settings.delaysOff != 0 ? 0.0f : settings.releaseDelay);
  releaseEnd = releaseBegin + settings.releaseTime;
  invReleaseBend = 1.0f / releaseBend;

  // Each release form starts from the level the sustain has reached.
  const float startLevel = sustainLevelAt(releaseBegin);
  if (settings.releaseTime > kShortestSegment) {
    releaseRate = math::log(1.0f - releaseBend) / settings.releaseTime;
    invReleaseTime = 1.0f / settings.releaseTime;
    // This offset comes from solving the exponential release form for startLevel at d = 0. The
    // level then reaches 0 at d = releaseTime - offset and is clamped there.
    releaseOffsetExp = math::log((startLevel + 1.0f / releaseBend - 1.0f) * releaseBend) / releaseRate;
    // exp(offset * rate) equals startLevel, so the open release carries on from that level and
    // falls toward 0 without ending.
    releaseOffsetOpen = math::log(startLevel) / releaseRate;
  }
  const float m = 0.998f * settings.releaseShape + 0.001f;
  releaseCurveK = 1.0f - 1.0f / m;
  // Chosen so that 1 - curveShape equals startLevel at d = 0. With shape 0.5 (m = 0.5, a straight
  // line) it reduces to (1 - startLevel) * releaseTime.
  releaseOffsetCurve = -((m * startLevel + (1.0f - startLevel - m)) * settings.releaseTime) /
                       (startLevel + m - 2.0f * m * startLevel - 1.0f);
}

EnvelopeStage EnvelopeShape::envelopeStageAt(float t) const {
  if (t < attackStart) return EnvelopeStage::Delay;
  if (t < attackEnd) return EnvelopeStage::Attack;
  if (t < holdEnd) return EnvelopeStage::Hold;
  if (t < decayEnd) return EnvelopeStage::Decay;
  // Until envelopeRelease is called, the sustain lasts indefinitely. Release mode 0 never ends,
  // mode 1 ends at releaseEnd, and any other mode ends as soon as the release begins.
  if (!released || t < releaseBegin) return EnvelopeStage::Sustain;
  switch (settings.releaseMode) {
    case 0: return EnvelopeStage::Release;
    case 1: return t < releaseEnd ? EnvelopeStage::Release : EnvelopeStage::Ended;
    default: return EnvelopeStage::Ended;
  }
}

float EnvelopeShape::envelopeLevelAt(float t) const {
  const bool exponential = settings.curveMode == 0;
  switch (envelopeStageAt(t)) {
    case EnvelopeStage::Delay: return 0.0f;
    case EnvelopeStage::Attack: {
      const float d = t - attackStart;
      if (exponential) return (1.0f - math::exp(d * attackRate)) * invAttackBend;
      return curveShape(attackCurveK, d * invAttackTime);
    }
    case EnvelopeStage::Hold: return 1.0f;
    case EnvelopeStage::Decay: {
      const float d = t - holdEnd;
      const float depth = 1.0f - settings.sustainLevel;
      if (exponential) return 1.0f - (1.0f - math::exp(d * decayRate)) * depth * invDecayBend;
      return 1.0f - curveShape(decayCurveK, d * invDecayTime) * depth;
    }
    case EnvelopeStage::Sustain: return sustainLevelAt(t);
    case EnvelopeStage::Release: {
      const float d = t - releaseBegin;
      // Only mode 0 reaches this line, since the other modes other than 1 are already Ended at
      // this point.
      if (settings.releaseMode != 1) return math::exp((d + releaseOffsetOpen) * releaseRate);
      if (exponential) {
        const float level = 1.0f - (1.0f - math::exp((d + releaseOffsetExp) * releaseRate)) * invReleaseBend;
        return level < 0.0f ? 0.0f : level;
      }
      return 1.0f - curveShape(releaseCurveK, (d + releaseOffsetCurve) * invReleaseTime);
    }
    case EnvelopeStage::Ended: break;
  }
  return 0.0f;
}

float EnvelopeShape::envelopeControlRate(std::int32_t frameCount) const {
  const EnvelopeStage now = envelopeStageAt(time);
  // A stage change inside the block gets the finest rate. Otherwise a segment gets about 100
  // values over its length (a 0.5 s attack gives 200 per second), and the other stages get 50.
  if (now != envelopeStageAt(time + static_cast<float>(frameCount) / sampleRate)) return 5000.0f;
  switch (now) {
    case EnvelopeStage::Attack: return 100.0f / settings.attackTime;
    case EnvelopeStage::Decay: return 100.0f / settings.decayTime;
    case EnvelopeStage::Release: return 100.0f / settings.releaseTime;
    default: return 50.0f;
  }
}

}  // namespace nightjar

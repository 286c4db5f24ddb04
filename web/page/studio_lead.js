// How far the studio's worker renders ahead of its worklet, one fact for both
// ends: the worker keeps to it, and the worklet's preroll is cut from it.

// A swap of rows is heard this long after the compile that brings it, plus
// what the sound system holds, so it is kept short: it need only cover a
// slice of the worker's studio work and the machine's scheduling. The
// worker's long steps (a compile, a lane's build) are given more before
// they start.
export const LEAD_SECONDS = 0.12;
// The worklet starts sounding once this much is queued. The worker renders
// no further than its lead ahead of a worklet that has not started, so the
// preroll must be less; half of it leaves the rest to arrive as it plays.
export const PREROLL_SECONDS = LEAD_SECONDS / 2;

// On a busy machine the worker may not be run for longer than the lead
// covers. Whenever the lead is found below half of it, what was missing is
// added to the lead kept, up to MOST_RESERVE_SECONDS in all; the addition
// halves every RESERVE_HALF_LIFE_MILLISECONDS, so that the lead comes back
// down once the machine is quieter.
const MOST_RESERVE_SECONDS = 1;
const RESERVE_HALF_LIFE_MILLISECONDS = 30000;

// The lead the worker keeps while the studio has nothing long to do:
// LEAD_SECONDS and what a busy machine has shown it needs beyond that.
// Times are in milliseconds on the worker's clock.
export class SteadyLead {
  constructor() {
    this.reserveSeconds = 0;
    this.at = 0;
  }

  seconds(at) {
    this.decay(at);
    return LEAD_SECONDS + this.reserveSeconds;
  }

  // What the lead had come down to before a top-up.
  found(leadSeconds, at) {
    this.decay(at);
    const missing = LEAD_SECONDS / 2 - leadSeconds;
    if (missing > 0) this.reserveSeconds = Math.min(MOST_RESERVE_SECONDS, this.reserveSeconds + missing);
  }

  decay(at) {
    this.reserveSeconds *= 0.5 ** ((at - this.at) / RESERVE_HALF_LIFE_MILLISECONDS);
    this.at = at;
  }
}

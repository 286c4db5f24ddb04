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

// The song on the lock screen and under the media keys: title, play, pause,
// seeking and the sections as tracks, where the browser offers a media session.

const SKIP_SECONDS = 10;

export class MediaSessionControls {
  // `controls`: play(), pause(), seek(seconds), previousSection(),
  // nextSection(); `playback` tells the state and the position.
  constructor(playback, controls, { title, artist }) {
    this.session = navigator.mediaSession;
    if (!this.session) return;
    this.playback = playback;
    this.session.metadata = new MediaMetadata({ title, artist });
    const handlers = {
      play: () => controls.play(),
      pause: () => controls.pause(),
      stop: () => controls.pause(),
      seekto: ({ seekTime }) => controls.seek(seekTime),
      seekbackward: ({ seekOffset }) => controls.seek(playback.seconds - (seekOffset || SKIP_SECONDS)),
      seekforward: ({ seekOffset }) => controls.seek(playback.seconds + (seekOffset || SKIP_SECONDS)),
      previoustrack: () => controls.previousSection(),
      nexttrack: () => controls.nextSection(),
    };
    for (const [action, handler] of Object.entries(handlers)) {
      try {
        this.session.setActionHandler(action, handler);
      } catch {
        // This browser does not know the action; the others still work.
      }
    }
    playback.addEventListener('statechange', () => this.update());
  }

  update() {
    this.session.playbackState = this.playback.state === 'paused' ? 'paused' : 'playing';
    const duration = this.playback.songFrames / this.playback.sampleRate;
    this.session.setPositionState?.({ duration, playbackRate: 1, position: Math.min(duration, this.playback.seconds) });
  }
}

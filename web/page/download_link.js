// The link that saves music.wav: the finished file at once, or, clicked
// before the background render is done, the file as soon as it is.

export class DownloadLink {
  constructor(song, link, label) {
    this.song = song;
    this.link = link;
    this.label = label;
    this.wanted = false;
    link.addEventListener('click', (event) => this.clicked(event));
    song.addEventListener('progress', () => this.showProgress());
    song.addEventListener('complete', () => this.offer());
    song.addEventListener('failed', () => {
      this.wanted = false;
      this.link.classList.remove('rendering');
      this.label.textContent = 'Rendering failed: try again';
    });
    if (song.isComplete) this.offer();
  }

  clicked(event) {
    if (this.link.dataset.ready) return; // the browser saves the finished file
    event.preventDefault();
    this.wanted = true;
    this.song.render();
    this.showProgress();
  }

  showProgress() {
    if (this.song.isComplete || !this.song.isRendering) return;
    const fraction = this.song.renderedFrames / this.song.songFrames;
    this.link.classList.add('rendering');
    this.link.style.setProperty('--progress', String(fraction));
    const text = `Rendering music.wav… ${Math.floor(100 * fraction)}%`;
    if (this.label.textContent !== text) this.label.textContent = text;
  }

  offer() {
    const { file } = this.song;
    this.link.href = URL.createObjectURL(new Blob([file], { type: 'audio/wav' }));
    this.link.dataset.ready = 'true';
    this.link.classList.remove('rendering');
    this.link.style.setProperty('--progress', '0');
    this.label.textContent = `Save music.wav (${(file.byteLength / 1e6).toFixed(1)} MB)`;
    if (this.wanted) {
      this.wanted = false;
      this.link.click();
    }
  }
}

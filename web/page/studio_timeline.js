// The edited song's sections as buttons on one line, with the playhead over
// them. A click plays from a section and selects it; Shift and a click
// selects every section from the last one chosen to this one. The loop
// toggle repeats the selected sections (the one under the playhead when none
// is selected). What to play is the studio's.
import { formatTime, sectionHue } from './timeline.js';

export class StudioTimeline {
  // `playFrom(position)` starts playback at an order position; `loopChanged()`
  // follows a change of `loop` while it matters.
  constructor({ sections, playhead, loop, loopLabel }, { playFrom, loopChanged }) {
    this.container = sections;
    this.playhead = playhead;
    this.loopButton = loop;
    this.loopLabel = loopLabel;
    this.playFrom = playFrom;
    this.loopChanged = loopChanged;
    this.sections = [];
    this.songFrames = 1;
    this.sampleRate = 1;
    this.selection = null; // [first, last] section indices
    this.anchor = 0;
    this.looping = false;
    this.current = -1;
    this.shape = '';
    loop.addEventListener('click', () => this.toggleLoop());
  }

  // Builds the sections anew when an edit changed them.
  setTimeline({ sections, songFrames, sampleRate }) {
    this.songFrames = songFrames;
    this.sampleRate = sampleRate;
    const shape = JSON.stringify(sections);
    if (shape === this.shape) return;
    this.shape = shape;
    this.sections = sections;
    this.current = -1;
    if (this.selection && this.selection[1] >= sections.length) this.selection = null;
    this.buttons = sections.map((section, i) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'section';
      button.style.flexGrow = String(Math.max(1, section.endFrame - section.startFrame));
      button.style.setProperty('--hue', String(sectionHue(i, sections.length)));
      button.title = `Play ${section.name}, from ${formatTime(section.startFrame / sampleRate)} (Shift: select up to here)`;
      button.setAttribute(
        'aria-label',
        `${section.name}, positions ${section.firstPosition} to ${section.lastPosition}`,
      );
      const label = document.createElement('span');
      label.textContent = section.name;
      button.append(label);
      button.addEventListener('click', (event) => this.chosen(i, event.shiftKey));
      return button;
    });
    this.container.replaceChildren(...this.buttons);
    this.loopButton.disabled = sections.length === 0;
    this.showSelection();
  }

  // The loop to play, or null.
  get loop() {
    if (!this.looping || !this.selection) return null;
    return {
      firstPosition: this.sections[this.selection[0]].firstPosition,
      lastPosition: this.sections[this.selection[1]].lastPosition,
    };
  }

  chosen(index, extend) {
    if (extend) {
      this.selection = [Math.min(this.anchor, index), Math.max(this.anchor, index)];
    } else {
      this.selection = [index, index];
      this.anchor = index;
    }
    this.showSelection();
    if (extend && !this.looping) return;
    this.playFrom(this.loop?.firstPosition ?? this.sections[index].firstPosition);
  }

  toggleLoop() {
    this.looping = !this.looping;
    if (this.looping && !this.selection) {
      const here = Math.max(0, this.current);
      this.selection = [here, here];
      this.anchor = here;
    }
    this.showSelection();
    this.loopChanged();
  }

  showSelection() {
    this.buttons?.forEach((button, i) => {
      const selected = this.selection !== null && i >= this.selection[0] && i <= this.selection[1];
      button.classList.toggle('selected', selected);
      button.setAttribute('aria-pressed', String(selected));
    });
    this.loopButton.setAttribute('aria-pressed', String(this.looping));
    const loop = this.loop;
    let text = 'Loop the selected sections';
    if (loop) {
      const [first, last] = this.selection;
      const names =
        first === last ? this.sections[first].name : `${this.sections[first].name} to ${this.sections[last].name}`;
      text = `Looping ${names}`;
    }
    if (this.loopLabel.textContent !== text) this.loopLabel.textContent = text;
  }

  // Where playback is; returns the name of the section there.
  show(frame) {
    const fraction = Math.min(1, Math.max(0, frame / this.songFrames));
    this.playhead.style.transform = `translateX(${(fraction * this.playhead.parentElement.clientWidth).toFixed(1)}px)`;
    const index = this.sections.findIndex((section) => frame >= section.startFrame && frame < section.endFrame);
    if (index !== this.current) {
      this.buttons?.[this.current]?.classList.remove('current');
      this.buttons?.[index]?.classList.add('current');
      this.current = index;
    }
    return index >= 0 ? this.sections[index].name : '';
  }
}

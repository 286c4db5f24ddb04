// The song's sections side by side on one line, built from the timeline that
// the song compiler writes at build time, over a seek bar that shows how far
// the background render has got. A click on a section plays from its start;
// a click on the bar or a key on it (arrows, Page Up/Down for sections, Home,
// End) moves the position. What to do with a chosen time is the page's.

const ARROW_STEP_SECONDS = 5;

export class Timeline {
  // `seekTo(seconds, { play })`: play is true where the listener chose a
  // section to hear, false where only the position moved.
  constructor({ sections: container, bar, rendered, playhead }, sections, songSeconds, seekTo) {
    this.bar = bar;
    this.renderedFill = rendered;
    this.playhead = playhead;
    this.seekTo = seekTo;
    // The last section keeps sounding until the song's final echoes end.
    this.sections = sections.map((section, i) => ({
      name: section.name,
      start: section.start,
      end: i === sections.length - 1 ? songSeconds : section.end,
    }));
    this.songSeconds = songSeconds;
    this.elements = this.sections.map((section, i) => {
      const element = document.createElement('div');
      element.className = 'section';
      element.style.flexGrow = String(section.end - section.start);
      element.style.setProperty('--hue', String(sectionHue(i, this.sections.length)));
      element.title = `Play ${section.name}, from ${formatTime(section.start)}`;
      element.addEventListener('click', () => this.seekTo(section.start, { play: true }));
      const label = document.createElement('span');
      label.textContent = section.name;
      element.append(label);
      container.append(element);
      return element;
    });
    bar.setAttribute('aria-valuemax', String(Math.round(songSeconds)));
    bar.addEventListener('click', (event) => {
      const box = bar.getBoundingClientRect();
      this.seekTo(this.songSeconds * Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)), { play: false });
    });
    bar.addEventListener('keydown', (event) => this.keyDown(event));
    this.current = -1;
    this.seconds = 0;
    this.show(0);
  }

  // The section at a time, or -1 outside the song.
  sectionAt(seconds) {
    return this.sections.findIndex((section) => seconds >= section.start && seconds < section.end);
  }

  keyDown(event) {
    const here = this.seconds;
    const section = Math.max(0, this.sectionAt(here));
    // Page Up goes back to the start of this section, or of the one before
    // it when the position is already at the start.
    const sectionBefore = here - this.sections[section].start > 1 ? section : Math.max(0, section - 1);
    const targets = {
      ArrowLeft: here - ARROW_STEP_SECONDS,
      ArrowDown: here - ARROW_STEP_SECONDS,
      ArrowRight: here + ARROW_STEP_SECONDS,
      ArrowUp: here + ARROW_STEP_SECONDS,
      PageUp: this.sections[sectionBefore].start,
      PageDown: this.sections[Math.min(this.sections.length - 1, section + 1)].start,
      Home: 0,
      End: this.songSeconds,
    };
    if (!(event.key in targets)) return;
    event.preventDefault();
    this.seekTo(Math.min(this.songSeconds, Math.max(0, targets[event.key])), { play: false });
  }

  // Where the song is; returns the name of the section there.
  show(seconds) {
    this.seconds = seconds;
    const fraction = Math.min(1, Math.max(0, seconds / this.songSeconds));
    // A transform moves the playhead without laying out the page again.
    this.playhead.style.transform = `translateX(${(fraction * this.playhead.parentElement.clientWidth).toFixed(1)}px)`;
    const index = this.sectionAt(seconds);
    if (index !== this.current) {
      this.elements[this.current]?.classList.remove('current');
      this.elements[index]?.classList.add('current');
      this.current = index;
    }
    const name = index >= 0 ? this.sections[index].name : '';
    const whole = String(Math.floor(seconds));
    if (this.bar.getAttribute('aria-valuenow') !== whole) {
      this.bar.setAttribute('aria-valuenow', whole);
      this.bar.setAttribute('aria-valuetext', `${formatTime(seconds)}${name ? `, ${name}` : ''}`);
    }
    return name;
  }

  // How much of the song the background render has made, 0 to 1.
  showRendered(fraction) {
    this.renderedFill.style.transform = `scaleX(${fraction})`;
  }
}

// Dusk colours from violet through rose to amber across the song.
export function sectionHue(index, count) {
  return Math.round(265 + (index / Math.max(1, count - 1)) * 130) % 360;
}

export function formatTime(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

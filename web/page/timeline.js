// The song's sections side by side on one line with a playhead, built from
// the timeline that the song compiler writes at build time.

export class Timeline {
  constructor(container, playhead, sections, songSeconds) {
    this.playhead = playhead;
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
      element.style.setProperty('--hue', String(this.hueOf(i)));
      element.title = `${section.name}, from ${formatTime(section.start)}`;
      const label = document.createElement('span');
      label.textContent = section.name;
      element.append(label);
      container.append(element);
      return element;
    });
    this.current = -1;
    this.show(0);
  }

  // Dusk colours from violet through rose to amber across the song.
  hueOf(index) {
    return Math.round(265 + (index / Math.max(1, this.sections.length - 1)) * 130) % 360;
  }

  // The section at a time, or -1 outside the song.
  sectionAt(seconds) {
    return this.sections.findIndex((section) => seconds >= section.start && seconds < section.end);
  }

  show(seconds) {
    const fraction = Math.min(1, Math.max(0, seconds / this.songSeconds));
    // A transform moves the playhead without laying out the page again.
    this.playhead.style.transform = `translateX(${(fraction * this.playhead.parentElement.clientWidth).toFixed(1)}px)`;
    const index = this.sectionAt(seconds);
    if (index !== this.current) {
      this.elements[this.current]?.classList.remove('current');
      this.elements[index]?.classList.add('current');
      this.current = index;
    }
    return index >= 0 ? this.sections[index].name : '';
  }
}

export function formatTime(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

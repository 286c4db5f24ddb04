// The listening view and the studio, one shown at a time. The address says
// which (#studio), so that a reload, a link or the browser's Back keeps it.

const STUDIO_HASH = '#studio';

export class Views {
  // `shown(name)` is told 'listening' or 'studio' each time one is shown,
  // the first time included.
  constructor({ listening, studio }, shown) {
    this.listening = listening;
    this.studio = studio;
    this.shown = shown;
    addEventListener('hashchange', () => this.show());
    this.show();
  }

  get current() {
    return location.hash === STUDIO_HASH ? 'studio' : 'listening';
  }

  show() {
    const name = this.current;
    this.listening.hidden = name !== 'listening';
    this.studio.hidden = name !== 'studio';
    this.shown(name);
  }
}

// Whether keys pressed on `target` type text, where Space is a character.
export function isTyping(target) {
  return (
    target.isContentEditable ||
    target.tagName === 'TEXTAREA' ||
    target.tagName === 'SELECT' ||
    (target.tagName === 'INPUT' && !['range', 'checkbox', 'radio', 'button'].includes(target.type))
  );
}

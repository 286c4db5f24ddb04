// The song folder's files as a list of buttons: the open one marked, and
// beside each name whether it is edited and whether the compiler found an
// error in it. Choosing a file is the studio's.

export class FileList {
  constructor(list, paths, choose) {
    this.buttons = new Map();
    let group = null;
    for (const path of paths) {
      const slash = path.lastIndexOf('/');
      const folder = slash >= 0 ? path.slice(0, slash + 1) : '';
      if (folder !== group) {
        group = folder;
        if (folder) {
          const heading = document.createElement('li');
          heading.className = 'folder';
          heading.textContent = folder;
          list.append(heading);
        }
      }
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'file';
      button.dataset.path = path;
      const name = document.createElement('span');
      name.textContent = path.slice(slash + 1);
      const marks = document.createElement('span');
      marks.className = 'marks';
      button.append(name, marks);
      button.addEventListener('click', () => choose(path));
      item.append(button);
      list.append(item);
      this.buttons.set(path, button);
    }
  }

  showOpen(path) {
    for (const [each, button] of this.buttons) {
      if (each === path) button.setAttribute('aria-current', 'true');
      else button.removeAttribute('aria-current');
    }
  }

  // `edited(path)` and `errors(path)` (a count) say what to mark.
  showMarks(edited, errors) {
    for (const [path, button] of this.buttons) {
      const marks = [];
      if (errors(path) > 0) marks.push(errors(path) === 1 ? '1 error' : `${errors(path)} errors`);
      if (edited(path)) marks.push('edited');
      button.classList.toggle('edited', edited(path));
      button.classList.toggle('erroneous', errors(path) > 0);
      const text = marks.join(', ');
      const label = button.querySelector('.marks');
      if (label.textContent !== text) label.textContent = text;
    }
  }
}

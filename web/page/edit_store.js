// The studio's edits kept in the browser's IndexedDB, so that a reload or a
// later visit finds them. Only the files that differ from the original are
// kept, under a fingerprint of the original: edits made to one build of the
// song are never laid over another's files.
import { fingerprintOf } from './song_store.js';

const DATABASE = 'nightjar-studio';
const STORE = 'edits';

function request(operation) {
  return new Promise((resolve, reject) => {
    operation.onsuccess = () => resolve(operation.result);
    operation.onerror = () => reject(operation.error);
  });
}

function finished(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = resolve;
    transaction.onabort = () => reject(transaction.error);
  });
}

export class EditStore {
  // Resolves to null where the browser keeps nothing (private windows may
  // refuse IndexedDB): the edits then last as long as the page.
  static async open(originalFiles) {
    try {
      const opening = indexedDB.open(DATABASE, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore(STORE);
      const key = fingerprintOf(new TextEncoder().encode(JSON.stringify(originalFiles)));
      return new EditStore(await request(opening), key);
    } catch (failure) {
      console.warn(`The studio's edits will not be kept: ${failure?.message ?? failure}`);
      return null;
    }
  }

  constructor(database, key) {
    this.database = database;
    this.key = key;
  }

  // The edited files, {path: text}, or an empty object.
  async load() {
    const stored = await request(this.database.transaction(STORE).objectStore(STORE).get(this.key));
    return stored && typeof stored === 'object' ? stored : {};
  }

  // Keeps these edited files and no others: an edit of another original
  // has nothing left to apply to.
  async save(editedFiles) {
    const transaction = this.database.transaction(STORE, 'readwrite');
    const store = transaction.objectStore(STORE);
    store.clear();
    if (Object.keys(editedFiles).length > 0) store.put(editedFiles, this.key);
    await finished(transaction);
  }
}

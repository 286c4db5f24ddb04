// The rendered music.wav kept in the browser's IndexedDB, under a fingerprint
// of the module that rendered it: a reload plays and saves it without
// rendering again, and a rebuilt module never meets an old file.

const DATABASE = 'nightjar';
const STORE = 'rendered-songs';

// FNV-1a over the module's bytes: the module is the song, so equal bytes
// render an equal file. Not a defence against anyone, only a name.
export function fingerprintOf(bytes) {
  const view = new Uint8Array(bytes);
  let hash = 0x811c9dc5;
  for (const byte of view) hash = Math.imul(hash ^ byte, 0x01000193);
  return `${view.length}-${(hash >>> 0).toString(16)}`;
}

function request(operation) {
  return new Promise((resolve, reject) => {
    operation.onsuccess = () => resolve(operation.result);
    operation.onerror = () => reject(operation.error);
  });
}

export class SongStore {
  // Resolves to null where the browser keeps nothing (private windows may
  // refuse IndexedDB): the page then renders on every visit.
  static async open() {
    try {
      const opening = indexedDB.open(DATABASE, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore(STORE);
      return new SongStore(await request(opening));
    } catch (failure) {
      console.warn(`The rendered song will not be kept: ${failure?.message ?? failure}`);
      return null;
    }
  }

  constructor(database) {
    this.database = database;
  }

  // The stored file's bytes, or null.
  async load(fingerprint) {
    const stored = await request(this.database.transaction(STORE).objectStore(STORE).get(fingerprint));
    return stored instanceof ArrayBuffer ? stored : null;
  }

  // Keeps only this file: an older module's render is of no further use.
  async save(fingerprint, file) {
    const transaction = this.database.transaction(STORE, 'readwrite');
    const store = transaction.objectStore(STORE);
    store.clear();
    store.put(file, fingerprint);
    await new Promise((resolve, reject) => {
      transaction.oncomplete = resolve;
      transaction.onabort = () => reject(transaction.error);
    });
  }
}

// The web page in a real browser: Debian's chromium, headless, driven through
// playwright-core, checked against the terminal player's music.wav.
//  - Where the page cannot play (opened from a file, a non-secure origin, no
//    AudioWorklet) it says what to do; after a failed start, Play recovers.
//  - By keyboard alone: Space plays, pauses and plays again, focus stays on
//    Play, and what the worklet played across the pause is music.wav sample
//    for sample.
//  - A section clicked, or keys on the seek bar, play from there exactly as
//    music.wav does, whether or not the background render had got there.
//  - The rendered file is saved byte for byte; after a reload it comes from
//    the browser's storage, without a render, and plays from there.
//  - The page's text reads at 4.5:1 against its background; on a phone the
//    current section's name and a one-line clock show, and the download is
//    on the first screen.
// Chromium's underrun counters and the render speed are printed, not judged:
// they depend on how busy the machine is.
//
// node page_test.mjs SITE_DIR REFERENCE_WAV SCREENSHOT_PNG
import { readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, openPageKeepingErrors, serveSite, siteFile } from './site_server.mjs';
import { textContrasts } from './text_contrast.mjs';
import { check, exitOnFailures } from './checks.mjs';

const [siteDir, referencePath, screenshotPath] = process.argv.slice(2);
const SAMPLE_RATE = 44100;
const CAPTURE_SECONDS = 6;
const SMALLEST_SCREENSHOT_BYTES = 40000;
const RENDER_TIMEOUT_MS = 900000;
const SOUND_TIMEOUT_MS = 300000;
const SMALLEST_CONTRAST = 4.5;

// Where two runs of 16-bit stereo frames first differ, as a readable line.
function firstDifference(actual, expected) {
  if (actual.length !== expected.length) return `${actual.length / 2} frames instead of ${expected.length / 2}`;
  let differing = 0;
  let first = -1;
  for (let i = 0; i < actual.length; ++i) {
    if (actual[i] !== expected[i]) {
      differing += 1;
      if (first < 0) first = i;
    }
  }
  if (first < 0) return null;
  const frame = first >> 1;
  return (
    `${differing} of ${actual.length} samples differ, the first at frame ${frame} (${(frame / SAMPLE_RATE).toFixed(4)} s, ` +
    `${first & 1 ? 'right' : 'left'}): ${actual[first]} instead of ${expected[first]}`
  );
}

const reference = await readFile(referencePath);
const referenceFrames = new Int16Array(reference.buffer, reference.byteOffset + 44, (reference.length - 44) / 2);
const sections = JSON.parse(await readFile(join(siteDir, 'timeline.json'), 'utf8')).sections;
const sectionFrame = (name) => Math.round(sections.find((section) => section.name === name).start * SAMPLE_RATE);
const server = await serveSite(siteDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchBrowser();

// A page that keeps its console errors, the audio contexts it makes (for
// Chromium's underrun counters) and a count of the workers it starts.
async function openPage(context, viewport) {
  const page = await openPageKeepingErrors(context, viewport);
  await page.addInitScript(() => {
    window.audioContexts = [];
    window.workersStarted = 0;
    if (window.AudioContext) {
      window.AudioContext = class extends window.AudioContext {
        constructor(...options) {
          super(...options);
          window.audioContexts.push(this);
        }
      };
    }
    window.Worker = class extends window.Worker {
      constructor(...options) {
        super(...options);
        window.workersStarted += 1;
      }
    };
  });
  return page;
}

// Forgets the last capture, does `action`, and returns the worklet's next one.
async function captureAfter(page, action) {
  await page.evaluate(() => delete document.documentElement.dataset.captured);
  await action();
  await page.waitForFunction(() => document.documentElement.dataset.captured, null, {
    timeout: SOUND_TIMEOUT_MS,
    polling: 200,
  });
  const [startFrame] = (await page.evaluate(() => document.documentElement.dataset.captured)).split(':').map(Number);
  const bytes = Buffer.from(
    await page.evaluate(() => {
      const view = new Uint8Array(window.capturedPcm.buffer);
      let text = '';
      for (let i = 0; i < view.length; i += 0x8000) text += String.fromCharCode(...view.subarray(i, i + 0x8000));
      return btoa(text);
    }),
    'base64',
  );
  return { startFrame, frames: new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2) };
}

function checkPlayed({ startFrame, frames }, what, expectedStart = startFrame) {
  check(startFrame === expectedStart, `${what} starts at frame ${expectedStart}`, `frame ${startFrame}`);
  const expected = referenceFrames.subarray(2 * startFrame, 2 * startFrame + frames.length);
  const difference = firstDifference(frames, expected);
  check(
    difference === null,
    `${what}: ${CAPTURE_SECONDS} s equal music.wav from there sample for sample`,
    difference ?? '',
  );
}

const state = (page) => page.getAttribute('#player', 'data-state');
const waitForState = (page, wanted) =>
  page.waitForFunction((s) => document.getElementById('player').dataset.state === s, wanted, {
    timeout: SOUND_TIMEOUT_MS,
  });
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? '');
const status = (page) => page.textContent('#status');

async function underruns(page, when) {
  const stats = await page.evaluate(() => window.audioContexts.map((context) => context.playbackStats?.toJSON?.()));
  for (const counted of stats) {
    if (!counted) continue;
    console.log(
      `     underruns ${when}: ${counted.underrunEvents} (${(1000 * counted.underrunDuration).toFixed(0)} ms) ` +
        `in ${counted.totalDuration.toFixed(1)} s of output`,
    );
  }
}

async function downloadedFile(page) {
  const downloading = page.waitForEvent('download', { timeout: RENDER_TIMEOUT_MS });
  await page.click('#download');
  const download = await downloading;
  return { name: download.suggestedFilename(), file: await readFile(await download.path()) };
}

async function failureCases() {
  const context = await browser.newContext();
  const cases = [
    {
      what: 'opened from a file',
      url: pathToFileURL(resolve(siteDir, 'index.html')).href,
      says: /serve this folder with scripts\/web --serve/,
    },
    {
      what: 'a non-secure origin',
      url: 'http://nightjar.test/index.html',
      says: /secure pages.*https server/,
      set: (page) =>
        page.route('http://nightjar.test/**', async (route) =>
          route.fulfill(await siteFile(siteDir, new URL(route.request().url()).pathname)),
        ),
    },
    {
      what: 'a browser without AudioWorklet',
      url: `${origin}/index.html`,
      says: /has no AudioWorklet/,
      set: (page) =>
        page.addInitScript(() => {
          delete window.AudioWorkletNode;
          delete BaseAudioContext.prototype.audioWorklet;
        }),
    },
    {
      // As a dropped connection would.
      what: 'the worklet failing to load once',
      url: `${origin}/index.html`,
      says: /could not start.*Play tries again/,
      play: true,
      set: (page) =>
        page.addInitScript(() => {
          const addModule = AudioWorklet.prototype.addModule;
          let refusals = 1;
          AudioWorklet.prototype.addModule = function (...options) {
            if (refusals-- > 0)
              return Promise.reject(new DOMException("Unable to load a worklet's module.", 'AbortError'));
            return addModule.apply(this, options);
          };
        }),
    },
  ];
  for (const { what, url, says, set, play } of cases) {
    const page = await context.newPage();
    await set?.(page);
    await page.goto(url);
    if (play) {
      await page.locator('#play:not([disabled])').waitFor();
      await page.click('#play');
      await page.waitForFunction(() => /could not/.test(document.getElementById('status').textContent));
    } else {
      await page.waitForFunction(() => document.getElementById('player').dataset.state === 'unplayable');
    }
    const told = await status(page);
    check(says.test(told), `${what}: the page says what to do`, told);
    if (play) {
      await page.click('#play');
      const recovered = await waitForState(page, 'playing').then(
        () => true,
        () => false,
      );
      check(recovered, `${what}: Play then plays`, await status(page));
    } else {
      check(await page.isDisabled('#play'), `${what}: Play is off`);
    }
    await page.close();
  }
  await context.close();
}

async function listening() {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await openPage(context, { width: 1280, height: 800 });
  await page.goto(`${origin}/index.html?capture=${CAPTURE_SECONDS}`);
  await page.locator('#play:not([disabled])').waitFor();

  // Keyboard only, with a pause two seconds in.
  const fromTheTop = await captureAfter(page, async () => {
    await page.keyboard.press('Tab');
    check((await focusedId(page)) === 'play', 'Tab reaches Play first');
    await page.keyboard.press('Space');
    await waitForState(page, 'playing');
    check((await focusedId(page)) === 'play', 'focus stays on Play while the instruments build and the song plays');
    await page.waitForFunction(() => document.getElementById('elapsed').textContent >= '0:02', null, {
      timeout: SOUND_TIMEOUT_MS,
    });
    await page.keyboard.press('Space');
    check((await state(page)) === 'paused', 'Space pauses');
    const silent = await page
      .waitForFunction(() => document.getElementById('meter').dataset.level === '0', null, {
        timeout: SOUND_TIMEOUT_MS,
      })
      .then(
        () => true,
        () => false,
      );
    check(silent, 'the pause is silent');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    check((await state(page)) !== 'paused', 'Space plays again with nothing focused');
    check((await page.evaluate(() => window.scrollY)) === 0, 'Space does not scroll the page');
  });
  checkPlayed(fromTheTop, 'play, pause and resume from the top', 0);
  await underruns(page, 'building the instruments and playing');

  // A section far ahead of the render when clicked, then the seek bar's keys
  // from a paused position.
  const fromSection = await captureAfter(page, () => page.click('.section:nth-child(7)'));
  checkPlayed(fromSection, `the section "${sections[6].name}" clicked`, sectionFrame(sections[6].name));
  await page.keyboard.press('Space');
  await page.focus('#seek');
  await page.keyboard.press('PageUp');
  await page.keyboard.press('PageUp');
  await page.keyboard.press('ArrowRight');
  const fromKeys = await captureAfter(page, () => page.keyboard.press('Space'));
  checkPlayed(
    fromKeys,
    `Page Up twice and the right arrow on the seek bar`,
    sectionFrame(sections[5].name) + 5 * SAMPLE_RATE,
  );

  await page.waitForFunction(
    (frames) => Number(document.documentElement.dataset.renderedFrames) === frames,
    referenceFrames.length / 2,
    { timeout: RENDER_TIMEOUT_MS, polling: 1000 },
  );
  console.log(`     ${await page.textContent('#speed')}`);
  await underruns(page, 'with the whole song rendered beside playback');
  const rendered = await downloadedFile(page);
  check(rendered.name === 'music.wav', 'the page offers music.wav', rendered.name);
  check(
    rendered.file.equals(reference),
    "the rendered music.wav equals the terminal player's byte for byte",
    `${rendered.file.length} bytes`,
  );

  // Another visit: nothing renders, and the stored song plays and saves.
  await page.waitForFunction(() => document.documentElement.dataset.songStored === 'true', null, {
    timeout: SOUND_TIMEOUT_MS,
  });
  await page.reload();
  await page.locator('#play:not([disabled])').waitFor();
  check(
    (await page.evaluate(() => document.documentElement.dataset.songSource)) === 'storage',
    "after a reload the song comes from the browser's storage",
  );
  check(
    (await page.getAttribute('#download', 'data-ready')) === 'true',
    'after a reload music.wav is ready to save at once',
  );
  const stored = await downloadedFile(page);
  check(stored.file.equals(reference), "the stored music.wav equals the terminal player's byte for byte");
  const fromStorage = await captureAfter(page, () => page.click('.section:nth-child(4)'));
  checkPlayed(fromStorage, `the section "${sections[3].name}" played from storage`, sectionFrame(sections[3].name));
  check((await page.evaluate(() => window.workersStarted)) === 0, 'after a reload no render worker starts');
  await underruns(page, 'playing the stored song');
  const media = await page.evaluate(() => ({
    title: navigator.mediaSession.metadata?.title,
    state: navigator.mediaSession.playbackState,
  }));
  check(
    media.title === 'Dusk Churr' && media.state === 'playing',
    'the lock screen and media keys know the song and that it plays',
    `${media.title}, ${media.state}`,
  );

  // Tall enough for the whole card, as the README shows it.
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.screenshot({ path: screenshotPath });
  const screenshot = await readFile(screenshotPath);
  check(
    screenshot.length > SMALLEST_SCREENSHOT_BYTES,
    'a screenshot of the playing page',
    `${screenshotPath}, ${screenshot.length} bytes`,
  );
  const contrasts = await page.evaluate(textContrasts);
  const poor = contrasts.filter(({ ratio }) => ratio < SMALLEST_CONTRAST);
  check(
    poor.length === 0,
    `all ${contrasts.length} texts reach ${SMALLEST_CONTRAST}:1 against their background`,
    poor.map(({ text, ratio }) => `"${text}" ${ratio.toFixed(2)}:1`).join(', '),
  );
  check(page.errors.length === 0, 'no errors in the console', page.errors.join(' | '));

  await phone(context);
  await context.close();
}

// In the listening context, so that the song is stored already.
async function phone(context) {
  const page = await openPage(context, { width: 390, height: 844 });
  await page.goto(`${origin}/index.html`);
  await page.locator('#play:not([disabled])').waitFor();
  await page.click('.section:nth-child(5)');
  await waitForState(page, 'playing');
  const name = await page.locator('#section-name').evaluate((p) => ({
    text: p.textContent,
    whole: p.scrollWidth <= p.clientWidth,
    shown: p.getBoundingClientRect().height > 0,
  }));
  check(
    name.text === sections[4].name && name.whole && name.shown,
    "on a phone the current section's name shows whole",
    name.text,
  );
  const clockLines = await page
    .locator('#player .clock')
    .evaluate((clock) => clock.getBoundingClientRect().height / parseFloat(getComputedStyle(clock).lineHeight));
  check(clockLines < 1.5, 'on a phone the clock takes one line', `${clockLines.toFixed(2)} lines`);
  const download = await page.locator('#download').boundingBox();
  check(
    download.y + download.height <= 844,
    'on a phone the download is on the first screen',
    `ends at ${download.y + download.height} px`,
  );
  check(page.errors.length === 0, 'no errors in the console on a phone', page.errors.join(' | '));
  await page.close();
}

try {
  await failureCases();
  await listening();
} finally {
  await browser.close();
  server.close();
}
exitOnFailures();

// The web page in a real browser: Debian's chromium, headless, driven through
// playwright-core. It plays the song and checks it against the terminal
// player's music.wav: the worklet's first 20 s sample for sample, the page's
// own music.wav byte for byte over its first 30 s; then that Stop silences
// the output, that nothing was logged as an error, and that a screenshot of
// the playing page was taken. The page's render speed is printed.
//
// node page_test.mjs SITE_DIR REFERENCE_WAV SCREENSHOT_PNG
import { createServer } from 'node:http';
import { readFile, writeFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const [siteDir, referencePath, screenshotPath] = process.argv.slice(2);
const HEADER_BYTES = 44;
const BYTES_PER_SECOND = 176400;
const CAPTURE_SECONDS = 20;
const FILE_SECONDS = 30;
const SMALLEST_SCREENSHOT_BYTES = 40000;

// Flags for a closed network and no desktop: nothing may try to reach out,
// and the song may play without a click first.
const CHROMIUM_FLAGS = [
  '--autoplay-policy=no-user-gesture-required',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

function serve(root) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname));
    try {
      const body = await readFile(join(root, path === '/' ? 'index.html' : path));
      response.writeHead(200, { 'content-type': MIME_TYPES[extname(path)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const failures = [];
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) failures.push(what);
}

// Where two runs of 16-bit stereo frames first differ, as a readable line.
function firstDifference(actual, expected) {
  const count = Math.min(actual.length, expected.length);
  let differing = 0;
  let first = -1;
  for (let i = 0; i < count; ++i) {
    if (actual[i] !== expected[i]) {
      differing += 1;
      if (first < 0) first = i;
    }
  }
  if (first < 0) return null;
  const frame = first >> 1;
  return `${differing} of ${count} samples differ, the first at frame ${frame} (${(frame / 44100).toFixed(4)} s, ` +
    `${first & 1 ? 'right' : 'left'}): ${actual[first]} instead of ${expected[first]}`;
}

const reference = await readFile(referencePath);
const server = await serve(siteDir);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS });
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 900 }, acceptDownloads: true });
  const errors = [];
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(error.message));

  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?capture=${CAPTURE_SECONDS}`);
  await page.locator('#play:not([disabled])').waitFor();
  await page.click('#play');
  await page.waitForFunction(() => document.documentElement.dataset.captured, null, { timeout: 300000, polling: 500 });
  const levelWhilePlaying = Number(await page.getAttribute('#meter', 'data-level'));
  check(levelWhilePlaying > 0, 'the meter shows the song playing', `peak ${levelWhilePlaying.toFixed(3)}`);
  const captured = Buffer.from(await page.evaluate(() => {
    const bytes = new Uint8Array(window.capturedPcm.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }), 'base64');
  const capturedFrames = new Int16Array(captured.buffer, captured.byteOffset, captured.length / 2);
  const referenceFrames = new Int16Array(reference.buffer, reference.byteOffset + HEADER_BYTES, CAPTURE_SECONDS * 88200);
  check(capturedFrames.length === referenceFrames.length, `the worklet posted ${CAPTURE_SECONDS} s`,
    `${capturedFrames.length / 2} frames`);
  const liveDifference = firstDifference(capturedFrames, referenceFrames);
  check(liveDifference === null, `the worklet's first ${CAPTURE_SECONDS} s equal music.wav sample for sample`, liveDifference ?? '');
  console.log(`     ${await page.textContent('#speed')}`);

  await page.screenshot({ path: screenshotPath });
  const screenshot = await readFile(screenshotPath);
  check(screenshot.length > SMALLEST_SCREENSHOT_BYTES, 'a screenshot of the playing page', `${screenshotPath}, ${screenshot.length} bytes`);

  await page.click('#play');
  const silent = await page.waitForFunction(() => document.getElementById('meter').dataset.level === '0', null,
    { timeout: 5000 }).then(() => true, () => false);
  check(silent, 'Stop silences the output', silent ? '' : `peak still ${await page.getAttribute('#meter', 'data-level')}`);

  const downloading = page.waitForEvent('download', { timeout: 900000 });
  await page.click('#download');
  const download = await downloading;
  const file = await readFile(await download.path());
  check(download.suggestedFilename() === 'music.wav', 'the page offers music.wav', download.suggestedFilename());
  const fileBytes = HEADER_BYTES + FILE_SECONDS * BYTES_PER_SECOND;
  const header = file.subarray(0, HEADER_BYTES).equals(reference.subarray(0, HEADER_BYTES));
  check(header && file.length === reference.length, 'its header and length are those of music.wav', `${file.length} bytes`);
  const fileDifference = firstDifference(
    new Int16Array(file.buffer, file.byteOffset + HEADER_BYTES, (fileBytes - HEADER_BYTES) / 2),
    new Int16Array(reference.buffer, reference.byteOffset + HEADER_BYTES, (fileBytes - HEADER_BYTES) / 2));
  check(fileDifference === null, `its first ${FILE_SECONDS} s equal music.wav byte for byte`, fileDifference ?? '');
  console.log(`     ${await page.textContent('#speed')}`);

  check(errors.length === 0, 'no errors in the console', errors.join(' | '));
} finally {
  await browser.close();
  server.close();
}
if (failures.length > 0) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}

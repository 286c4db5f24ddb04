// The page's studio in a real browser: Debian's chromium, headless, driven
// through playwright-core.
//  - A section clicked plays from there; a broken line typed into the
//    editor meanwhile: the compiler's error is shown at that line, the song
//    plays on, and the error goes once the line is taken out again.
//  - An edit is kept over a reload, a broken one too (the studio then opens
//    on its error), and "Back to the original" puts the original back, also
//    over a reload.
//  - The edited song's source downloaded as a zip, unpacked and rendered by
//    nightjar-tool, gives the same bytes as the studio's music.wav download,
//    and they differ from the original song's.
//  - Its texts read at 4.5:1 against their background, and Tab leaves the
//    editor; on a phone-sized screen nothing is wider than the screen; on a
//    non-secure origin the studio says what to do.
// The screenshot of the studio for the README is left at SCREENSHOT_PNG.
//
// node studio_view_test.mjs SITE_DIR NIGHTJAR_TOOL ORIGINAL_WAV WORK_DIR SCREENSHOT_PNG
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { launchBrowser, openPageKeepingErrors, serveSite, siteFile } from './site_server.mjs';
import { textContrasts } from './text_contrast.mjs';
import { check, exitOnFailures } from './checks.mjs';

const [siteDir, toolPath, originalWavPath, workDir, screenshotPath] = process.argv.slice(2);
const COMPILE_TIMEOUT_MS = 120000;
const RENDER_TIMEOUT_MS = 900000;
const SOUND_TIMEOUT_MS = 300000;
// "first drop", far enough in that the studio must build ahead to play it.
const PLAYED_SECTION = 3;
const SMALLEST_CONTRAST = 4.5;
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 900 };
// Where a pattern's note is edited: the first event line of this file.
const EDITED_FILE = 'patterns/kick.toml';
const NOTE_LINE = /^(\d+\s+\S+\s+)(\d+)(\s+\d+)$/;
// The editor takes typing in one go as one step of its history, the new line
// before it perhaps as another.
const MOST_UNDOS = 3;

const original = JSON.parse(await readFile(join(siteDir, 'song-files.json'), 'utf8'));
const originalLines = original[EDITED_FILE].split('\n');
const noteIndex = originalLines.findIndex((line) => NOTE_LINE.test(line));
// A softer note: a change that compiles and changes what is heard.
const editedNote = originalLines[noteIndex].replace(
  NOTE_LINE,
  (_, start, velocity, end) => `${start}${Math.max(1, Number(velocity) - 40)}${end}`,
);

const server = await serveSite(siteDir);
const studioUrl = `http://127.0.0.1:${server.address().port}/index.html#studio`;
const browser = await launchBrowser();

const waitForStudio = (page, state) =>
  page.waitForFunction((wanted) => document.getElementById('studio').dataset.state === wanted, state, {
    timeout: COMPILE_TIMEOUT_MS,
  });

async function openStudio(page) {
  await page.goto(studioUrl);
  await waitForStudio(page, 'ready');
}

async function openPage(context, viewport) {
  const page = await openPageKeepingErrors(context, viewport);
  await openStudio(page);
  return page;
}

// Puts the cursor at the end of a line (from 1) of the file, open in the editor.
async function goToLineEnd(page, path, line) {
  await page.click(`.file[data-path="${path}"]`);
  await page.click('.cm-content');
  await page.keyboard.press('Control+Home');
  for (let i = 1; i < line; ++i) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('End');
}

// The lines the editor shows (it lays out only those in view, near the top here).
const shownLines = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.cm-line')].map((line) => line.textContent));
// Whether the studio counts the file as edited: any difference from the original.
const markedEdited = async (page, path) => /edited/.test(await page.textContent(`.file[data-path="${path}"] .marks`));
const waitForErrors = (page, wanted) =>
  page.waitForFunction((n) => (document.getElementById('studio').dataset.errors === '0') === (n === 0), wanted, {
    timeout: COMPILE_TIMEOUT_MS,
  });
const waitForKept = (page, count) =>
  page.waitForFunction((n) => document.getElementById('studio').dataset.keptEdits === String(n), count, {
    timeout: COMPILE_TIMEOUT_MS,
  });

async function download(page, button) {
  const downloading = page.waitForEvent('download', { timeout: RENDER_TIMEOUT_MS });
  await page.click(button);
  const file = await downloading;
  return { name: file.suggestedFilename(), bytes: await readFile(await file.path()) };
}

const studioData = (page, name) => page.evaluate((key) => document.getElementById('studio').dataset[key], name);

// A section clicked plays from there, its name and the clock following.
async function playSection(page) {
  const section = page.locator('#studio-sections .section').nth(PLAYED_SECTION);
  const name = await section.textContent();
  await section.click();
  await page.waitForFunction((wanted) => document.getElementById('studio-section-name').textContent === wanted, name, {
    timeout: SOUND_TIMEOUT_MS,
  });
  check((await studioData(page, 'playback')) === 'playing', `the section "${name}" clicked plays, its name shown`);
  return name;
}

// Waits for the clock to move on from where it is now.
async function clockMoves(page) {
  const shown = await page.textContent('#studio-elapsed');
  return page
    .waitForFunction((from) => document.getElementById('studio-elapsed').textContent !== from, shown, {
      timeout: SOUND_TIMEOUT_MS,
    })
    .then(
      () => true,
      () => false,
    );
}

async function brokenLine(page) {
  const playing = await playSection(page);
  const line = noteIndex + 2;
  await goToLineEnd(page, EDITED_FILE, line - 1);
  await page.keyboard.press('Enter');
  await page.keyboard.type('this line is no song');
  await waitForErrors(page, 1);
  const shown = await page.evaluate(() => ({
    markedLines: [...document.querySelectorAll('.cm-gutterElement.cm-error-gutter')].map((e) => e.textContent),
    message: document.querySelector('.cm-error-message')?.textContent ?? '',
    listed: [...document.querySelectorAll('#studio-problems button')].map((e) => e.textContent),
  }));
  check(
    shown.markedLines.length === 1 && shown.markedLines[0] === String(line),
    `a broken line typed at ${EDITED_FILE}:${line}: the editor marks that line`,
    `marked: ${shown.markedLines.join(', ') || 'none'}`,
  );
  check(shown.message.length > 0, 'the error message shows under the line', shown.message);
  check(
    shown.listed.some((text) => text.startsWith(`${EDITED_FILE}:${line}: `)),
    'the errors list names the file and the line',
    shown.listed.join(' | '),
  );
  check(
    (await page.textContent('#studio-section-name')) === playing && (await clockMoves(page)),
    'the song plays on through the error',
  );
  await page.screenshot({ path: screenshotPath });
  const contrasts = await page.evaluate(textContrasts);
  const poor = contrasts.filter(({ ratio }) => ratio < SMALLEST_CONTRAST);
  check(
    poor.length === 0,
    `all ${contrasts.length} texts of the studio, the error's too, reach ${SMALLEST_CONTRAST}:1 against their background`,
    poor.map(({ text, ratio }) => `"${text}" ${ratio.toFixed(2)}:1`).join(', '),
  );
  await page.keyboard.press('Tab');
  check(
    !(await page.evaluate(() => document.activeElement.closest('.cm-editor'))),
    'Tab leaves the editor, so the keyboard reaches the rest',
  );
  await page.click('.cm-content');
  // Undone, the song compiles again.
  for (let i = 0; i < MOST_UNDOS && (await markedEdited(page, EDITED_FILE)); ++i) {
    await page.keyboard.press('Control+z');
  }
  await waitForErrors(page, 0);
  check(!(await markedEdited(page, EDITED_FILE)), 'undone, the file is the original again, and compiles');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Space');
  check((await studioData(page, 'playback')) === 'paused', 'Space pauses');
}

async function keptOverReload(page) {
  await goToLineEnd(page, EDITED_FILE, noteIndex + 1);
  await page.keyboard.press('Shift+Home');
  await page.keyboard.type(editedNote);
  await waitForKept(page, 1);
  await page.reload();
  await waitForStudio(page, 'ready');
  await page.click(`.file[data-path="${EDITED_FILE}"]`);
  const line = (await shownLines(page))[noteIndex];
  check(line === editedNote, 'after a reload the edit is still there', line);
  check(await markedEdited(page, EDITED_FILE), 'the file list marks the file as edited');
}

async function roundTrip(page) {
  const folder = await mkdtemp(join(workDir, 'studio-zip-'));
  try {
    const zip = await download(page, '#studio-zip');
    check(zip.name.endsWith('.zip'), 'the source downloads as a zip', zip.name);
    await writeFile(join(folder, zip.name), zip.bytes);
    const unpacked = join(folder, 'song');
    execFileSync('python3', ['-m', 'zipfile', '-e', join(folder, zip.name), unpacked]);
    const top = (await readdir(unpacked)).sort();
    check(
      JSON.stringify(top) === JSON.stringify(['instruments', 'patterns', 'song.toml']),
      'the zip holds song.toml, instruments/ and patterns/ at the top',
      top.join(', '),
    );
    const fromTool = join(folder, 'music.wav');
    execFileSync(toolPath, ['render', unpacked, '-o', fromTool], { stdio: 'inherit' });
    const wave = await download(page, '#studio-wave');
    check(wave.name === 'music.wav', 'the studio saves music.wav', wave.name);
    const rendered = await readFile(fromTool);
    check(
      wave.bytes.equals(rendered),
      "the studio's music.wav equals nightjar-tool's render of the zip byte for byte",
      `${wave.bytes.length} and ${rendered.length} bytes`,
    );
    check(!wave.bytes.equals(await readFile(originalWavPath)), "and is not the original song's music.wav");
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// With a broken line kept too, the studio opens on the error, and "Back to
// the original" brings back the song that plays.
async function backToOriginal(page) {
  await page.click('.file[data-path="song.toml"]');
  await page.click('.cm-content');
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('this line is no song');
  await page.keyboard.press('Enter');
  await waitForKept(page, 2);
  await page.reload();
  await waitForStudio(page, 'uncompiled');
  const listed = await page.evaluate(() =>
    [...document.querySelectorAll('#studio-problems button')].map((e) => e.textContent),
  );
  check(
    listed.some((text) => text.startsWith('song.toml:1: ')),
    'a broken line kept over a reload: the studio opens on its error',
    listed.join(' | '),
  );
  check(await page.isDisabled('#studio-play'), 'and Play waits for a song that compiles');

  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#studio-original');
  await waitForKept(page, 0);
  await waitForStudio(page, 'ready');
  await page.click(`.file[data-path="${EDITED_FILE}"]`);
  const restored = (await shownLines(page))[noteIndex];
  check(
    restored === originalLines[noteIndex] && !(await markedEdited(page, EDITED_FILE)),
    '"Back to the original" puts the original back, and it compiles',
    restored,
  );
  await page.reload();
  await waitForStudio(page, 'ready');
  await page.click(`.file[data-path="${EDITED_FILE}"]`);
  check(
    (await shownLines(page))[noteIndex] === originalLines[noteIndex] && !(await markedEdited(page, EDITED_FILE)),
    'and after a reload it is still the original',
  );
}

// Where the browser refuses audio worklets, the studio says why at once.
async function nonSecureOrigin(context) {
  const page = await context.newPage();
  await page.route('http://nightjar.test/**', async (route) =>
    route.fulfill(await siteFile(siteDir, new URL(route.request().url()).pathname)),
  );
  await page.goto('http://nightjar.test/index.html#studio');
  await waitForStudio(page, 'unplayable');
  const told = await page.textContent('#studio-status');
  check(/secure pages.*https server/.test(told), 'on a non-secure origin the studio says what to do', told);
  await page.close();
}

async function phone(context) {
  const page = await openPage(context, PHONE);
  const widths = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    editor: document.querySelector('.cm-editor').getBoundingClientRect().right,
  }));
  check(
    widths.page <= PHONE.width && widths.editor <= PHONE.width,
    `on a ${PHONE.width}×${PHONE.height} screen nothing is wider than the screen`,
    `page ${widths.page} px, editor ends at ${widths.editor} px`,
  );
  check(page.errors.length === 0, 'no errors in the console on a phone', page.errors.join(' | '));
  await page.close();
}

try {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await openPage(context, DESKTOP);
  await brokenLine(page);
  await keptOverReload(page);
  await roundTrip(page);
  await backToOriginal(page);
  check(page.errors.length === 0, 'no errors in the console', page.errors.join(' | '));
  await phone(context);
  await nonSecureOrigin(context);
  await context.close();
} finally {
  await browser.close();
  server.close();
}
exitOnFailures();

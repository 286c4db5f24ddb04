// The studio's engine in a real browser (Debian's chromium, headless,
// through playwright-core): a StudioSession on a bare page plays the song
// from a position while a pattern's note ahead of the playhead and a
// patch value are edited, and then a line is broken. What the worklet
// played, captured without a break across every swap, must be the render of
// the source as it was up to each reported swap and of the edited source
// from there on, sample for sample; the broken line comes back as a
// diagnostic with its file and line, and changes nothing that is heard. The
// edited song's music.wav from renderWave is nightjar-tool's render of the
// same files, byte for byte. A loop of one position then plays each pass as
// the render's frames of it. Compile times, save-to-sound, what the studio's
// work cost the worker and whether the worklet ran dry are printed, not
// judged.
//
// node studio_test.mjs SITE_DIR NIGHTJAR_TOOL SONG_DIR REFERENCE_WAV WORK_DIR
import { spawnSync } from 'node:child_process';
import { cp, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { check, exitOnFailures } from './checks.mjs';
import { launchBrowser, openPageKeepingErrors, serveSite } from './site_server.mjs';

const [siteDir, toolPath, songDir, referencePath, workDir] = process.argv.slice(2);
const WAV_HEADER_BYTES = 44;
const FROM_POSITION = 4;
// The capture ends a second after both edits are heard, or after this long.
const CAPTURE_SECONDS = 120;
const CAPTURE_BEYOND_FRAMES = 44100;
const OTHER_SAMPLE_RATE = 48000;
const TIMEOUT_MS = Number(process.env.STUDIO_TEST_TIMEOUT_MS ?? 600000);
const PATTERN_FILE = 'patterns/hats.toml';
// hats-groove-ruff is first played at position 7; the edit softens its first note.
const PATTERN_EDIT = ['[hats-groove-ruff]\n# the groove with a ruff into the next phrase\nevents = """\n 0 C4    92 1'];
PATTERN_EDIT.push(PATTERN_EDIT[0].replace(' 0 C4    92 1', ' 0 C4    60 1'));
const PATCH_FILE = 'instruments/dusk-pad.toml';
const PATCH_EDIT = ['gain-1 = "0.8889 dB"', 'gain-1 = "0.5 dB"'];
const BREAK = ['events = """', 'events == """'];
// One order position of the groove, looped: every instrument's tail crosses
// its end, and none may be heard after the jump back. A pass is shorter than
// the render of the song up to it, which each jump back needs first. Two
// passes and this much of the third are compared.
const LOOP = { firstPosition: 6, lastPosition: 6 };
const LOOP_BEYOND_FRAMES = 22050;
// The pattern edit saved as shortly before its row as the lead allows:
// played from position 6, the note at position 7 row 0 changes again, the
// edit made when the playhead is the debounce, the lead and this much
// (each try a little more, should the row have gone by) before the row.
const SOON = { fromPosition: 6, position: 7, slackMilliseconds: [20, 60, 120] };
const soonEdit = (text, attempt) => replaced(text, [' 0 C4    60 1', ` 0 C4    ${61 + attempt} 1`], PATTERN_FILE);

// The bare page the session is driven on, served beside the site's files.
const HARNESS = '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><title>studio test</title>';

function replaced(text, [old, replacement], what) {
  if (!text.includes(old)) throw new Error(`${what} no longer holds ${JSON.stringify(old)}`);
  return text.replace(old, replacement);
}

const framesOf = (wav) =>
  new Int16Array(wav.buffer, wav.byteOffset + WAV_HEADER_BYTES, (wav.length - WAV_HEADER_BYTES) / 2);

// The edited song folder and nightjar-tool's render of it.
async function renderEdited(files, name) {
  const folder = join(workDir, name);
  await rm(folder, { recursive: true, force: true });
  await cp(songDir, folder, { recursive: true });
  for (const [path, text] of Object.entries(files)) await writeFile(join(folder, path), text);
  const output = join(workDir, `${name}.wav`);
  const run = spawnSync(toolPath, ['render', folder, '-o', output], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (run.status !== 0) throw new Error(`nightjar-tool render failed with status ${run.status}`);
  return readFile(output);
}

// Where two runs of 16-bit stereo samples first differ, or null.
function firstDifference(actual, expected) {
  if (actual.length !== expected.length) return `${actual.length / 2} frames instead of ${expected.length / 2}`;
  const first = actual.findIndex((sample, i) => sample !== expected[i]);
  return first < 0 ? null : `frame ${first >> 1}: ${actual[first]} instead of ${expected[first]}`;
}

// Runs in the page: opens the session, keeps its events, plays.
async function openAndPlay({ captureSeconds, fromPosition }) {
  const { StudioSession } = await import('./studio_session.js');
  const files = await (await fetch('song-files.json')).json();
  window.events = { diagnostics: [], heard: [], failed: [], dryFrames: [], dryRuns: 0, playing: false, jumps: 0 };
  const session = await StudioSession.open(files, undefined, { captureSeconds });
  window.session = session;
  session.addEventListener('diagnostics', ({ detail }) => window.events.diagnostics.push(detail));
  session.addEventListener('heard', ({ detail }) => window.events.heard.push(detail));
  session.addEventListener('failed', ({ detail }) => window.events.failed.push(detail.message));
  session.addEventListener('position', ({ detail }) => {
    window.events.playing ||= detail.playing;
    if (detail.frame < window.events.frame) window.events.jumps += 1;
    window.events.frame = detail.frame;
    if (detail.dryRuns > window.events.dryRuns) window.events.dryFrames.push(detail.frame);
    window.events.dryRuns = detail.dryRuns;
  });
  session.addEventListener('capture', ({ detail }) => {
    window.capture = detail;
  });
  session.play({ fromPosition });
  return { files, timeline: session.timeline };
}

const server = await serveSite(siteDir, { '/harness.html': HARNESS });
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchBrowser();
try {
  await mkdir(workDir, { recursive: true });
  const page = await openPageKeepingErrors(browser);
  if (process.env.STUDIO_TEST_CONSOLE) page.on('console', (message) => console.log('     page:', message.text()));
  await page.goto(`${origin}/harness.html`);
  const { files, timeline } = await page.evaluate(openAndPlay, {
    captureSeconds: CAPTURE_SECONDS,
    fromPosition: FROM_POSITION,
  });
  const waitFor = (predicate, argument) => page.waitForFunction(predicate, argument, { timeout: TIMEOUT_MS });
  const edit = async (path, text) => {
    const before = await page.evaluate(() => window.events.diagnostics.length);
    await page.evaluate(([p, t]) => window.session.edit(p, t), [path, text]);
    await waitFor((count) => window.events.diagnostics.length > count, before);
    return page.evaluate(() => window.events.diagnostics.at(-1));
  };
  // What the worklet played since play(), as 16-bit stereo samples.
  const takeCapture = async () => {
    await page.evaluate(() => window.session.takeCapture());
    await waitFor(() => window.capture);
    const { startFrame, base64 } = await page.evaluate(() => {
      const { pcm } = window.capture;
      const view = new Uint8Array(pcm.buffer, pcm.byteOffset, pcm.byteLength);
      let text = '';
      for (let i = 0; i < view.length; i += 0x8000) text += String.fromCharCode(...view.subarray(i, i + 0x8000));
      return { startFrame: window.capture.startFrame, base64: btoa(text) };
    });
    const bytes = Buffer.from(base64, 'base64');
    return { startFrame, samples: new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2) };
  };
  await waitFor(() => window.events.playing);

  const edited = {
    [PATTERN_FILE]: replaced(files[PATTERN_FILE], PATTERN_EDIT, PATTERN_FILE),
    [PATCH_FILE]: replaced(files[PATCH_FILE], PATCH_EDIT, PATCH_FILE),
  };
  const patternCompile = await edit(PATTERN_FILE, edited[PATTERN_FILE]);
  const patchCompile = await edit(PATCH_FILE, edited[PATCH_FILE]);
  check(
    patternCompile.diagnostics.length === 0 && patchCompile.diagnostics.length === 0,
    'the pattern and the patch edit compile',
  );
  await waitFor(() => window.events.heard.some((heard) => heard.instruments.includes('pad')));
  const broken = replaced(edited[PATTERN_FILE], BREAK, PATTERN_FILE);
  const brokenLine = broken.slice(0, broken.indexOf(BREAK[1])).split('\n').length;
  const brokenCompile = await edit(PATTERN_FILE, broken);
  const [diagnostic] = brokenCompile.diagnostics;
  check(
    diagnostic?.file === PATTERN_FILE && diagnostic?.line === brokenLine,
    `a broken line is reported at ${PATTERN_FILE}:${brokenLine}`,
    JSON.stringify(diagnostic),
  );
  await waitFor(
    (beyond) =>
      window.events.heard.length >= 2 &&
      window.events.frame > Math.max(...window.events.heard.map((h) => h.frame)) + beyond,
    CAPTURE_BEYOND_FRAMES,
  );
  const capture = await takeCapture();
  const mended = await edit(PATTERN_FILE, edited[PATTERN_FILE]);
  check(mended.diagnostics.length === 0, 'the mended line compiles again');
  const { heard, failed, dryFrames } = await page.evaluate(() => window.events);
  await page.evaluate(() => window.session.stop());

  const startFrame = timeline.positions.find(({ position }) => position === FROM_POSITION).startFrame;
  check(capture.startFrame === startFrame, `play starts at position ${FROM_POSITION}`, `frame ${capture.startFrame}`);
  const pattern = heard.find((h) => h.instruments.includes('hats'));
  const patch = heard.find((h) => h.instruments.includes('pad'));
  check(
    pattern?.position === 7 && pattern?.row === 0 && pattern?.instruments.length === 1,
    'the pattern edit is heard from its first changed row, position 7 row 0, in place',
    JSON.stringify(pattern),
  );
  check(patch !== undefined && heard.length === 2, 'the patch edit is heard, and nothing else', JSON.stringify(heard));

  // Before a reported swap the song as it was, from its frame on the edited one.
  const played = capture.samples;
  const original = framesOf(await readFile(referencePath));
  // Version 1 has the pattern's edit alone, version 2 both.
  const editedWav = await renderEdited(edited, 'both-edits');
  const patternOnly = await renderEdited({ [PATTERN_FILE]: edited[PATTERN_FILE] }, 'pattern-edit');
  const renders = { 0: original, 1: framesOf(patternOnly), 2: framesOf(editedWav) };
  const swaps = [...heard].sort((a, b) => a.frame - b.frame);
  let from = startFrame;
  let version = 0;
  for (const swap of [...swaps, { frame: startFrame + played.length / 2, version: 0 }]) {
    const to = Math.min(swap.frame, startFrame + played.length / 2);
    const expected = renders[version]?.subarray(2 * from, 2 * to);
    const difference = expected
      ? firstDifference(played.subarray(2 * (from - startFrame), 2 * (to - startFrame)), expected)
      : 'no render';
    check(difference === null, `frames ${from} .. ${to} are version ${version}'s render`, difference ?? '');
    from = to;
    version = Math.max(version, swap.version);
  }
  check(
    failed.length === 0 && page.errors.length === 0,
    'no failure and no error in the console',
    [...failed, ...page.errors].join(' | '),
  );

  const renderStart = Date.now();
  const wave = Buffer.from(
    await page.evaluate(async () => {
      const file = await window.session.renderWave(() => {});
      let text = '';
      for (let i = 0; i < file.length; i += 0x8000) text += String.fromCharCode(...file.subarray(i, i + 0x8000));
      return btoa(text);
    }),
    'base64',
  );
  const renderSeconds = (Date.now() - renderStart) / 1000;
  check(wave.equals(editedWav), "renderWave gives nightjar-tool's render of the edited files, byte for byte");

  // The worklet would play the song at the wrong speed and pitch.
  const refusal = await page.evaluate(async (rate) => {
    const { StudioSession } = await import('./studio_session.js');
    const context = new AudioContext({ sampleRate: rate });
    try {
      (await StudioSession.open(window.session.files, context)).close();
      return 'opened';
    } catch (failure) {
      return failure.message;
    }
  }, OTHER_SAMPLE_RATE);
  check(
    refusal.endsWith(`${OTHER_SAMPLE_RATE} Hz, the song at ${timeline.sampleRate} Hz`),
    'an audio context at another rate than the song is refused',
    refusal,
  );

  // Soon after the save: heard in place, or caught up when the row went by.
  const soonFrame = timeline.positions.find(({ position }) => position === SOON.position).startFrame;
  const soon = [];
  await page.evaluate(() => Object.assign(window.events, { dryFrames: [] }));
  for (const [attempt, slack] of SOON.slackMilliseconds.entries()) {
    const text = soonEdit(edited[PATTERN_FILE], attempt);
    const heardBefore = await page.evaluate(() => window.events.heard.length);
    await page.evaluate(
      async ({ fromPosition, rowFrame, slack, path, text }) => {
        const { DEBOUNCE_MILLISECONDS } = await import('./studio_session.js');
        const { session } = window;
        // The lead as the worker last told it: more than its least on a busy machine.
        const lead = window.events.heard.at(-1).work.leadMilliseconds;
        const ahead = ((DEBOUNCE_MILLISECONDS + slack + lead) / 1000) * session.timeline.sampleRate;
        const editWhenDue = ({ detail }) => {
          if (!detail.playing || detail.frame < rowFrame - ahead) return;
          session.removeEventListener('position', editWhenDue);
          session.edit(path, text);
        };
        session.addEventListener('position', editWhenDue);
        session.play({ fromPosition });
      },
      { fromPosition: SOON.fromPosition, rowFrame: soonFrame, slack, path: PATTERN_FILE, text },
    );
    await waitFor((count) => window.events.heard.length > count, heardBefore);
    const heardSoon = await page.evaluate((count) => window.events.heard[count], heardBefore);
    await page.evaluate(() => window.session.stop());
    soon.push({ slack, heard: heardSoon });
    if (heardSoon.frame === soonFrame) break;
  }
  const soonDry = await page.evaluate(() => window.events.dryFrames);

  // The loop's passes, each the render's frames of its positions: the state
  // at its start comes back with each pass, and nothing is carried over.
  const loopStart = Date.now();
  await page.evaluate((loop) => {
    Object.assign(window.events, { frame: 0, jumps: 0, dryFrames: [] });
    window.capture = null;
    window.session.play({ fromPosition: loop.firstPosition, loop });
  }, LOOP);
  const loopFirst = timeline.positions.find(({ position }) => position === LOOP.firstPosition).startFrame;
  await waitFor((end) => window.events.jumps >= 2 && window.events.frame >= end, loopFirst + LOOP_BEYOND_FRAMES);
  const loopCapture = await takeCapture();
  const loopJumps = await page.evaluate(() => window.events.jumps);
  await page.evaluate(() => window.session.stop());
  const loopSeconds = (Date.now() - loopStart) / 1000;
  const loopEnd = timeline.positions.find(({ position }) => position === LOOP.lastPosition + 1).startFrame;
  const pass = framesOf(editedWav).subarray(2 * loopFirst, 2 * loopEnd);
  const loopPlayed = loopCapture.samples;
  const passes = loopPlayed.length / pass.length;
  const repeated = loopPlayed.map((_, i) => pass[i % pass.length]);
  check(
    loopCapture.startFrame === loopFirst && passes > 2,
    `the loop of position ${LOOP.firstPosition} plays from its start, two passes and more`,
    `frame ${loopCapture.startFrame}, ${passes.toFixed(2)} passes, ${loopJumps} jump(s) reported`,
  );
  const wrong = loopPlayed.findIndex((sample, i) => sample !== repeated[i]);
  check(
    wrong < 0,
    `each pass of the loop is the render's frames ${loopFirst} .. ${loopEnd}`,
    wrong < 0
      ? ''
      : `pass ${1 + Math.floor(wrong / pass.length)}, frame ${(wrong % pass.length) >> 1}: ` +
          `${loopPlayed[wrong]} instead of ${repeated[wrong]}`,
  );
  const loopDry = await page.evaluate(() => window.events.dryFrames);

  console.log(
    `     compile in the browser: ${patternCompile.milliseconds.toFixed(0)} ms (pattern edit), ` +
      `${patchCompile.milliseconds.toFixed(0)} ms (patch edit)`,
  );
  const describeHeard = (h) =>
    `heard ${h.instruments.join(', ')} from position ${h.position} row ${h.row}: ${h.milliseconds.toFixed(0)} ms after the save ` +
    `(${h.outputLatencyMilliseconds.toFixed(0)} ms of it in the sound system)`;
  for (const h of heard)
    console.log(
      `     ${describeHeard(h)}; ` +
        `meanwhile the worker played at ${h.work.playRealTimeFactor.toFixed(1)}x real time, busy ${(100 * h.work.busyFraction).toFixed(0)} %, ` +
        `lead ${h.work.leadMilliseconds} ms, at least ${h.work.leastLeadMilliseconds} ms, ` +
        `longest step ${h.work.longestStepMilliseconds} ms`,
    );
  for (const { slack, heard: h } of soon)
    console.log(
      `     a pattern edit saved ${slack} ms beyond the lead before its row: ${describeHeard(h)}` +
        `${h.frame === soonFrame ? '' : ', caught up: the row had gone by'}; ` +
        `lead ${h.work.leadMilliseconds} ms, at least ${h.work.leastLeadMilliseconds} ms`,
    );
  console.log(
    `     the worklet ran dry ${soonDry.length} time(s) meanwhile${soonDry.length ? ` (at frames ${soonDry.join(', ')})` : ''}`,
  );
  console.log(
    `     ${passes.toFixed(2)} passes of the loop took ${loopSeconds.toFixed(1)} s from play(); the worklet ran dry ` +
      `${loopDry.length} time(s) meanwhile${loopDry.length ? ` (at frames ${loopDry.join(', ')})` : ''}`,
  );
  console.log(
    `     the worklet ran dry ${dryFrames.length} time(s)${dryFrames.length ? ` (at frames ${dryFrames.join(', ')})` : ''}; ` +
      `renderWave took ${renderSeconds.toFixed(1)} s`,
  );
} finally {
  await browser.close();
  server.close();
}
exitOnFailures();

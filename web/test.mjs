// The page of the show in headless Chromium (Debian's), served from its folder by Python's
// http.server as any static host would serve it.
//
//   node web/test.mjs PAGE_DIR live [SCREENSHOT.png]
//       the page loads without console errors; after the start gesture the loading screen
//       appears (the deterministic mode's first frame), frames advance, the clock runs and the audio context plays; Escape leads to
//       the fade and the closing line
//   node web/test.mjs PAGE_DIR golden GOLDEN.csv
//       the deterministic mode's frames at the table's ticks have the table's SHA-256
//   node web/test.mjs PAGE_DIR start GOLDEN.csv
//       a start named in the address: the show from an entry's first tick, in the window and
//       (against the table's last rows) in the deterministic mode; a bad entry refused in words
//
// Prints one line per check and exits with 0 when all pass.
import { readFileSync } from 'node:fs';
import { collectErrors, inChromium, stopwatch, tally, waitFor } from './chromium.mjs';

const [pageDir, mode, extra] = process.argv.slice(2);
if (!pageDir || !['live', 'golden', 'start'].includes(mode) || (mode !== 'live' && !extra)) {
    console.error('usage: node test.mjs PAGE_DIR live [SCREENSHOT.png] | golden GOLDEN.csv | ' +
                  'start GOLDEN.csv');
    process.exit(2);
}

const kClosingLine = 'lockstep: the show is over. Thanks for watching!';

const seconds = stopwatch(1);
const { failures, check } = tally();

async function openPage(browser, url) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 760 });
    const errors = collectErrors(page);
    page.on('response', (response) => {
        if (response.status() >= 400) errors.push(`${response.status()}: ${response.url()}`);
    });
    await page.goto(url, { waitUntil: 'load' });
    return { page, errors };
}

async function live(browser, base) {
    const { page, errors } = await openPage(browser, `${base}/index.html`);
    await waitFor(page, () => window.lockstep.phase === 'ready', 'the page to load the program');
    console.log(`page ready after ${seconds()} s`);
    const atLoad = await page.evaluate(() => window.lockstep.audio.state);
    check(atLoad === 'suspended', `the audio context waits for a gesture (${atLoad} at load)`);

    // page.click sends real input events: the user's gesture.
    await page.click('#start');
    await waitFor(page, () => window.lockstep.firstFrame && window.lockstep.firstFrame !== 'pending',
                  'the first frame');
    const first = await page.evaluate(() => window.lockstep.firstFrame);
    console.log(`first frame after ${seconds()} s`);

    await waitFor(page, () => { const c = window.lockstep.clock(); return c && c.timeline && c.tick > 200; },
                  'the timeline to run 200 ticks', 120000);
    const a = await page.evaluate(() => ({ frames: window.lockstep.frames, clock: window.lockstep.clock(),
                                           audio: { ...window.lockstep.audio }, rate: window.lockstep.refreshMilliHz }));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const b = await page.evaluate(() => ({ frames: window.lockstep.frames, clock: window.lockstep.clock(),
                                           audio: { ...window.lockstep.audio } }));
    console.log(`display ${a.rate / 1000} Hz; in one second: ${b.frames - a.frames} frames, ` +
                `ticks ${a.clock.tick} to ${b.clock.tick}, ${b.audio.played - a.audio.played} sound frames ` +
                `played, ${b.audio.underruns} underruns`);
    check(b.frames - a.frames >= 20, 'frames advance');
    check(b.clock.tick - a.clock.tick >= 40 && b.clock.tick - a.clock.tick <= 100,
          'the demo clock runs at about 70 ticks a second');
    check(b.audio.state === 'running', `the audio context runs (${b.audio.state})`);
    check(b.audio.played - a.audio.played > 24000, 'the worklet plays the music');
    if (extra) await page.screenshot({ path: extra });

    await page.keyboard.press('Escape');
    await waitFor(page, () => window.lockstep.exitCode !== null, 'the program to end after Escape');
    const end = await page.evaluate(() => ({
        code: window.lockstep.exitCode, printed: window.lockstep.printed,
        brightness: window.lockstep.brightness.slice(-64),
        closing: document.getElementById('closing').textContent,
        shown: getComputedStyle(document.getElementById('front')).display,
    }));
    check(end.code === 0, `the program exits with 0 (${end.code})`);
    check(end.printed.includes('ESC pressed!'), 'it says Escape was pressed');
    // The fade: the last 63 presents darken step by step to almost black.
    const fade = end.brightness.slice(-63);
    const darkening = fade.every((level, i) => i === 0 || level <= fade[i - 1] + 0.5);
    check(darkening && fade.at(-1) < 8 && fade[0] > fade.at(-1),
          `the picture fades out (${fade[0].toFixed(1)} to ${fade.at(-1).toFixed(1)})`);
    check(end.shown !== 'none' && end.closing.trim().endsWith(kClosingLine),
          'the page shows the closing line');
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await page.close();

    // The loading screen: the first frame is the deterministic mode's first (tick 0).
    const offline = await openPage(browser, `${base}/index.html?offline&tick=0`);
    await waitFor(offline.page, () => window.lockstep.captured[0]?.sha256, 'the first offline frame');
    const loading = await offline.page.evaluate(() => window.lockstep.captured[0].sha256);
    check(first === loading, 'the first frame after the start is the loading screen');
    await offline.page.close();
}

function readTable(tablePath) {
    return readFileSync(tablePath, 'utf8').trim().split('\n').slice(1)
        .map((line) => line.split(',')).map(([tick, hash]) => ({ tick: Number(tick), hash }));
}

// The deterministic mode's frames at the table's ticks, the run started at `from` (a tick, or
// null for the whole show).
async function golden(browser, base, table, from = null) {
    const ticks = table.map((row) => row.tick).join(',');
    const start = from === null ? '' : `&from=${from}`;
    const { page, errors } = await openPage(browser, `${base}/index.html?offline${start}&tick=${ticks}`);
    await waitFor(page, () => window.lockstep.exitCode !== null, 'the deterministic run to end', 600000);
    await waitFor(page, () => Object.values(window.lockstep.captured).every((c) => c.sha256),
                  'the kept frames\' hashes');
    const result = await page.evaluate(() => ({ code: window.lockstep.exitCode,
                                                captured: window.lockstep.captured,
                                                frames: window.lockstep.frames }));
    console.log(`deterministic run of ${result.frames} frames done after ${seconds()} s`);
    check(result.code === 0, `the deterministic run exits with 0 (${result.code})`);
    const differing = table.filter((row) => result.captured[row.tick]?.sha256 !== row.hash);
    for (const row of differing) {
        console.log(`  tick ${row.tick}: ${result.captured[row.tick]?.sha256 ?? 'no frame'}, ` +
                    `table ${row.hash}`);
    }
    check(differing.length === 0, `all ${table.length} frames equal the native golden frames` +
          (differing.length ? ` (${differing.length} differ)` : ''));
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await page.close();
}

// Entry 8 (the lattice) begins at this tick of the show's timeline.
const kEntry8 = 9930;

async function start(browser, base, table) {
    // In the window: the clock takes up at the entry's first tick once the show has loaded.
    const { page, errors } = await openPage(browser, `${base}/index.html?from-entry=8`);
    await waitFor(page, () => window.lockstep.phase === 'ready', 'the page to load the program');
    await page.click('#start');
    await waitFor(page, () => window.lockstep.clock()?.timeline, 'the timeline to begin', 120000);
    const first = await page.evaluate(() => window.lockstep.clock().tick);
    check(first >= kEntry8 && first < kEntry8 + 140,
          `from-entry=8 starts the timeline at entry 8's first tick ${kEntry8} (${first})`);
    await waitFor(page, (at) => window.lockstep.clock()?.tick > at + 100,
                  'the clock to run on from there', 60000, first);
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.lockstep.exitCode !== null, 'the program to end after Escape');
    const end = await page.evaluate(() => ({
        code: window.lockstep.exitCode, closing: document.getElementById('closing').textContent }));
    check(end.code === 0 && end.closing.trim().endsWith(kClosingLine),
          `after Escape the program ends with 0 and the closing line (${end.code})`);
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await page.close();

    // A start the show does not have: the program's refusal, in place of the show.
    const bad = await openPage(browser, `${base}/index.html?from-entry=13`);
    await waitFor(bad.page, () => window.lockstep.phase === 'ready', 'the page to load the program');
    await bad.page.click('#start');
    await waitFor(bad.page, () => window.lockstep.exitCode !== null, 'the program to refuse');
    const refusal = await bad.page.evaluate(() => ({
        code: window.lockstep.exitCode, closing: document.getElementById('closing').textContent,
        shown: getComputedStyle(document.getElementById('front')).display }));
    check(refusal.code === 2 && refusal.shown !== 'none' &&
          refusal.closing.includes('--from-entry takes an entry number from 1 to 12') &&
          !refusal.closing.includes('usage:'),
          `from-entry=13 is refused in words (${refusal.code}: ${refusal.closing.trim()})`);
    await bad.page.close();

    // Deterministic: started late, the frames are those of the whole show.
    const late = table.slice(-3);
    await golden(browser, base, late, late[0].tick);
}

await inChromium(pageDir, 'lockstep-chromium-', check, async (browser, base) => {
    if (mode === 'live') await live(browser, base);
    else if (mode === 'golden') await golden(browser, base, readTable(extra));
    else await start(browser, base, readTable(extra));
});
console.log(`browser test (${mode}) done in ${seconds()} s`);
process.exit(failures.length === 0 ? 0 : 1);

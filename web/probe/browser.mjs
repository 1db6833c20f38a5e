// Loads the probe's page in headless Chromium (Debian's) from Python's http.server, checks that
// the WebAssembly probe prints what the native one printed, presses the start button and waits
// for the AudioWorklet to run.
//
//   node web/probe/browser.mjs PAGE_DIR NATIVE_OUTPUT.txt
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { collectErrors, inChromium, stopwatch, tally, waitFor } from '../chromium.mjs';

const [pageDir, nativeOutput] = process.argv.slice(2);
if (!pageDir || !nativeOutput) {
    console.error('usage: node browser.mjs PAGE_DIR NATIVE_OUTPUT.txt');
    process.exit(2);
}

const seconds = stopwatch(2);
const { failures, check } = tally();

await inChromium(pageDir, 'probe-chromium-', check, async (browser, base) => {
    console.log(`chromium ${await browser.version()} up after ${seconds()} s`);
    const page = await browser.newPage();
    const errors = collectErrors(page);

    await page.goto(`${base}/index.html`, { waitUntil: 'load' });
    await waitFor(page, () => window.probe.exitCode !== null, 'the probe to finish', 20000);
    console.log(`probe finished after ${seconds()} s`);
    const result = await page.evaluate(() => window.probe);
    const strip = (lines) => lines.map((line) => line.replace(/, rendered in .*/, ''));
    const expected = strip(readFileSync(nativeOutput, 'utf8').trimEnd().split('\n'));
    const printed = strip(result.lines);
    check(result.exitCode === 0, `the probe exits with 0 (got ${result.exitCode})`);
    check(JSON.stringify(printed) === JSON.stringify(expected),
          'the page prints what the native probe printed');
    if (JSON.stringify(printed) !== JSON.stringify(expected)) console.log(result.lines.join('\n'));
    const render = result.lines.find((line) => line.includes('rendered in'));
    if (render) console.log(`browser: ${render.replace(/.*rendered/, 'rendered')}`);

    // Read from the page's own state: page.evaluate itself counts as a gesture.
    const atLoad = result.audio.stateAtLoad;
    check(atLoad === 'suspended', `the audio context waits for a gesture (${atLoad} at load)`);

    // page.click sends real input events, which count as the user's gesture.
    const clickAt = performance.now();
    await page.click('#start');
    await waitFor(page, () => window.probe.audio && window.probe.audio.state === 'running' &&
                        window.probe.audio.framesPlayed >= 48000, 'the worklet to play a second',
                  20000);
    const audio = await page.evaluate(() => window.probe.audio);
    console.log(`audio running ${((performance.now() - clickAt) / 1000).toFixed(2)} s after the click` +
                `, ${audio.framesPlayed} frames played, output latency ${audio.outputLatency}`);
    check(audio.state === 'running', 'the audio context runs after the start button');
    await page.screenshot({ path: join(pageDir, 'screenshot.png') });
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
});
console.log(`browser check done in ${seconds()} s`);
process.exit(failures.length === 0 ? 0 : 1);

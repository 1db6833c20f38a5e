// Loads the probe's page in headless Chromium (Debian's) from Python's http.server, checks that
// the WebAssembly probe prints what the native one printed, presses the start button and waits
// for the AudioWorklet to run.
//
//   node web/probe/browser.mjs PAGE_DIR NATIVE_OUTPUT.txt
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [pageDir, nativeOutput] = process.argv.slice(2);
if (!pageDir || !nativeOutput) {
    console.error('usage: node browser.mjs PAGE_DIR NATIVE_OUTPUT.txt');
    process.exit(2);
}

// Without the background-networking flags Chromium keeps trying hosts this machine cannot
// reach; the sandbox needs user namespaces that a root session does not get. Headless
// Chromium lets audio start without a gesture unless told otherwise; a desktop browser does not,
// so the test asks for the desktop's policy.
const kChromiumFlags = [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=document-user-activation-required',
];

const started = performance.now();
const seconds = () => ((performance.now() - started) / 1000).toFixed(2);

function serve(directory) {
    // Port 0: the system picks a free one, and the server says which.
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
                                     '--directory', directory], { stdio: ['ignore', 'pipe', 'pipe'] });
    return new Promise((resolve, reject) => {
        let text = '';
        server.stdout.on('data', (chunk) => {
            text += chunk;
            const match = text.match(/port (\d+)/);
            if (match) resolve({ server, port: Number(match[1]) });
        });
        server.on('exit', (code) => reject(new Error(`http.server exited with ${code}`)));
    });
}

async function waitFor(page, predicate, what, timeout = 20000) {
    try {
        await page.waitForFunction(predicate, { timeout, polling: 50 });
    } catch {
        throw new Error(`timed out waiting for ${what}`);
    }
}

const failures = [];
const check = (ok, what) => {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures.push(what);
};

const { server, port } = await serve(pageDir);
const profile = mkdtempSync(join(tmpdir(), 'probe-chromium-'));
let browser;
try {
    browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        userDataDir: profile,
        args: kChromiumFlags,
    });
    console.log(`chromium ${await browser.version()} up after ${seconds()} s`);
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('requestfailed', (request) => errors.push(`failed: ${request.url()}`));

    await page.goto(`http://127.0.0.1:${port}/index.html`, { waitUntil: 'load' });
    await waitFor(page, () => window.probe.exitCode !== null, 'the probe to finish');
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
                        window.probe.audio.framesPlayed >= 48000, 'the worklet to play a second');
    const audio = await page.evaluate(() => window.probe.audio);
    console.log(`audio running ${((performance.now() - clickAt) / 1000).toFixed(2)} s after the click` +
                `, ${audio.framesPlayed} frames played, output latency ${audio.outputLatency}`);
    check(audio.state === 'running', 'the audio context runs after the start button');
    await page.screenshot({ path: join(pageDir, 'screenshot.png') });
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
} catch (error) {
    check(false, String(error));
} finally {
    if (browser) await browser.close();
    server.kill();
    rmSync(profile, { recursive: true, force: true });
}
console.log(`browser check done in ${seconds()} s`);
process.exit(failures.length === 0 ? 0 : 1);

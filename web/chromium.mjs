// What the browser checks share: a page's folder served by Python's http.server as any static
// host would serve it, Debian's headless Chromium driven through puppeteer-core with a profile
// of its own, the waits on the page's state and the tally of checks.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

// Without the background-networking flags Chromium keeps trying hosts this machine cannot
// reach; the sandbox needs user namespaces that a root session does not get. Headless
// Chromium lets audio start without a gesture unless told otherwise; a desktop browser does
// not, so the checks ask for the desktop's policy.
const kChromiumFlags = [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=document-user-activation-required',
];

// Seconds since the call, as text with `digits` decimals.
export function stopwatch(digits) {
    const started = performance.now();
    return () => ((performance.now() - started) / 1000).toFixed(digits);
}

// One line per check; `failures` holds the ones that failed.
export function tally() {
    const failures = [];
    const check = (ok, what) => {
        console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
        if (!ok) failures.push(what);
    };
    return { failures, check };
}

export async function waitFor(page, predicate, what, timeout = 60000, arg = undefined) {
    try {
        await page.waitForFunction(predicate, { timeout, polling: 50 }, arg);
    } catch {
        throw new Error(`timed out after ${timeout / 1000} s waiting for ${what}`);
    }
}

// The page's console errors, uncaught exceptions and failed requests, as they come.
export function collectErrors(page) {
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('requestfailed', (request) => errors.push(`failed: ${request.url()}`));
    return errors;
}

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

// Serves `pageDir` and runs `body(browser, base)` in a fresh Chromium, `base` being the
// server's address. An error thrown on the way is a failed check; the browser, the server
// and the profile are gone afterwards either way.
export async function inChromium(pageDir, profilePrefix, check, body) {
    const { server, port } = await serve(pageDir);
    const profile = mkdtempSync(join(tmpdir(), profilePrefix));
    let browser;
    try {
        browser = await puppeteer.launch({
            executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
            args: kChromiumFlags,
        });
        await body(browser, `http://127.0.0.1:${port}`);
    } catch (error) {
        check(false, String(error));
    } finally {
        if (browser) await browser.close();
        server.kill();
        rmSync(profile, { recursive: true, force: true });
    }
}

// Runs the frame benchmark's page (built as the show is, then without Asyncify) in headless
// Chromium and prints the browser's section of BENCHMARKS.md.
//
//   node web/bench/measure.mjs BENCH_DIR STEP
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [benchDir, step] = process.argv.slice(2);
const kTarget3dMedian = 2.0;
const kTargetWorst = 8.0;

// Python's static server with the two headers that make the page cross-origin isolated.
const kServer = `
import http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('port', server.server_address[1], flush=True)
server.serve_forever()
`;

function serve(directory) {
    const server = spawn('python3', ['-u', '-c', kServer], { cwd: directory, stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve) => {
        let text = '';
        server.stdout.on('data', (chunk) => {
            text += chunk;
            const match = text.match(/port (\d+)/);
            if (match) resolve({ server, port: Number(match[1]) });
        });
    });
}

const median = (v) => {
    const s = [...v].sort((a, b) => a - b);
    return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function run(browser, base, build) {
    const page = await browser.newPage();
    await page.goto(`${base}/index.html?build=${build}&step=${step}`);
    await page.waitForFunction(() => window.bench.exitCode !== null, { timeout: 900000, polling: 200 });
    const result = await page.evaluate(() => ({ ...window.bench, isolated: crossOriginIsolated }));
    await page.close();
    const entries = [];
    for (const line of result.lines) {
        const f = line.split(' ');
        if (f[0] === 'entry') entries.push({ index: Number(f[1]), name: f[2], kind: f[3], frames: [] });
        if (f[0] === 'frame') entries.at(-1).frames.push({ tick: Number(f[2]), ms: Number(f[3]) });
    }
    return { entries, present: result.present, isolated: result.isolated };
}

const { server, port } = await serve(benchDir);
const profile = mkdtempSync(join(tmpdir(), 'lockstep-bench-'));
const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
    const version = await browser.version();
    const base = `http://127.0.0.1:${port}`;
    const async = await run(browser, base, 'async');
    const plain = await run(browser, base, 'plain');
    const load = (await import('node:fs')).readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
    console.log('## In the browser\n');
    console.log(`${version}, headless, on this machine (load average ${load} after the runs); the ` +
                `page's clock ${async.isolated ? 'isolated (5 µs steps)' : 'not isolated (100 µs steps)'}. ` +
                `\`bench/web\` measures it: a frame every ${step} ticks of every entry, each drawn three ` +
                `times and the fastest kept. Targets: every 3D entry's median at most ` +
                `${kTarget3dMedian} ms, no frame over ${kTargetWorst} ms.\n`);
    console.log('| # | entry | frames timed | median ms | worst ms (at tick) | met | median without Asyncify ms |');
    console.log('|---|---|---:|---:|---:|---|---:|');
    async.entries.forEach((e, i) => {
        const ms = e.frames.map((f) => f.ms);
        const worst = e.frames.reduce((a, b) => (b.ms > a.ms ? b : a));
        const med = median(ms);
        const met = worst.ms <= kTargetWorst && (e.kind !== '3D' || med <= kTarget3dMedian);
        const plainMedian = median(plain.entries[i].frames.map((f) => f.ms));
        console.log(`| ${e.index} | ${e.name} (${e.kind}) | ${ms.length} | ${med.toFixed(3)} | ` +
                    `${worst.ms.toFixed(3)} (${worst.tick}) | ${met ? 'yes' : 'no'} | ${plainMedian.toFixed(3)} |`);
    });
    const all = (r) => r.entries.flatMap((e) => e.frames.map((f) => f.ms));
    const a = median(all(async));
    const p = median(all(plain));
    console.log(`\nAll frames: median ${a.toFixed(3)} ms as the show is built (Asyncify), ` +
                `${p.toFixed(3)} ms without Asyncify (${(100 * (a / p - 1)).toFixed(0)} % more).`);
    const gl = async.present.webgl === null ? 'no WebGL' : `${async.present.webgl.toFixed(3)} ms through a WebGL texture`;
    console.log(`Showing a frame: ${async.present.putImageData.toFixed(3)} ms through putImageData ` +
                `(what the page does), ${gl} (median of 300).`);
} finally {
    await browser.close();
    server.kill();
    rmSync(profile, { recursive: true, force: true });
}

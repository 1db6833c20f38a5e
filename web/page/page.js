// The page of the show: loads the WebAssembly program (lockstep.js, lockstep.wasm and the
// content in lockstep.data, all by relative paths), waits for a start gesture (browsers let a
// page make sound only after one), then runs the program and serves it as its platform: the
// canvas, the animation frames that drive its refresh timer, the AudioWorklet that plays its
// music, the keys. The program reaches all of this through Module.lockstep (see
// src/platform/web/page.h); everything a test reads is in window.lockstep.
//
//   index.html                      the show, with sound
//   index.html?offline&tick=T,...   deterministic mode: the offline backend's virtual time at
//                                   15 frames a second (&fps=N), the first frame at or after
//                                   each tick kept and shown; the show ends soon after the last
//   index.html?from-entry=N         the show from the start of timeline entry N (1 to 12), or
//   index.html?from=T               from tick T; with or without offline. The program checks
//                                   the value and, refusing it, says why in place of the show.
'use strict';

const kSampleRate = 48000;
const params = new URLSearchParams(location.search);
const deterministic = params.has('offline');
const wantedTicks = (params.get('tick') || '').split(',').filter((t) => /^\d+$/.test(t))
    .map(Number).sort((a, b) => a - b);
const offlineFps = /^\d+$/.test(params.get('fps') || '') ? params.get('fps') : '15';
// Where the show starts, passed on as the program's own option: its refusal of a bad value is
// the one the command line gives.
const startAt = params.has('from-entry') ? ['--from-entry', params.get('from-entry')]
    : params.has('from') ? ['--from', params.get('from')] : [];

const state = window.lockstep = {
    phase: 'loading',   // loading, ready, running, ended
    deterministic,
    frames: 0,          // frames presented
    firstFrame: null,   // SHA-256 of the first presented frame's pixels (0x00RRGGBB words)
    brightness: [],     // mean level of each of the last presented frames
    printed: [],        // the program's standard output, line by line
    errors: [],         // its standard error
    said: [],           // both, in the order a terminal would have shown them
    exitCode: null,
    refreshMilliHz: 0,
    audio: { state: null, played: 0, underruns: 0 },
    captured: {},       // deterministic mode: tick -> { tick, sha256 }
    // The demo clock while the program runs: { tick, timeline (the timeline has begun) }.
    clock() {
        if (!programLive) return null;
        return { tick: Module._lockstep_web_tick(), timeline: Module._lockstep_web_timeline() === 1 };
    },
};

const canvas = document.getElementById('screen');
const startButton = document.getElementById('start');
const front = document.getElementById('front');
const closing = document.getElementById('closing');
const context2d = canvas.getContext('2d', { alpha: false });
let image = context2d.createImageData(canvas.width, canvas.height);

// --- the display ---------------------------------------------------------------------------

// The largest whole multiple of the frame that fits, in device pixels, so that every frame
// pixel covers the same number of screen pixels; the stage centres it on black.
function fit() {
    const ratio = window.devicePixelRatio || 1;
    const k = Math.max(1, Math.floor(Math.min(innerWidth * ratio / canvas.width,
                                              innerHeight * ratio / canvas.height)));
    canvas.style.width = `${canvas.width * k / ratio}px`;
    canvas.style.height = `${canvas.height * k / ratio}px`;
}
addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);
fit();

function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
}
addEventListener('dblclick', toggleFullScreen);

function setCanvasSize(width, height) {
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        image = context2d.createImageData(width, height);
    }
    fit();
}

async function sha256(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The frame as 0x00RRGGBB words, the form the native tests hash, from RGBA bytes.
function frameWords(rgba) {
    const words = new Uint8Array(rgba.length);
    for (let i = 0; i < rgba.length; i += 4) {
        words[i] = rgba[i + 2];
        words[i + 1] = rgba[i + 1];
        words[i + 2] = rgba[i];
    }
    return words;
}

function noteFrame(rgba) {
    ++state.frames;
    if (state.firstFrame === null) {
        state.firstFrame = 'pending';
        sha256(frameWords(rgba)).then((hash) => { state.firstFrame = hash; });
    }
    let sum = 0;
    let count = 0;
    for (let i = 0; i < rgba.length; i += 4 * 61, ++count) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
    state.brightness.push(sum / (3 * count));
    if (state.brightness.length > 200) state.brightness.shift();
}

// Lets the program go on from where it gave the page back. Its end comes out of here as the
// runtime's ExitStatus, once onExit has run: the normal way out, not an error.
function resume(wakeUp) {
    try {
        wakeUp();
    } catch (error) {
        if (error?.name !== 'ExitStatus') throw error;
    }
}

// --- animation frames: the display's rate and the program's refresh timer ---------------------

const frameTimes = [];
let frameWaiters = [];
let programLive = false;  // the program runs and may be called

function onAnimationFrame(time) {
    frameTimes.push(time);
    if (frameTimes.length > 121) frameTimes.shift();
    if (programLive) Module._lockstep_web_frame(time);
    const waiters = frameWaiters;
    frameWaiters = [];
    for (const wakeUp of waiters) resume(wakeUp);
    if (programLive || state.phase !== 'ended') requestAnimationFrame(onAnimationFrame);
}
requestAnimationFrame(onAnimationFrame);

// Milli-hertz: the mean of the recent frame intervals near their median (a late frame or a
// dropped one does not count), 0 until there are enough of them (a hidden tab has none: its
// rate is unknown, and the program counts 70 Hz).
function measuredRate() {
    if (frameTimes.length < 31) return 0;
    const intervals = [];
    for (let i = 1; i < frameTimes.length; ++i) intervals.push(frameTimes[i] - frameTimes[i - 1]);
    const sorted = [...intervals].sort((a, b) => a - b);
    const median = sorted[sorted.length >> 1];
    const near = intervals.filter((d) => Math.abs(d - median) < 0.1 * median);
    const mean = near.reduce((a, b) => a + b, 0) / near.length;
    return mean > 0 ? Math.round(1e6 / mean) : 0;
}

// --- sound: one stream of frames, posted in blocks to the worklet ----------------------------

const audio = {
    context: null,
    node: null,
    posted: 0,      // frames of the stream handed to the worklet
    dropTo: 0,      // frames before this were dropped unheard
    generation: 0,  // counts drops; the worklet's reports carry the one they belong to
    offset: null,   // context frame minus stream frame, from the worklet; null until it reports
    pumpTimer: null,
    pumpAt: Infinity,

    available() { return this.node !== null; },
    rate() { return this.context.sampleRate; },
    open(rate) { return this.available() && rate === this.context.sampleRate; },
    close() { this.drop(); },
    post(samples) {
        this.posted += samples.length / 2;  // before the transfer empties it
        this.node.port.postMessage({ samples }, [samples.buffer]);
    },
    drop() {
        ++this.generation;
        this.dropTo = this.posted;
        this.offset = null;
        this.node.port.postMessage({ drop: this.posted, generation: this.generation });
    },
    report(message) {
        if (message.generation !== this.generation) return;
        if (message.frame !== undefined) this.offset = message.frame - message.consumed;
        state.audio.played = message.consumed;
        state.audio.underruns = message.underruns;
    },
    consumedFrame() {
        if (this.offset === null) return this.dropTo;
        const frame = this.context.currentTime * this.context.sampleRate - this.offset;
        return Math.min(this.posted, Math.max(this.dropTo, frame));
    },
    // The stream frame coming out of the speakers now: the output time stamp says which
    // context time is heard at which moment; without one, the context's reported latencies.
    heardFrame() {
        if (this.offset === null) return -1;
        const context = this.context;
        let heard;
        const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
        if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
            heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
        } else {
            heard = context.currentTime - (context.baseLatency || 0) - (context.outputLatency || 0);
        }
        heard = Math.min(heard, context.currentTime);
        return Math.min(this.posted, heard * context.sampleRate - this.offset);
    },
    pumpWhenHeard(frame) {
        const heard = this.heardFrame();
        const delay = heard < 0 ? 10 : Math.max(0, (frame - heard) * 1000 / this.context.sampleRate);
        const at = performance.now() + delay;
        if (at >= this.pumpAt) return;
        clearTimeout(this.pumpTimer);
        this.pumpAt = at;
        this.pumpTimer = setTimeout(() => {
            this.pumpAt = Infinity;
            if (programLive) Module._lockstep_web_pump();
        }, delay);
    },
};

async function prepareAudio() {
    if (deterministic || !window.AudioContext || !window.AudioWorkletNode) return;
    // Made at once; the browser keeps it suspended until the start gesture.
    const context = new AudioContext({ sampleRate: kSampleRate, latencyHint: 'interactive' });
    state.audio.state = context.state;
    context.onstatechange = () => { state.audio.state = context.state; };
    await context.audioWorklet.addModule('worklet.js');
    const node = new AudioWorkletNode(context, 'lockstep-player', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
    });
    node.port.onmessage = (event) => audio.report(event.data);
    node.connect(context.destination);
    audio.context = context;
    audio.node = node;
}

// --- the deterministic mode's viewer ---------------------------------------------------------

let nextWanted = 0;
let lastYield = performance.now();

function showRgba(rgba) {
    image.data.set(rgba);
    context2d.putImageData(image, 0, 0);
}

function bgrxToRgba(pixels) {
    const rgba = new Uint8Array(pixels.length);
    for (let i = 0; i < pixels.length; i += 4) {
        rgba[i] = pixels[i + 2];
        rgba[i + 1] = pixels[i + 1];
        rgba[i + 2] = pixels[i];
        rgba[i + 3] = 255;
    }
    return rgba;
}

function offlineFrame(pixels, width, height, tick) {
    ++state.frames;
    state.tick = tick;
    let keep = false;
    while (nextWanted < wantedTicks.length && tick >= wantedTicks[nextWanted]) {
        const wanted = wantedTicks[nextWanted++];
        const words = new Uint8Array(pixels);
        for (let i = 3; i < words.length; i += 4) words[i] = 0;
        state.captured[wanted] = { tick, sha256: null };
        sha256(words).then((hash) => { state.captured[wanted].sha256 = hash; });
        keep = true;
    }
    const allKept = wantedTicks.length > 0 && nextWanted === wantedTicks.length;
    if (keep || (!allKept && performance.now() - lastYield > 100)) {
        setCanvasSize(width, height);
        showRgba(bgrxToRgba(pixels));
    }
    // Give the page back every 50 ms, so that it stays alive through a long run.
    if (performance.now() - lastYield < 50) return true;
    lastYield = performance.now();
    return false;
}

// --- what the program calls ------------------------------------------------------------------

var Module = {
    noInitialRun: true,
    print(line) {
        state.printed.push(line);
        state.said.push(line);
        console.log(line);
    },
    printErr(line) {
        state.errors.push(line);
        state.said.push(line);
        console.error(line);
    },
    onRuntimeInitialized() { whenReady(); },
    onExit(code) { ended(code); },
    lockstep: {
        openCanvas(width, height) {
            setCanvasSize(width, height);
            canvas.style.display = 'block';
            front.style.display = 'none';
            return true;
        },
        closeCanvas() { canvas.style.display = 'none'; },
        show(rgba, width, height) {
            if (width !== canvas.width || height !== canvas.height) setCanvasSize(width, height);
            showRgba(rgba);
            noteFrame(rgba);
        },
        waitFrame(wakeUp) { frameWaiters.push(wakeUp); },
        resumeAfter(wakeUp, ms) { setTimeout(() => resume(wakeUp), ms); },
        displayRate() {
            state.refreshMilliHz = measuredRate();
            return state.refreshMilliHz;
        },
        audio,
        offlineFrame,
    },
};

// --- start and end ---------------------------------------------------------------------------

let runtimeReady = false;
let audioReady = false;

function whenReady() {
    runtimeReady = true;
    if (!audioReady || state.phase !== 'loading') return;
    state.phase = 'ready';
    startButton.textContent = 'Start';
    startButton.disabled = false;
    if (deterministic) start();
}

async function start() {
    if (state.phase !== 'ready') return;
    state.phase = 'running';
    // Still inside the gesture: the audio may start.
    if (audio.context) audio.context.resume().catch(() => {});
    startButton.disabled = true;
    document.getElementById('hint').style.display = 'none';
    let args;
    if (deterministic) {
        canvas.style.display = 'block';
        front.style.display = 'none';
        args = ['--offline', '--data', '/data', '--fps', offlineFps, '--record', '/tmp/page'];
        // Past the last kept frame the show has nothing more to give: Escape ends it, late
        // enough that the fade does not begin before that frame is presented.
        if (wantedTicks.length > 0) args.push('--escape-at', String(wantedTicks.at(-1) + 50));
    } else {
        args = ['--data', '/data'];
    }
    args.push(...startAt);
    programLive = true;
    Module.callMain(args);
}

function ended(code) {
    programLive = false;
    state.exitCode = code;
    state.phase = 'ended';
    clearTimeout(audio.pumpTimer);
    if (audio.context) audio.context.suspend().catch(() => {});
    // The program's last words, as a terminal would have shown them; the usage line of a
    // refused option speaks of a command line the page does not have.
    closing.textContent = state.said.filter((line) => !line.startsWith('usage: '))
        .join('\n').replace(/^\n+/, '');
    startButton.style.display = 'none';
    front.style.display = 'flex';
    if (!deterministic) canvas.style.display = 'none';
}

startButton.addEventListener('click', start);

// Keys: the start keys before the show, F for full screen, the rest to the program as
// character codes (Escape is 27); keys without one are not passed on.
addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.code === 'KeyF') {
        if (!event.repeat) toggleFullScreen();
        event.preventDefault();
        return;
    }
    if (state.phase === 'ready') {
        if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            start();
        }
        return;
    }
    if (!programLive || deterministic) return;
    let code = 0;
    if (event.key === 'Escape') code = 27;
    else if (event.key === 'Enter') code = 13;
    else if (event.key.length === 1) code = event.key.charCodeAt(0);
    if (code === 0) return;
    event.preventDefault();
    Module._lockstep_web_key(code);
});

prepareAudio().catch((error) => {
    // No worklet: the show runs without sound (the program offers only "No sound").
    console.warn('lockstep: no sound:', error);
    audio.node = null;
}).finally(() => {
    audioReady = true;
    if (runtimeReady) whenReady();
});

const program = document.createElement('script');
program.src = 'lockstep.js';
document.body.appendChild(program);

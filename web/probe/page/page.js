// The probe's page: runs the WebAssembly probe on preloaded files, then plays the first second
// of what it rendered through an AudioWorklet once the start button is pressed. Everything a
// test reads is in window.probe.
'use strict';

const logElement = document.getElementById('log');
window.probe = { lines: [], exitCode: null, audio: null, error: null };

function log(line) {
    window.probe.lines.push(line);
    logElement.textContent += line + '\n';
}

const kRate = 48000;

// Emscripten reads this object when probe.js loads: the arguments of main and where output goes.
var Module = {
    arguments: ['/data/hudba.xm', '/data/picture.png', '/data/mesh.3pz', '--raw', '/tmp/out.f32',
                '--rgba', '/tmp/picture.rgba'],
    print: log,
    printErr: (line) => log('stderr: ' + line),
    onExit: (code) => {
        if (code === 0) showPicture();
        window.probe.exitCode = code;
    },
};

// The decoded picture, drawn as the show will draw its frames: RGBA bytes into an ImageData.
function showPicture() {
    const bytes = Module.FS.readFile('/tmp/picture.rgba');
    const size = new Uint32Array(bytes.buffer, bytes.byteOffset, 2);
    const [width, height] = [size[0], size[1]];
    const canvas = document.getElementById('picture');
    canvas.width = width;
    canvas.height = height;
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset + 8, width * height * 4);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
}

// The context is made at once, as a page that sets up its sound early would; a browser keeps it
// suspended until the user's first gesture.
const context = new AudioContext({ sampleRate: kRate });
window.probe.audio = { stateAtLoad: context.state, state: context.state, framesPlayed: 0,
                       outputLatency: null };
context.onstatechange = () => { window.probe.audio.state = context.state; };

async function startAudio() {
    const audio = window.probe.audio;
    const raw = Module.FS.readFile('/tmp/out.f32');
    const samples = new Float32Array(raw.buffer, raw.byteOffset, Math.min(raw.length / 4, 2 * kRate));
    await context.audioWorklet.addModule('worklet.js');
    const node = new AudioWorkletNode(context, 'probe-player', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
    });
    node.port.onmessage = (event) => { audio.framesPlayed = event.data.framesPlayed; };
    node.port.postMessage({ samples: samples.slice() });
    node.connect(context.destination);
    await context.resume();
    audio.outputLatency = context.outputLatency ?? null;
    log('audio: ' + context.state + ' at ' + context.sampleRate + ' Hz');
}

document.getElementById('start').addEventListener('click', () => {
    startAudio().catch((error) => {
        window.probe.error = String(error);
        console.error(error);
    });
});

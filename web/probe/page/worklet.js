// Plays interleaved stereo samples handed over once, then silence; reports how many frames
// it has played, which shows the audio thread running.
class ProbePlayer extends AudioWorkletProcessor {
    constructor() {
        super();
        this.samples = new Float32Array(0);
        this.frame = 0;
        this.framesPlayed = 0;
        this.port.onmessage = (event) => { this.samples = event.data.samples; };
    }

    process(inputs, outputs) {
        const [left, right] = outputs[0];
        const frames = this.samples.length / 2;
        for (let i = 0; i < left.length; ++i, ++this.frame) {
            const at = this.frame < frames ? 2 * this.frame : -1;
            left[i] = at >= 0 ? this.samples[at] : 0;
            right[i] = at >= 0 ? this.samples[at + 1] : 0;
        }
        this.framesPlayed += left.length;
        if ((this.framesPlayed & 8191) < left.length) this.port.postMessage({ framesPlayed: this.framesPlayed });
        return true;
    }
}

registerProcessor('probe-player', ProbePlayer);

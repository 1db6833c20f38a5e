// Plays the program's stream of interleaved stereo blocks as they arrive. When the stream
// starts, and again after it ran dry or was dropped, the worklet reports which context frame
// plays which stream frame: from that the page knows when each rendered row is heard.
class LockstepPlayer extends AudioWorkletProcessor {
    constructor() {
        super();
        this.blocks = [];
        this.head = 0;         // frames of blocks[0] already played
        this.consumed = 0;     // stream frames taken (played or dropped)
        this.generation = 0;
        this.mapped = false;   // the page knows where the stream plays
        this.underruns = 0;
        this.quanta = 0;
        this.port.onmessage = (event) => {
            const message = event.data;
            if (message.samples) {
                this.blocks.push(message.samples);
            } else if (message.drop !== undefined) {
                this.blocks = [];
                this.head = 0;
                this.consumed = message.drop;
                this.generation = message.generation;
                this.mapped = false;
            }
        };
    }

    process(inputs, outputs) {
        const [left, right] = outputs[0];
        const count = left.length;
        let i = 0;
        while (i < count && this.blocks.length > 0) {
            if (!this.mapped) {
                this.mapped = true;
                this.port.postMessage({ generation: this.generation, consumed: this.consumed,
                                        frame: currentFrame + i, underruns: this.underruns });
            }
            const block = this.blocks[0];
            const take = Math.min(count - i, block.length / 2 - this.head);
            for (let k = 0, at = 2 * this.head; k < take; ++k, at += 2) {
                left[i + k] = block[at];
                right[i + k] = block[at + 1];
            }
            i += take;
            this.head += take;
            this.consumed += take;
            if (this.head * 2 === block.length) {
                this.blocks.shift();
                this.head = 0;
            }
        }
        if (i < count) {
            // Ran dry: silence, and the stream plays later than reported.
            left.fill(0, i);
            right.fill(0, i);
            if (this.mapped) ++this.underruns;
            this.mapped = false;
        }
        // Now and then, how far the stream has played (for the page's own display and tests).
        if (++this.quanta % 64 === 0) {
            this.port.postMessage({ generation: this.generation, consumed: this.consumed,
                                    underruns: this.underruns });
        }
        return true;
    }
}

registerProcessor('lockstep-player', LockstepPlayer);

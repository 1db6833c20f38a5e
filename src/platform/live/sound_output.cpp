// The live sound output. The music is rendered ahead of the moment it is heard: SDL asks for
// a buffer while the previous one is still queued in the device, and what is written now comes
// out of the speakers only after the queued frames have played. A row's sync commands must
// fire when the row is heard, so every rendered row is stamped with its hearing time and
// handed to a dispatcher thread that delivers it at that moment:
//
//   heardAt = (time the callback runs)
//           + queuedFrames / rate             (the device buffer still ahead of this one)
//           + (row's frame within the buffer) / rate
//
// queuedFrames is one buffer for SDL's real outputs (ALSA and PulseAudio keep one period
// queued while the next is filled) and 0 for its dummy output and for the silent output,
// whose buffers "play" from the moment they are written. Row changes are found to within
// music::kPositionBlock frames (0.17 ms).
#include <algorithm>
#include <cstring>

#include "platform/live/live.h"
#include "platform/platform.h"

namespace platform::live {
namespace {

// The heard events kept waiting at most; a row every few milliseconds at the fastest tempo
// fills a fraction of this within the output's latency.
constexpr size_t kPendingLimit = 4096;

void queueHeard(SoundOutput& output, size_t count, uint64_t nowNs) {
    if (output.rendered.empty()) return;
    const uint64_t firstHeard =
        nowNs + static_cast<uint64_t>(output.queuedFrames) * 1'000'000'000ull / output.sampleRate;
    {
        std::lock_guard<std::mutex> lock(output.eventLock);
        for (const music::RowEvent& row : output.rendered) {
            if (output.pending.size() >= kPendingLimit) break;
            HeardEvent event;
            event.heardAt = firstHeard + static_cast<uint64_t>(std::min(row.frame, count)) *
                                             1'000'000'000ull / output.sampleRate;
            // Callbacks run a little early or late; rows are heard in order all the same.
            if (!output.pending.empty())
                event.heardAt = std::max(event.heardAt, output.pending.back().heardAt);
            event.row = row;
            event.generation = output.generation;
            output.pending.push_back(event);
        }
    }
    output.eventsChanged.notify_one();
}

void sdlCallback(void* context, Uint8* stream, int bytes) {
    const uint64_t now = monotonicNs();
    SoundOutput& output = *static_cast<SoundOutput*>(context);
    const size_t count = static_cast<size_t>(bytes) / (2 * sizeof(float));
    renderOutput(output, reinterpret_cast<float*>(stream), count, now);
}

void runDispatcher(SoundOutput* output) {
    std::unique_lock<std::mutex> lock(output->eventLock);
    while (!output->closing) {
        if (output->pending.empty()) {
            output->eventsChanged.wait(lock);
            continue;
        }
        const uint64_t due = output->pending.front().heardAt;
        const uint64_t now = monotonicNs();
        if (now < due) {
            output->eventsChanged.wait_for(lock, std::chrono::nanoseconds(due - now));
            continue;
        }
        const HeardEvent event = output->pending.front();
        output->pending.pop_front();
        lock.unlock();
        {
            std::lock_guard<std::mutex> delivering(output->deliverLock);
            // An event taken just before setPlayback changed the playback belongs to one that
            // may be gone: it is dropped like the rest of its queue.
            if (output->playback && event.generation == output->generation) {
                music::deliver(*output->playback, event.row);
                if (output->onDelivered)
                    output->onDelivered(output->observerContext, event, monotonicNs());
            }
        }
        observeEscapeAt();
        lock.lock();
    }
}

// The silent output: renders in real time, a buffer at a time, with nothing to hear.
void runPacer(SoundOutput* output) {
    const uint64_t start = monotonicNs();
    uint64_t framesDone = 0;
    const uint64_t rate = output->sampleRate;
    while (output->pacing.load(std::memory_order_acquire)) {
        const uint64_t dueAt = start + framesDone * 1'000'000'000ull / rate;
        sleepUntilNs(dueAt);
        const uint64_t now = monotonicNs();
        renderOutput(*output, output->silentBuffer.data(), output->bufferFrames, now);
        framesDone += output->bufferFrames;
        // After a stall the render catches up on the grid: the music keeps its real-time pace.
    }
}

}  // namespace

void renderOutput(SoundOutput& output, float* frames, size_t count, uint64_t nowNs) {
    std::lock_guard<std::mutex> lock(output.renderLock);
    output.rendered.clear();
    if (!output.playback) {
        std::memset(frames, 0, count * 2 * sizeof(float));
        return;
    }
    music::render(*output.playback, frames, count, output.rendered);
    queueHeard(output, count, nowNs);
}

bool openOutput(SoundOutput& output, bool silent, const std::string& deviceName,
                uint32_t sampleRate, std::string& error) {
    closeOutput(output);
    output.sampleRate = sampleRate;
    output.bufferFrames = kOutputFrames;
    output.rendered.reserve(64);
    output.closing = false;

    if (!silent) {
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(sampleRate);
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 2;
        wanted.samples = kOutputFrames;
        wanted.callback = sdlCallback;
        wanted.userdata = &output;
        SDL_AudioSpec obtained{};
        // SDL converts rate and format when the device differs; only the buffer size may
        // change, and the latency follows what was obtained.
        output.device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0,
                                            &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (output.device == 0) {
            error = std::string("the sound output could not be opened: ") + SDL_GetError();
            return false;
        }
        output.bufferFrames = obtained.samples;
        const char* driver = SDL_GetCurrentAudioDriver();
        const bool playsAsWritten =
            driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
        output.queuedFrames = playsAsWritten ? 0 : obtained.samples;
    } else {
        output.queuedFrames = 0;
        output.silentBuffer.assign(static_cast<size_t>(output.bufferFrames) * 2, 0.0f);
    }

    try {
        output.dispatcher = std::thread(runDispatcher, &output);
        if (silent) {
            output.pacing.store(true, std::memory_order_release);
            output.pacer = std::thread(runPacer, &output);
        }
    } catch (const std::system_error& failure) {
        error = std::string("the sound threads could not start: ") + failure.what();
        closeOutput(output);
        return false;
    }
    if (output.device != 0) SDL_PauseAudioDevice(output.device, 0);
    return true;
}

void closeOutput(SoundOutput& output) {
    if (output.device != 0) {
        // Returns once the callback has finished; it is never called again.
        SDL_CloseAudioDevice(output.device);
        output.device = 0;
    }
    if (output.pacer.joinable()) {
        output.pacing.store(false, std::memory_order_release);
        output.pacer.join();
    }
    if (output.dispatcher.joinable()) {
        {
            std::lock_guard<std::mutex> lock(output.eventLock);
            output.closing = true;
        }
        output.eventsChanged.notify_all();
        output.dispatcher.join();
    }
    std::lock_guard<std::mutex> lock(output.eventLock);
    output.pending.clear();
    output.playback = nullptr;
}

void setPlayback(SoundOutput& output, music::Playback* playback) {
    std::lock_guard<std::mutex> delivering(output.deliverLock);
    {
        std::lock_guard<std::mutex> rendering(output.renderLock);
        output.playback = playback;
        ++output.generation;
    }
    std::lock_guard<std::mutex> lock(output.eventLock);
    output.pending.clear();
}

}  // namespace platform::live

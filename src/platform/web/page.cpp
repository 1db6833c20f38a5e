// The calls into the page's script. Plain forwarding: every decision is made in C++ or in the
// page's Module.lockstep object.
#include "platform/web/page.h"

#include <emscripten.h>

// clang-format off
EM_JS(double, lockstep_page_now, (), { return performance.now(); });
// Each call that reports success turns the script's answer into 1 or 0, so any truthy value
// counts; the wrappers below compare with 0 to give a bool.
EM_JS(int, lockstep_page_open_canvas, (int w, int h), { return Module.lockstep.openCanvas(w, h) ? 1 : 0; });
EM_JS(void, lockstep_page_close_canvas, (), { Module.lockstep.closeCanvas(); });
// subarray is a view into the module's heap, not a copy: w * h * 4 bytes from rgba, so a 320x240
// canvas passes 307200 bytes.
EM_JS(void, lockstep_page_show, (const uint8_t* rgba, int w, int h), {
    Module.lockstep.show(HEAPU8.subarray(rgba, rgba + w * h * 4), w, h);
});
// Asyncify.handleSleep unwinds the program's stack and rewinds it when the page calls wakeUp, so
// waitFrame returns to its C++ caller only after the frame; pause works the same way with a timer.
EM_JS(void, lockstep_page_wait_frame, (), {
    Asyncify.handleSleep(function(wakeUp) { Module.lockstep.waitFrame(wakeUp); });
});
EM_JS(void, lockstep_page_pause, (int ms), {
    Asyncify.handleSleep(function(wakeUp) { Module.lockstep.resumeAfter(wakeUp, ms); });
});
// >>> 0 makes the script's number an unsigned 32-bit value, matching the uint32_t the C++ side
// receives.
EM_JS(uint32_t, lockstep_page_display_rate, (), { return Module.lockstep.displayRate() >>> 0; });
EM_JS(int, lockstep_page_audio_available, (), { return Module.lockstep.audio.available() ? 1 : 0; });
EM_JS(uint32_t, lockstep_page_audio_rate, (), { return Module.lockstep.audio.rate() >>> 0; });
EM_JS(int, lockstep_page_open_audio, (uint32_t rate), { return Module.lockstep.audio.open(rate) ? 1 : 0; });
EM_JS(void, lockstep_page_close_audio, (), { Module.lockstep.audio.close(); });
// HEAPF32 is indexed in floats, so the byte address is shifted right by 2, and count stereo frames
// are count * 2 floats: 128 frames at byte 4096 are floats 1024 to 1280. slice copies them, so the
// buffer may be reused once this returns.
EM_JS(void, lockstep_page_post_audio, (const float* frames, size_t count), {
    Module.lockstep.audio.post(HEAPF32.slice(frames >> 2, (frames >> 2) + count * 2));
});
EM_JS(void, lockstep_page_drop_audio, (), { Module.lockstep.audio.drop(); });
EM_JS(double, lockstep_page_consumed_frame, (), { return Module.lockstep.audio.consumedFrame(); });
EM_JS(double, lockstep_page_heard_frame, (), { return Module.lockstep.audio.heardFrame(); });
EM_JS(void, lockstep_page_pump_when_heard, (double frame), { Module.lockstep.audio.pumpWhenHeard(frame); });
// Same kind of view as show; the tick goes through >>> 0 so large ticks stay unsigned.
EM_JS(int, lockstep_page_offline_frame, (const uint32_t* pixels, int w, int h, uint32_t tick), {
    return Module.lockstep.offlineFrame(HEAPU8.subarray(pixels, pixels + w * h * 4), w, h, tick >>> 0) ? 1 : 0;
});
// clang-format on

namespace platform::web::page {

double nowMs() {
    return lockstep_page_now();
}
bool openCanvas(int width, int height) {
    return lockstep_page_open_canvas(width, height) != 0;
}
void closeCanvas() {
    lockstep_page_close_canvas();
}
void showPixels(const uint8_t* rgba, int width, int height) {
    lockstep_page_show(rgba, width, height);
}
void waitFrame() {
    lockstep_page_wait_frame();
}
void pause(int ms) {
    lockstep_page_pause(ms);
}
uint32_t displayRate() {
    return lockstep_page_display_rate();
}
bool audioAvailable() {
    return lockstep_page_audio_available() != 0;
}
uint32_t audioRate() {
    return lockstep_page_audio_rate();
}
bool openAudio(uint32_t rate) {
    return lockstep_page_open_audio(rate) != 0;
}
void closeAudio() {
    lockstep_page_close_audio();
}
void postAudio(const float* frames, size_t count) {
    lockstep_page_post_audio(frames, count);
}
void dropAudio() {
    lockstep_page_drop_audio();
}
double consumedFrame() {
    return lockstep_page_consumed_frame();
}
double heardFrame() {
    return lockstep_page_heard_frame();
}
void pumpWhenHeard(double frame) {
    lockstep_page_pump_when_heard(frame);
}
bool offlineFrame(const uint32_t* pixels, int width, int height, uint32_t tick) {
    return lockstep_page_offline_frame(pixels, width, height, tick) != 0;
}

}  // namespace platform::web::page

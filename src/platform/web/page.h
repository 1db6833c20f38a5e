#pragma once
// The page's side of the browser backend (web/page/lockstep.js): what the program asks of the
// canvas, the display's frames, the audio graph and the deterministic mode's viewer. Each call
// goes to the page's `Module.lockstep` object; the functions here are its only door.
//
// Timing: the program runs on the page's one thread and gives it back at every present (until
// the display's next frame) and every wait pass (about a millisecond), through Asyncify. While
// it waits, the page calls back into the program (lockstep_web_frame, lockstep_web_pump,
// lockstep_web_key in web_backend.cpp) to run refreshes, deliver heard rows and queue keys;
// those calls never wait themselves.
#include <cstddef>
#include <cstdint>

namespace platform::web::page {

// Milliseconds on the page's monotonic clock (performance.now()).
double nowMs();

// The display: a canvas of width x height, shown scaled by whole multiples.
bool openCanvas(int width, int height);
void closeCanvas();
// Shows width x height RGBA bytes (R, G, B, 255 per pixel).
void showPixels(const uint8_t* rgba, int width, int height);
// Gives the page back to the browser until its next animation frame has run.
void waitFrame();
// Gives the page back for about `ms` milliseconds (browsers hold timers to 4 ms or more).
void pause(int ms);
// The display's refresh rate as measured from animation frames, in milli-hertz; 0 when the
// page could not measure it.
uint32_t displayRate();

// Sound through the page's AudioWorklet. Frames are counted along one stream from the first
// posted on: `consumed` is how far the audio graph has taken it, `heard` how far it has come
// out of the speakers now (output timestamps); both are -1 before anything was taken.
bool audioAvailable();
uint32_t audioRate();
bool openAudio(uint32_t rate);
void closeAudio();
void postAudio(const float* frames, size_t count);  // interleaved stereo
void dropAudio();                                   // queued frames are never played
double consumedFrame();
double heardFrame();
// Asks for a lockstep_web_pump call when stream frame `frame` is heard.
void pumpWhenHeard(double frame);

// The deterministic mode's viewer: every presented frame of the virtual-time run, with the
// clock's tick. False asks the run to give the page back now.
bool offlineFrame(const uint32_t* pixels, int width, int height, uint32_t tick);

}  // namespace platform::web::page

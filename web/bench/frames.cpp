// Frames of every entry in the browser: the show walked as the native frame benchmark walks it
// (tests/support/tour), each frame drawn three times into the off-screen frame and the fastest
// kept, timed by the page's clock. One line per frame on standard output:
//
//   frame ENTRY_INDEX TICK MILLISECONDS
//
// The page (web/bench/index.html) runs it and bench/web makes the table. Built twice: as the
// show is built (Asyncify, giving the page back between entries) and without Asyncify, which
// shows what Asyncify costs a frame.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/tour/tour.h"

int main(int argc, char** argv) {
    const long step = argc > 1 ? std::max(1L, std::atol(argv[1])) : 4;
    if (!tour::load("/data")) return 1;
    for (int i = 0; i < tour::kEntries; ++i) {
        const tour::Entry& e = tour::entry(i);
        std::printf("entry %d %s %s\n", i + 1, e.name, e.threeD ? "3D" : "2D");
        for (uint32_t tick = e.firstFrame; tick < e.end; tick += static_cast<uint32_t>(step)) {
            tour::setClock(tick);
            tour::enter(i);
            tour::catchUp(i);
            tour::keepOwedWork();
            double best = 1e30;
            for (int r = 0; r < 3; ++r) {
                tour::restoreOwedWork();
                const double start = emscripten_get_now();
                tour::frame(i);
                best = std::min(best, emscripten_get_now() - start);
            }
            std::printf("frame %d %u %.4f\n", i + 1, tick, best);
        }
#if defined(LOCKSTEP_BENCH_ASYNC)
        emscripten_sleep(0);
#endif
    }
    return 0;
}

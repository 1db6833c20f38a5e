#pragma once
// A walk through the show in timeline order without a display or music: the content loaded as
// the loading screen loads it, the clock set by hand, and each entry's per-tick work and frames
// driven through the scenes' own functions, into the off-screen frame. The frame benchmarks and
// the allocation test share it.
//
// The walk only goes forward: an entry's state (waves on the ripple ring, darkened sprites,
// opened textures, released scenes) is what the show would have at the tick reached, so ticks
// must be visited in increasing order, once per process.
#include <cstdint>

#include "scenes/scene3d.h"

namespace tour {

struct Entry {
    const char* name;
    uint32_t start;       // the timeline's start tick
    uint32_t end;         // the timeline's end tick (no frame at or after it)
    uint32_t firstFrame;  // the first tick with a frame (the layered picture holds a still first)
    bool threeD;
};

constexpr int kEntries = 12;
const Entry& entry(int index);

// Enters dataDir and loads what the loading screen covers: "load.png", the seventeen pictures
// with "flare.png", and the nine set-ups in the show's order. False, with a message, when the
// directory cannot be entered.
bool load(const char* dataDir);
// Releases everything load made, so that it can run again.
void unload();

// Sets the clock to a whole tick (no fraction) and the sync count the music reaches by then.
void setClock(uint32_t tick);
// The sync count of the show's music at a tick: the events the soundtrack places at 2341, 4677,
// six more up to 4745, 8338, then about one per second through the lattice.
uint32_t syncCountAt(uint32_t tick);

// Brings entry `index` to the clock's tick: the entry actions of its loop on the first call,
// then the per-tick work its catch-up would do.
void enter(int index);
void catchUp(int index);
// One frame of the entry at the clock's tick into the off-screen frame.
void frame(int index);
// Work that a frame consumes and the per-tick steps owe it (map morph steps, darkening of the
// pictures): kept before a frame and put back after it, so that a frame drawn again at the same
// tick does the same work.
void keepOwedWork();
void restoreOwedWork();

// The 3D stage (scene, view, tracks) an entry draws, or nullptr for a 2D entry.
scenes::s3d::Stage* stage(int index);

// The frame the entries draw into: 320 x 240 pixels.
uint32_t* pixels();

}  // namespace tour

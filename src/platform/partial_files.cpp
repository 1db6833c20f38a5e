#include "platform/partial_files.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace platform::partial {
namespace {

constexpr size_t kPathCapacity = 4096;
char gPaths[kSlots][kPathCapacity];
// A slot is read by the signal handler only while it is marked valid, so that a path caught
// half-copied is never removed.
volatile sig_atomic_t gValid[kSlots];

}  // namespace

void track(int slot, const char* path) {
    if (slot < 0 || slot >= kSlots) return;
    gValid[slot] = 0;
    if (!path || std::strlen(path) >= kPathCapacity) return;
    std::memcpy(gPaths[slot], path, std::strlen(path) + 1);
    gValid[slot] = 1;
}

void removeAll() {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gValid[slot]) unlink(gPaths[slot]);
        gValid[slot] = 0;
    }
}

}  // namespace platform::partial
